// The three radios: OV-R1 (label and five-digit display), OV-R8 (eight selectable modes)
// and OV-RDU (active and standby displays, transfer and two push buttons).
//
// Not driven yet: the units are counted and listed and keep their configured functions,
// but their knobs and buttons do nothing and their displays stay as they are.
#pragma once

#include "controllers/controller.h"

namespace xpov {

// A radio that does nothing: no events, no output, shows nothing.
class InertRadioController : public InertController<RadioController> {
 public:
  using InertController<RadioController>::InertController;
  int CurrentFunction() const override { return 0; }
  void SelectFunction(int) override {}
};

class OVR1Controller : public InertRadioController {
 public:
  using InertRadioController::InertRadioController;
  // A cleared function leaves the radio as it is (it may show what a button chose).
  void Configure(const UnitConfiguration& config) override;
};

class OVR8Controller : public InertRadioController {
 public:
  using InertRadioController::InertRadioController;

  static constexpr int kModes = 8;

  // The eight keys are the modes' functions; the current mode survives the reload.
  void Configure(const UnitConfiguration& config) override;

  // Stores the functions of modes 1 to 8 (0 for an empty mode) and settles the current
  // mode: it stays if it has a function, else the next mode with one (wrapping), else
  // mode 1. Returns the function of the current mode.
  int SetModeFunctions(const int functions[kModes]);

  int modeFunction(int mode) const { return modeFunctions_[mode]; }
  int currentMode() const { return currentMode_; }

 private:
  int modeFunctions_[kModes] = {};
  int currentMode_ = 0;
};

class OVRDUController : public InertRadioController {
 public:
  using InertRadioController::InertRadioController;
};

}  // namespace xpov
