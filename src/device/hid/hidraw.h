// Linux hidraw backend of the OS HID interface, plus the small parsers it is built from
// (exposed so they can be tested without hardware).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid/hid.h"

namespace xpov::hid {

struct HidrawOptions {
  // Use libudev (loaded at run time) for enumeration and, where udevd runs, for hot-plug
  // events. Without it: /sys/class/hidraw and the kernel's own uevents.
  bool useLibudev = true;
  // Where hidraw class devices and their nodes live; tests point these elsewhere.
  std::string sysClassDir = "/sys/class/hidraw";
  std::string devDir = "/dev";
};

std::unique_ptr<Backend> MakeHidrawBackend();
std::unique_ptr<Backend> MakeHidrawBackend(const HidrawOptions& options);

// Where the backend's few messages go (a module that cannot be opened, a hot-plug source
// that cannot be had). Default: standard error. Null restores the default.
using HidrawLog = void (*)(const char* line);
void SetHidrawLog(HidrawLog log);

// HID_ID of a HID device's uevent: "bus:vendor:product" in hex, e.g. "0003:00003C6F:00000010".
bool ParseHidId(std::string_view value, uint16_t& vendorId, uint16_t& productId);

// Value of KEY in a uevent text ("KEY=value" lines, or NUL-separated fields); empty when
// absent.
std::string UeventValue(std::string_view uevent, std::string_view key);

// One message from the kernel's uevent netlink group: "action@devpath" then NUL-separated
// KEY=value fields.
struct KernelUevent {
  std::string action;     // "add", "remove", ...
  std::string devpath;    // below /sys
  std::string subsystem;
  std::string devname;    // "hidraw3" (no /dev/)
};
bool ParseKernelUevent(const char* data, int length, KernelUevent& event);

// Longest input report a report descriptor declares, in bytes, the report id byte
// included when the descriptor uses report ids; 0 when it declares no input.
int LongestInputReport(const uint8_t* descriptor, int length);

// Minor number of a "hidrawN" name, for ordering; -1 when it is not one.
int HidrawNumber(std::string_view name);

// The identity a unit is known by: its HID physical path, or the device node when the
// device reports none.
std::string UnitIdentity(std::string_view hidPhys, std::string_view devnode);

// One whole report from fd into buffer, waiting in poll on fd and on wakeFd (readable =
// woken) for at most timeoutMs (as Device::read). Returns the byte count, kReadWoken,
// kReadGone (hang-up, EIO/ENODEV, or end of file), kReadTimeout or kReadError. A negative
// fd waits for wakeFd alone. Owns neither fd.
int PollRead(int fd, int wakeFd, uint8_t* buffer, int length, int timeoutMs = kReadBlock);

// The message for a module whose node exists but may not be opened.
std::string PermissionMessage(const std::string& devnode, uint16_t vendorId, uint16_t productId);

}  // namespace xpov::hid
