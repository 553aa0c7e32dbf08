// The Windows backend's plain logic: paths, identities, notices and what is offered.
// Nothing here calls the system, so it builds and is tested on every platform.
#include <atomic>
#include <cstdio>

#include "device/hid/hid_windows.h"

namespace xpov::hid {

namespace {
std::atomic<WindowsHidLog> gLog{nullptr};
}  // namespace

void SetWindowsHidLog(WindowsHidLog log) { gLog.store(log); }

namespace win {

namespace {

constexpr std::string_view kPathPrefixes[] = {"\\\\?\\", "\\\\.\\"};

void Log(const std::string& line) {
  WindowsHidLog log = gLog.load();
  if (log) {
    log(line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string_view Segment(std::string_view text, char separator, int index) {
  for (; index > 0; --index) {
    size_t at = text.find(separator);
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + 1);
  }
  return text.substr(0, text.find(separator));
}

// The vendor an instance id's hardware part names ("HID\VID_3C6F&PID_0010..."), -1 when
// it names none. Only used to decide whether a device that could not be asked is ours.
int VendorOfInstance(std::string_view instance) {
  std::string_view hardware = Segment(instance, '\\', 1);
  size_t at = hardware.find("VID_");
  if (at == std::string_view::npos || hardware.size() < at + 8) return -1;
  int vendor = 0;
  for (char c : hardware.substr(at + 4, 4)) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    vendor = vendor * 16 + d;
  }
  return vendor;
}

std::string Ids(uint16_t vendorId, uint16_t productId) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", vendorId, productId);
  return ids;
}

}  // namespace

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string InstanceIdOfPath(std::string_view path) {
  bool prefixed = false;
  for (std::string_view prefix : kPathPrefixes) {
    if (path.substr(0, prefix.size()) == prefix) {
      path.remove_prefix(prefix.size());
      prefixed = true;
      break;
    }
  }
  // What follows the last '#' is the interface class.
  size_t last = path.rfind('#');
  if (!prefixed || last == std::string_view::npos || path.substr(last + 1, 1) != "{")
    return {};
  std::string id = Upper(path.substr(0, last));
  // Enumerator, hardware part and instance part: at least two separators.
  size_t first = id.find('#');
  if (first == 0 || first == std::string::npos || id.find('#', first + 1) == std::string::npos ||
      id.back() == '#')
    return {};
  for (char& c : id)
    if (c == '#') c = '\\';
  return id;
}

std::string UnitIdentity(const Interface& found) {
  const std::string instance = InstanceIdOfPath(found.path);
  const std::string& port = found.parentLocation.empty() ? found.parentPort : found.parentLocation;
  if (port.empty()) return instance.empty() ? Upper(found.path) : instance;
  // Interfaces and collections of one USB device share its port.
  std::string id = Upper(port);
  std::string_view hardware = Segment(instance, '\\', 1);
  for (int i = 1;; ++i) {
    std::string_view mark = Segment(hardware, '&', i);
    if (mark.empty()) break;
    if (mark.substr(0, 3) == "MI_" || mark.substr(0, 3) == "COL") {
      id += '&';
      id += mark;
    }
  }
  return id;
}

const char* CapsProblem(bool capsRead, int inputLength) {
  if (!capsRead) return "its HID capabilities cannot be read";
  if (inputLength <= 0) return "it declares no input report";
  return nullptr;
}

bool ErrorMeansGone(unsigned long error) {
  // ERROR_FILE_NOT_FOUND, _PATH_NOT_FOUND, _INVALID_HANDLE, _NOT_READY, _GEN_FAILURE (a
  // surprise removal mid-transfer), _NO_SUCH_DEVICE, _OPERATION_ABORTED (a pending read
  // of a removed device), _DEVICE_NOT_CONNECTED, _DEVICE_REMOVED.
  constexpr unsigned long kGone[] = {2, 3, 6, 21, 31, 433, 995, 1167, 1617};
  for (unsigned long e : kGone)
    if (e == error) return true;
  return false;
}

Notice NoticeOf(uintptr_t event, unsigned long deviceType) {
  constexpr uintptr_t kArrival = 0x8000;         // DBT_DEVICEARRIVAL
  constexpr uintptr_t kRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE
  constexpr unsigned long kInterface = 5;        // DBT_DEVTYP_DEVICEINTERFACE
  if (deviceType != kInterface) return Notice::kNone;
  if (event == kArrival) return Notice::kArrival;
  if (event == kRemoveComplete) return Notice::kRemoval;
  return Notice::kNone;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      ok = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// ---- Tracker ---------------------------------------------------------------------------

bool Tracker::once(const std::string& key) { return told_.insert(key).second; }

bool Tracker::pathUsable(std::string_view path) {
  if (path.size() <= kMaxPathLength) return true;
  if (once(Upper(path) + "\x01long"))
    lines_.push_back("XPOV: a HID device is not used: its path has " +
                     std::to_string(path.size()) + " characters, more than " +
                     std::to_string(kMaxPathLength) + " (" + std::string(path) + ")");
  return false;
}

std::string Tracker::accessDenied(std::string_view path, uint16_t vendorId, uint16_t productId) {
  if (vendorId != vendorId_ || !once(Upper(path) + "\x01" "denied")) return {};
  return "XPOV: Ovrilo module " + Ids(vendorId, productId) + " at " + std::string(path) +
         " cannot be opened: another program holds it (access denied). Close that program, "
         "then replug the module.";
}

bool Tracker::offer(const Interface& found, DeviceInfo& info) {
  const std::string path = Upper(found.path);
  if (found.probe != Probe::kOk) {
    // A device that could not be asked is told about only when its path says it is ours.
    if (VendorOfInstance(InstanceIdOfPath(path)) != vendorId_ || !once(path + "\x01probe"))
      return false;
    lines_.push_back(found.probe == Probe::kVanished
                         ? "XPOV: an Ovrilo module went away while it was being looked at (" +
                               found.path + "); skipped"
                         : "XPOV: an Ovrilo module at " + found.path +
                               " cannot be asked for its ids" +
                               (found.probe == Probe::kAccessDenied ? " (access denied)" : "") +
                               "; not used");
    return false;
  }
  if (found.vendorId != vendorId_) return false;  // the system's mice, keyboards and the like
  if (!pathUsable(found.path)) return false;
  if (const char* problem = CapsProblem(found.capsRead, found.inputLength)) {
    if (once(path + "\x01" "caps"))
      lines_.push_back("XPOV: Ovrilo module " + Ids(found.vendorId, found.productId) + " at " +
                       found.path + " is not used: " + problem);
    return false;
  }
  info.path = path;
  info.vendorId = found.vendorId;
  info.productId = found.productId;
  info.identity = UnitIdentity(found);
  // Two present devices on one identity (the port could not be told): the instance,
  // unique per device, tells them apart.
  for (const auto& [otherPath, other] : known_) {
    if (otherPath != path && other.identity == info.identity) {
      const std::string instance = InstanceIdOfPath(path);
      info.identity += "#" + std::string(instance.empty() ? path : instance);
      break;
    }
  }
  known_[path] = info;
  return true;
}

std::vector<DeviceInfo> Tracker::listed(const std::vector<Interface>& found, bool monitoring) {
  std::vector<DeviceInfo> out;
  std::set<std::string> paths;
  for (const Interface& f : found) {
    const std::string path = Upper(f.path);
    auto it = known_.find(path);
    DeviceInfo info;
    if (it != known_.end()) {
      out.push_back(it->second);  // as announced before
    } else if (offer(f, info)) {
      out.push_back(info);
    }
    paths.insert(path);
  }
  if (!monitoring) {
    for (auto it = known_.begin(); it != known_.end();)
      it = paths.count(it->first) ? std::next(it) : known_.erase(it);
  }
  return out;
}

bool Tracker::arrived(const Interface& found, DeviceInfo& notice) {
  const std::string path = Upper(found.path);
  if (known_.count(path)) return false;  // listed already, its notice came late
  // Back again: what was wrong with it before is told again if it still is.
  const std::string from = path + "\x01";
  for (auto it = told_.lower_bound(from); it != told_.end() && it->compare(0, from.size(), from) == 0;)
    it = told_.erase(it);
  return offer(found, notice);
}

bool Tracker::removed(std::string_view path, DeviceInfo& notice) {
  auto it = known_.find(Upper(path));
  if (it == known_.end()) return false;  // never offered: nobody needs to hear of it
  notice = DeviceInfo{};
  notice.path = it->second.path;
  notice.identity = it->second.identity;
  known_.erase(it);
  return true;
}

void Tracker::keepOnly(const std::vector<std::string>& presentPaths) {
  std::set<std::string> present;
  for (const std::string& p : presentPaths) present.insert(Upper(p));
  for (auto it = known_.begin(); it != known_.end();)
    it = present.count(it->first) ? std::next(it) : known_.erase(it);
}

std::vector<std::string> Tracker::takeLines() {
  std::vector<std::string> lines;
  lines.swap(lines_);
  return lines;
}

void LogLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Log(line);
}

}  // namespace win
}  // namespace xpov::hid
