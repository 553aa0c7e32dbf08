// Windows backend of the OS HID interface (SetupAPI, hid.dll, device-interface
// notifications), plus the parts of it that are plain logic, kept apart so that they
// build and are tested on every platform.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid/hid.h"

namespace xpov::hid {

// Windows only. The second form offers another maker's devices (for tests).
std::unique_ptr<Backend> MakeWindowsHidBackend();
std::unique_ptr<Backend> MakeWindowsHidBackend(uint16_t vendorId);

// Where the backend's few messages go. Default: standard error. Null restores the default.
using WindowsHidLog = void (*)(const char* line);
void SetWindowsHidLog(WindowsHidLog log);

namespace win {

// Longest interface path a unit keeps; a longer one is never cut down to fit, since the
// cut could name another device.
constexpr size_t kMaxPathLength = 259;

// How far looking at one HID interface got.
enum class Probe {
  kOk,            // attributes read
  kVanished,      // gone between being listed and being opened
  kAccessDenied,  // not even a query handle
  kFailed,        // opened, but no attributes
};

// What the OS side found out about one listed or arriving HID interface.
struct Interface {
  std::string path;            // interface path as the system gave it
  std::string parentLocation;  // the parent USB device's first location path, or ""
  std::string parentPort;      // its location string ("Port_#0003.Hub_#0002"), or ""
  Probe probe = Probe::kOk;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool capsRead = false;  // preparsed data and HidP_GetCaps both succeeded
  int inputLength = 0;    // report id byte included
};

// Hands lines to the backend's log (see SetWindowsHidLog).
void LogLines(const std::vector<std::string>& lines);

// ASCII upper case: how paths and identities are compared and kept.
std::string Upper(std::string_view text);

// "\\?\hid#vid_3c6f&pid_0010#7&1a2b&0&0000#{4d1e55b2-...}" -> "HID\VID_3C6F&PID_0010\7&1A2B&0&0000",
// the instance id of the device behind an interface path; "" when it is not one.
std::string InstanceIdOfPath(std::string_view path);

// The identity a unit is known by: the port its USB device sits in (location path, else
// location string) with the HID instance's interface and collection marks, else the
// instance id, else the path. Upper case.
std::string UnitIdentity(const Interface& found);

// Why a module cannot be used, or null when it can. Logged; such a device is not offered.
const char* CapsProblem(bool capsRead, int inputLength);

// Whether a system error code of an open or a read says the device is no longer there.
bool ErrorMeansGone(unsigned long error);

// The kind of a WM_DEVICECHANGE notice for a device-interface broadcast.
enum class Notice { kNone, kArrival, kRemoval };
Notice NoticeOf(uintptr_t event, unsigned long deviceType);

// UTF-16 (as the system's wide strings) to UTF-8 and back; unpaired surrogates become U+FFFD.
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view text);

// The bookkeeping of the backend, without the system: which interfaces were offered
// under which identity, which problems were told already, and what a notice means.
// Not thread-safe; the backend holds its lock around every call.
class Tracker {
 public:
  explicit Tracker(uint16_t vendorId) : vendorId_(vendorId) {}

  // The offered devices of a full listing. Without a monitor, devices not listed any more
  // are forgotten; with one, their removal notice is still to come.
  std::vector<DeviceInfo> listed(const std::vector<Interface>& found, bool monitoring);
  // True, with the notice to give, for an arrival not offered before.
  bool arrived(const Interface& found, DeviceInfo& notice);
  // True, with the notice to give, for the removal of an offered device.
  bool removed(std::string_view path, DeviceInfo& notice);
  // Forgets devices whose removal can no longer be told (not in presentPaths).
  void keepOnly(const std::vector<std::string>& presentPaths);

  // False for a path that no unit may keep, told once.
  bool pathUsable(std::string_view path);
  // The line for a module another program holds exclusively, once per path; "" after.
  std::string accessDenied(std::string_view path, uint16_t vendorId, uint16_t productId);

  // Lines to log, taken by the caller after each call above (logged outside its lock).
  std::vector<std::string> takeLines();

 private:
  bool offer(const Interface& found, DeviceInfo& info);
  bool once(const std::string& key);

  uint16_t vendorId_;
  std::map<std::string, DeviceInfo> known_;  // by upper-cased path
  std::set<std::string> told_;
  std::vector<std::string> lines_;
};

}  // namespace win
}  // namespace xpov::hid
