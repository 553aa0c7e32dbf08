// A unit's state copied out of the bus in one go, for drawing it: what the faces need
// without holding the bus lock while they draw.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "models.h"

namespace xpsim::vbus {

struct UnitView {
  std::string name;
  const ModelSpec* model = nullptr;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool present = false;
  uint8_t bits[2] = {};
  uint8_t levers[6] = {};
  std::map<uint8_t, std::vector<uint8_t>> last;  // last report accepted per id, id included
};

// Every unit in plugging order, all taken at one moment.
std::vector<UnitView> ViewUnits();

}  // namespace xpsim::vbus
