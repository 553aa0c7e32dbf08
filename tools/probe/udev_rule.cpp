/*
 * Builds the rules text in memory and returns it; an empty product list gives the header alone,
 * and a repeated id repeats its line.
 */
#include "udev_rule.h"

#include <cstdio>

namespace xpov::probe {

std::string UdevRules(uint16_t vendorId, const std::vector<uint16_t>& productIds) {
  std::string out =
      "# Ovrilo cockpit modules for the XPOV X-Plane plugin: lets the user at the seat\n"
      "# open their hidraw nodes. Install:\n"
      "#   sudo cp 70-xpov-ovrilo.rules /etc/udev/rules.d/\n"
      "#   sudo udevadm control --reload-rules && sudo udevadm trigger\n";
  // Every rule is 85 characters, as a 16-bit id always prints as four digits.
  char line[160];
  for (uint16_t product : productIds) {
    // udev compares attributes as text, so the zero padding matters: 0x4d must appear as 004d to
    // match sysfs.
    std::snprintf(line, sizeof line,
                  "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                  "TAG+=\"uaccess\"\n",
                  vendorId, product);
    out += line;
  }
  return out;
}

}  // namespace xpov::probe
