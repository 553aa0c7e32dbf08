// The hidraw backend's parsers and its fd-level reader; nothing here knows about devices.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include <poll.h>
#include <unistd.h>

#include "device/hid/hidraw.h"

namespace xpov::hid {

namespace {

// Rejects an empty field and anything but bare hex digits: no sign, prefix or space. Eight digits
// are the limit because that is what 32 bits hold, so the shift in the loop cannot overflow. value
// is written on success alone.
bool ParseHex(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  value = v;
  return true;
}

}  // namespace

bool ParseHidId(std::string_view value, uint16_t& vendorId, uint16_t& productId) {
  size_t a = value.find(':');
  if (a == std::string_view::npos) return false;
  size_t b = value.find(':', a + 1);
  if (b == std::string_view::npos) return false;
  uint32_t bus, vendor, product;
  // The last field runs to the end of the text, so a fourth field or a trailing newline makes it
  // fail. The bus is parsed just to check the form.
  if (!ParseHex(value.substr(0, a), bus) || !ParseHex(value.substr(a + 1, b - a - 1), vendor) ||
      !ParseHex(value.substr(b + 1), product))
    return false;
  // The ids come zero-padded to eight digits: "00003C6F" fits in 16 bits, "00013C6F" is refused
  // rather than cut to 3C6F. The outputs stay untouched on failure.
  if (vendor > 0xFFFF || product > 0xFFFF) return false;
  vendorId = static_cast<uint16_t>(vendor);
  productId = static_cast<uint16_t>(product);
  return true;
}

std::string UeventValue(std::string_view uevent, std::string_view key) {
  size_t pos = 0;
  while (pos < uevent.size()) {
    // The explicit length 2 keeps the NUL in the set; built from the bare literal, the view would
    // stop at it and split on newlines alone.
    size_t end = uevent.find_first_of(std::string_view("\n\0", 2), pos);
    if (end == std::string_view::npos) end = uevent.size();
    std::string_view line = uevent.substr(pos, end - pos);
    // The size test makes line[key.size()] valid, and the "=" test stops HID_ID from matching a
    // longer key that starts the same. The first match wins.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
    pos = end + 1;
  }
  return {};
}

bool ParseKernelUevent(const char* data, int length, KernelUevent& event) {
  if (!data || length <= 0) return false;
  std::string_view msg(data, static_cast<size_t>(length));
  // The header is "action@devpath"; udevd's own messages ("libudev" + binary) have none.
  size_t headerEnd = msg.find('\0');
  std::string_view header = msg.substr(0, headerEnd);
  size_t at = header.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view fields =
      headerEnd == std::string_view::npos ? std::string_view() : msg.substr(headerEnd + 1);
  event.action = UeventValue(fields, "ACTION");
  event.devpath = UeventValue(fields, "DEVPATH");
  event.subsystem = UeventValue(fields, "SUBSYSTEM");
  event.devname = UeventValue(fields, "DEVNAME");
  // The header fills in for a missing field: "add@/devices/x" gives "add" and "/devices/x".
  if (event.action.empty()) event.action = std::string(header.substr(0, at));
  if (event.devpath.empty()) event.devpath = std::string(header.substr(at + 1));
  return !event.action.empty() && !event.devpath.empty();
}

// Walks the descriptor item by item, adding up input bits per report id, then turns the largest
// sum into bytes. Size, count and id persist from item to item until changed, so one input item
// uses whatever was set last.
int LongestInputReport(const uint8_t* d, int length) {
  struct Globals {
    uint32_t size = 0;
    uint32_t count = 0;
    uint32_t id = 0;
  };
  Globals g;
  Globals stack[8];
  int depth = 0;
  bool numbered = false;
  std::map<uint32_t, uint64_t> bits;  // input bits per report id
  int i = 0;
  while (d && i < length) {
    uint8_t prefix = d[i];
    if (prefix == 0xFE) {  // long item: size, tag, data
      if (i + 1 >= length) break;
      // Skips the prefix, size and tag bytes plus the data: a size byte of 5 advances 8.
      i += 3 + d[i + 1];
      continue;
    }
    int size = prefix & 3;
    // The two size bits encode 0, 1, 2 or 4 bytes. Prefix 0x75 splits into size 1, type 1, tag 7:
    // a report size.
    if (size == 3) size = 4;
    if (i + 1 + size > length) break;  // truncated item: stop at what was whole
    uint32_t value = 0;
    for (int k = 0; k < size; ++k) value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
    int type = (prefix >> 2) & 3;
    int tag = prefix >> 4;
    if (type == 1) {  // global
      switch (tag) {
        case 7: g.size = value; break;
        case 8: g.id = value; numbered = true; break;
        case 9: g.count = value; break;
        case 10: if (depth < 8) stack[depth++] = g; break;
        case 11: if (depth > 0) g = stack[--depth]; break;
        default: break;
      }
    } else if (type == 0 && tag == 8) {  // main: input
      // Widened first, since the product of two 32-bit values needs 64 bits; the sum saturates
      // instead of wrapping to a small length.
      uint64_t add = static_cast<uint64_t>(g.size) * g.count;
      uint64_t& sum = bits[g.id];
      sum = add > UINT64_MAX - sum ? UINT64_MAX : sum + add;
    }
    i += 1 + size;
  }
  uint64_t longest = 0;
  for (const auto& [id, b] : bits) {
    // Rounds up to whole bytes: 12 bits take 2, or 3 with the id byte.
    uint64_t bytes = b / 8 + (b % 8 != 0) + (numbered ? 1 : 0);
    if (bytes > longest) longest = bytes;
  }
  constexpr uint64_t kMax = 16384;  // the kernel's own bound on one report
  return static_cast<int>(longest > kMax ? kMax : longest);
}

int HidrawNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "hidraw";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return -1;
  int n = 0;
  for (char c : name.substr(kPrefix.size())) {
    // Testing n before the multiplication keeps the result at or below 1000000009, within int.
    if (c < '0' || c > '9' || n > 100000000) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string UnitIdentity(std::string_view hidPhys, std::string_view devnode) {
  return std::string(hidPhys.empty() ? devnode : hidPhys);
}

int PollRead(int fd, int wakeFd, uint8_t* buffer, int length, int timeoutMs) {
  if (!buffer || length <= 0) return kReadError;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      // What is left of the limit: interruptions and empty wake-ups do not extend it.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = ::poll(p, 2, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return kReadError;
    }
    if (r == 0) return kReadTimeout;
    if (p[1].revents) return kReadWoken;
    short ev = p[0].revents;
    if (ev & POLLNVAL) return kReadGone;
    if (ev & POLLIN) {
      // Reports still queued when the device went away are delivered first.
      ssize_t n = ::read(fd, buffer, static_cast<size_t>(length));
      if (n > 0) return static_cast<int>(n);
      if (n == 0) return kReadGone;
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == EIO || errno == ENODEV || errno == EBADF || errno == ENXIO) return kReadGone;
      return kReadError;
    }
    if (ev & (POLLERR | POLLHUP)) return kReadGone;
  }
}

std::string PermissionMessage(const std::string& devnode, uint16_t vendorId, uint16_t productId) {
  char line[512];
  std::snprintf(line, sizeof line,
                "XPOV: Ovrilo module %04x:%04x at %s cannot be opened: permission denied. "
                "Install the udev rule 70-xpov-ovrilo.rules (in the plugin's packaging folder) "
                "into /etc/udev/rules.d/, run 'sudo udevadm control --reload-rules && sudo "
                "udevadm trigger', then replug the module.",
                vendorId, productId, devnode.c_str());
  return line;
}

}  // namespace xpov::hid
