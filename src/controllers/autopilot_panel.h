// The OV-APC autopilot mode control panel.
//
// Not driven yet: its units are counted and listed, its controls do nothing and its
// displays and LEDs stay as they are.
#pragma once

#include "controllers/framework.h"

namespace xpov {

class OVAPCController : public ModuleController {
 public:
  using ModuleController::ModuleController;
  void Refresh() override {}
  int DecodeReport(const uint8_t*, ControlChange*, int) override { return 0; }
  void Blank() override {}
  void HandleControl(int, int) override {}
  void Update() override {}
  void AssignFunction(char, int, int, int) override {}
};

}  // namespace xpov
