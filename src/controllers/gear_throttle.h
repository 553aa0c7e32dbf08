// The OV-GTW (gear lever, trim wheel, flap switch) and the OV-TL6 throttle quadrant.
#pragma once

#include <atomic>
#include <cstdint>

#include "bindings/axis_binding.h"
#include "bindings/display_value.h"
#include "bindings/switch_binding.h"
#include "controllers/controller.h"
#include "sdk/xplm.h"

namespace xpov {

// The OV-GTW's six gear lights from the deploy ratios of legs 1 to 3: per leg one LED
// while the leg is down (exactly 1.0), the other while it moves (above 0.0), none up.
uint8_t GearLightMask(const float ratios[3]);
// Where the three ratios start in "sim/aircraft/parts/acf_gear_deploy" for a simulator
// version: 52 below 700, 67 below 800, else 0.
int GearDeployOffset(int xplaneVersion);

// Gear lever (switch bit 0) with six gear lights, a trim wheel, and a spring-loaded flap
// switch held one way (bit 1) or the other (bit 2).
class OVGTWController : public ModuleController {
 public:
  static constexpr int kLeverControl = 0;  // also its binding's index, key "L"
  static constexpr int kFlapControl = 1;   // also its binding's index, key "S"
  static constexpr int kWheelControl = 2;  // key "W"

  explicit OVGTWController(uint16_t unitIndex) : ModuleController(unitIndex) {}

  // The section's "WHEEL_GAIN" too.
  void Configure(const UnitConfiguration& config) override;
  void Refresh() override;
  // The wheel count first, then the lever when it moved (+1 bit set, -1 clear), then the
  // flap switch: -1 (bit 1) or +1 (bit 2) in every report while held, 0 once let go.
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;
  void AssignCustom(char key, const char* value, const char* where) override;
  void ReleaseHeldCommands() override {
    for (SwitchBinding& b : bindings_) b.releaseHeldCommand();
  }

  // Multiplier of wheel counts, 1 to 10.
  void SetWheelGain(int gain) { wheelGain_ = gain < 1 ? 1 : gain > 10 ? 10 : gain; }
  int wheelGain() const { return wheelGain_; }

  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  const DisplayValue* wheel() const { return wheel_; }
  uint8_t ledBits() const { return ledBits_; }

 protected:
  void readRestingState() override;  // the lever; it acts on nothing

 private:
  uint8_t ReadGearLights();

  SwitchBinding bindings_[2];
  DisplayValue* wheel_ = nullptr;
  CustomDisplays<1> customWheel_;  // what wheel_ points at for a custom target
  int wheelGain_ = 1;
  // Remembered input state, under inputLock_: the lever +1 (bit 0 set) or -1, 0 until
  // read; whether the flap switch was held in the last report.
  int leverPosition_ = 0;
  bool flapHeld_ = false;
  uint8_t ledBits_ = 0;  // as last sent
  SourceLink gearDeploy_;  // three legs from the version's first element; inert if none
  bool gearLooked_ = false;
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
  void AssignCustom(char key, const char* value, const char* where) override;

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
