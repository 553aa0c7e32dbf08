// The OV-APC autopilot mode control panel.
//
// Not driven yet: its units are counted and listed, its controls do nothing and its
// displays and LEDs stay as they are.
#pragma once

#include "controllers/controller.h"

namespace xpov {

class OVAPCController : public InertController<ModuleController> {
 public:
  using InertController<ModuleController>::InertController;
};

}  // namespace xpov
