// Uevent texts as sysfs files and the kernel's netlink messages carry them, and the small
// name parsers next to them: every answer checked against what the text says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid/hidraw.h"
#include "fuzz_check.h"

using namespace xpov::hid;

namespace {

// Every line (split at newlines and NULs) of the text.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(std::string_view("\n\0", 2), pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The value of the first "KEY=" line; empty when there is none.
std::string Expected(std::string_view text, std::string_view key) {
  for (std::string_view line : Lines(text)) {
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
  }
  return {};
}

bool IsHex(std::string_view s) {
  if (s.empty() || s.size() > 8) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void CheckHidId(std::string_view value) {
  uint16_t vendor = 0xABCD, product = 0xDCBA;
  const bool ok = ParseHidId(value, vendor, product);
  // Accepted exactly when the text is three hex fields whose last two fit 16 bits.
  const size_t a = value.find(':');
  const size_t b = a == std::string_view::npos ? a : value.find(':', a + 1);
  bool expected = b != std::string_view::npos;
  unsigned long v = 0, p = 0;
  if (expected) {
    const std::string_view bus = value.substr(0, a), ven = value.substr(a + 1, b - a - 1),
                           prod = value.substr(b + 1);
    expected = IsHex(bus) && IsHex(ven) && IsHex(prod);
    if (expected) {
      v = std::stoul(std::string(ven), nullptr, 16);
      p = std::stoul(std::string(prod), nullptr, 16);
      expected = v <= 0xFFFF && p <= 0xFFFF;
    }
  }
  FUZZ_CHECK(ok == expected, "ParseHidId gave %d", ok);
  if (ok) FUZZ_CHECK(vendor == v && product == p, "%04x:%04x", vendor, product);
  if (!ok) FUZZ_CHECK(vendor == 0xABCD && product == 0xDCBA, "outputs touched on failure");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return -1;
  // Exact copies, so a read past the end is an ASan report.
  const std::vector<char> bytes(data, data + size);
  const std::string_view text(bytes.data(), bytes.size());

  for (std::string_view key : {"HID_ID", "HID_PHYS", "DEVNAME", "ACTION", "DEVPATH", "SUBSYSTEM"}) {
    const std::string got = UeventValue(text, key);
    FUZZ_CHECK(got == Expected(text, key), "UeventValue %.*s", int(key.size()), key.data());
  }
  CheckHidId(UeventValue(text, "HID_ID"));
  CheckHidId(text.substr(0, text.find_first_of(std::string_view("\n\0", 2))));

  KernelUevent ev;
  const bool parsed = ParseKernelUevent(bytes.empty() ? nullptr : bytes.data(),
                                        static_cast<int>(bytes.size()), ev);
  // A message is taken only with an "action@devpath" header, and then always names both.
  const std::string_view header = text.substr(0, text.find('\0'));
  const size_t at = header.find('@');
  if (at == std::string_view::npos || at == 0) FUZZ_CHECK(!parsed, "taken without a header");
  if (parsed) {
    FUZZ_CHECK(!ev.action.empty() && !ev.devpath.empty(), "taken without action or devpath");
    const size_t nul = text.find('\0');
    const std::string_view fields = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
    FUZZ_CHECK(ev.subsystem == Expected(fields, "SUBSYSTEM"), "subsystem");
    FUZZ_CHECK(ev.devname == Expected(fields, "DEVNAME"), "devname");
    const std::string action = Expected(fields, "ACTION");
    FUZZ_CHECK(ev.action == (action.empty() ? std::string(header.substr(0, at)) : action), "action");
  }

  const int number = HidrawNumber(text);
  if (number >= 0) {
    FUZZ_CHECK(text.substr(0, 6) == "hidraw", "number without the prefix");
    FUZZ_CHECK(std::to_string(number) == std::string(text.substr(6)) ||
                   text.substr(6).find_first_not_of('0') != 0,
               "hidraw number %d", number);
  }
  const size_t half = text.size() / 2;
  const std::string identity = UnitIdentity(text.substr(0, half), text.substr(half));
  FUZZ_CHECK(identity == std::string(half ? text.substr(0, half) : text.substr(half)), "identity");
  return 0;
}
