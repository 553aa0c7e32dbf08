// Linux hidraw backend of the OS HID interface, plus the small parsers it is built from
// (exposed so they can be tested without hardware).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/hid/hid.h"

namespace xpov::hid {

std::unique_ptr<Backend> MakeHidrawBackend();

// HID_ID of a HID device's uevent: "bus:vendor:product" in hex, e.g. "0003:00003C6F:00000001".
bool ParseHidId(std::string_view value, uint16_t& vendorId, uint16_t& productId);

// Value of KEY in a uevent text ("KEY=value" lines); empty when absent.
std::string UeventValue(std::string_view uevent, std::string_view key);

// Longest input report a report descriptor declares, in bytes, the report id byte
// included when the descriptor uses report ids; 0 when it declares no input.
int LongestInputReport(const uint8_t* descriptor, int length);

// Reads whole reports from a file descriptor and can be woken from another thread.
// Owns neither fd.
int PollRead(int fd, int wakeFd, uint8_t* buffer, int length);

}  // namespace xpov::hid
