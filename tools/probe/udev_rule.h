// The udev rule that lets the locally seated user open the modules' hidraw nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xpov::probe {

// Installed file name; it must sort before 73-seat-late.rules, which turns the uaccess tag
// into an access list for the seated user.
inline constexpr const char* kUdevRuleFile = "70-xpov-ovrilo.rules";

// The whole rules file: a comment header and one line per product id (lower-case hex).
std::string UdevRules(uint16_t vendorId, const std::vector<uint16_t>& productIds);

}  // namespace xpov::probe
