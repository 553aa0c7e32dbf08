// The OV-GTW (gear lever, trim wheel, flap switch) and the OV-TL6 throttle quadrant.
//
// Not driven yet: their units are counted and listed and keep their settings, but their
// controls do nothing and the gear lights stay as they are.
#pragma once

#include "controllers/controller.h"

namespace xpov {

class OVGTWController : public InertController<ModuleController> {
 public:
  using InertController<ModuleController>::InertController;

  // The section's "WHEEL_GAIN" too.
  void Configure(const UnitConfiguration& config) override;

  // Multiplier of wheel counts, 1 to 10.
  void SetWheelGain(int gain) { wheelGain_ = gain < 1 ? 1 : gain > 10 ? 10 : gain; }
  int wheelGain() const { return wheelGain_; }

 private:
  int wheelGain_ = 1;
};

class OVTL6Controller : public InertController<ModuleController> {
 public:
  using InertController<ModuleController>::InertController;

  // The section's throttle zones too.
  void Configure(const UnitConfiguration& config) override;

  // Binds every lever again (the user's aircraft changed).
  void ReapplyLeverFunctions() {}
  // The throttle zones of all six levers.
  void SetThrottleSettings(float reverse, float beta, float power) {
    reverse_ = reverse;
    beta_ = beta;
    power_ = power;
  }
  float throttleReverse() const { return reverse_; }
  float throttleBeta() const { return beta_; }
  float reverserPower() const { return power_; }

 private:
  float reverse_ = -1.0f;
  float beta_ = -1.0f;
  float power_ = 1.0f;
};

// Rebinds every throttle-quadrant lever after the user's aircraft was loaded.
void ReapplyAllLeverFunctions();

}  // namespace xpov
