// The OV-GTW (gear lever, trim wheel, flap switch) and the OV-TL6 throttle quadrant.
//
// Not driven yet: their units are counted and listed and keep their settings, but their
// controls do nothing and the gear lights stay as they are.
#pragma once

#include <atomic>
#include <cstdint>

#include "bindings/axis_binding.h"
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

// Six levers A to F, each an AxisBinding. Every report is one event that applies all six
// levers with that report's bytes; the bindings' jitter filter keeps levers at rest quiet.
// Only levers B to E have a switch bit (record bits 1 to 4); A's and F's are always clear.
class OVTL6Controller : public ModuleController {
 public:
  using ModuleController::ModuleController;

  // The section's throttle zones too.
  void Configure(const UnitConfiguration& config) override;

  void Refresh() override {}
  // Reader thread: publishes the record as the latest input; always one change.
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override {}
  // Applies the latest input to all six levers; control and value are not used.
  void HandleControl(int control, int value) override;
  void Update() override {}
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;

  // Binds every lever again with its own function (the user's aircraft changed).
  void ReapplyLeverFunctions();
  // The throttle zones of all six levers.
  void SetThrottleSettings(float reverse, float beta, float power);
  float throttleReverse() const { return reverse_; }
  float throttleBeta() const { return beta_; }
  float reverserPower() const { return power_; }

  // The latest report's lever positions and switch bits, always of one report.
  struct LeverInput {
    uint8_t positions[6];
    uint8_t switches;  // bit i belongs to lever i
  };
  LeverInput LatestInput() const;

  static constexpr int kLevers = 6;
  const AxisBinding& lever(int i) const { return levers_[i]; }

 private:
  AxisBinding levers_[kLevers];
  // The reader thread hands a whole report over in one atomic word, so an apply on the
  // main thread never mixes the bytes of two reports.
  std::atomic<uint64_t> input_{0};
  float reverse_ = -1.0f;
  float beta_ = -1.0f;
  float power_ = 1.0f;
};

// Rebinds every throttle-quadrant lever after the user's aircraft was loaded.
void ReapplyAllLeverFunctions();

}  // namespace xpov
