#include "controllers/gear_throttle.h"

#include <cstring>
#include <mutex>

#include "base/numbers.h"
#include "bindings/binding_factory.h"
#include "bindings/custom_binding.h"
#include "controllers/collections.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"

namespace xpov {

// ---- OV-GTW -----------------------------------------------------------------------

namespace {

struct GearLegLights {
  uint8_t down;
  uint8_t moving;
};
constexpr GearLegLights kGearLegs[3] = {{0x80, 0x40}, {0x08, 0x04}, {0x20, 0x10}};

}  // namespace

uint8_t GearLightMask(const float ratios[3]) {
  uint8_t mask = 0;
  for (int leg = 0; leg < 3; ++leg) {
    const float r = ratios[leg];
    if (r == 1.0f)
      mask = static_cast<uint8_t>(mask | kGearLegs[leg].down);
    else if (r > 0.0f)  // NaN lights nothing
      mask = static_cast<uint8_t>(mask | kGearLegs[leg].moving);
  }
  return mask;
}

int GearDeployOffset(int xplaneVersion) {
  if (xplaneVersion < 700) return 52;
  if (xplaneVersion < 800) return 67;
  return 0;
}

void OVGTWController::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  SetWheelGain(static_cast<int>(config.Number("WHEEL_GAIN")));
  Refresh();
}

void OVGTWController::readRestingState() {
  int16_t wheel = 0;
  uint8_t switches = 0;
  if (OVDev_GTW_GetState(unitIndex_, &wheel, &switches) == OVDEV_OK)
    leverPosition_ = (switches & 1) ? 1 : -1;
}

int OVGTWController::DecodeReport(const uint8_t* record, ControlChange* changes,
                                  int capacity) {
  OVDev_GTWInput in;
  memcpy(&in, record, sizeof in);
  std::lock_guard<std::mutex> guard(inputLock_);
  int found = 0;
  // True when the change fitted (and may be remembered).
  auto add = [&](int control, int value) {
    const bool fits = found < capacity;
    if (fits) changes[found] = ControlChange{control, value};
    ++found;
    return fits;
  };
  if (in.wheel != 0) add(kWheelControl, in.wheel);
  const int lever = (in.switches & 1) ? 1 : -1;
  if (lever != leverPosition_ && add(kLeverControl, lever)) leverPosition_ = lever;
  // Both flap bits at once cannot come from the switch; bit 1 wins.
  const int flap = (in.switches & 2) ? -1 : (in.switches & 4) ? 1 : 0;
  if (flap != 0) {
    if (add(kFlapControl, flap)) flapHeld_ = true;
  } else if (flapHeld_ && add(kFlapControl, 0)) {
    flapHeld_ = false;
  }
  return found;
}

void OVGTWController::HandleControl(int control, int value) {
  if (control == kWheelControl) {
    // The wheel steps the fine digits, wheelGain steps per count; a product beyond 16
    // bits saturates rather than wrap into the other direction.
    if (wheel_ != nullptr)
      wheel_->tune(0, SaturateToInt16(static_cast<long long>(value) * wheelGain_));
    return;
  }
  if (control != kLeverControl && control != kFlapControl) return;
  SwitchBinding& b = bindings_[control];
  // The flap switch let go: only a command held down while it was held is let go.
  if (control == kFlapControl && value == 0) {
    b.releaseHeldCommand();
    return;
  }
  // The lever up (bit set) raises the gear.
  if (b.functionId() == LANDING_GEAR) {
    b.act(value > 0 ? SwitchAction::Off : SwitchAction::On);
    return;
  }
  const SwitchAction action = value < 0 ? SwitchAction::Off : SwitchAction::On;
  for (long long n = value < 0 ? -static_cast<long long>(value) : value; n > 0; --n)
    b.act(action);
}

void OVGTWController::Update() {
  for (SwitchBinding& b : bindings_)
    if (b.functionId() != NADA) b.refreshState();
  Refresh();
}

uint8_t OVGTWController::ReadGearLights() {
  if (!gearLooked_) {
    gearLooked_ = true;
    XPLMDataRef deploy = XPLMFindDataRef("sim/aircraft/parts/acf_gear_deploy");
    // The version cannot change while the plugin runs; asked here, where it matters.
    int xplane = 0, xplm = 0;
    XPLMHostApplicationID host = 0;
    XPLMGetVersions(&xplane, &xplm, &host);
    // Shared with every other gear panel in a pass.
    gearDeploy_.bind(deploy, DatarefValueType::FloatArray, GearDeployOffset(xplane), 3);
  }
  // Elements the array does not have read as 0 (legs up: no light).
  static const float kNoGear[3] = {};
  const float* ratios = gearDeploy_.readFloats();
  return GearLightMask(ratios != nullptr ? ratios : kNoGear);
}

void OVGTWController::Refresh() {
  // The lights show the aircraft's gear whatever the lever is bound to; dark without
  // power (the avionics switch does not matter), sent only when they change.
  const uint8_t mask = isPanelPowered(false) ? ReadGearLights() : 0;
  if (mask != ledBits_) {
    OVDev_GTW_SetLeds(unitIndex_, mask);
    ledBits_ = mask;
  }
}

void OVGTWController::Blank() {
  OVDev_GTW_SetLeds(unitIndex_, 0);
  ledBits_ = 0;
}

void OVGTWController::AssignFunction(char key, int functionId, int targetUnit,
                                     int targetModel) {
  if (key == 'L' || key == 'S') {
    bindFunction(functionId, nullptr, &bindings_[key == 'L' ? kLeverControl : kFlapControl],
                 targetUnit, targetModel);
  } else if (key == 'W') {
    // A function without a display value leaves the wheel unbound rather than tuning
    // what it had before.
    DisplayValue* value = nullptr;
    bindFunction(functionId, &value, nullptr, targetUnit, targetModel);
    wheel_ = value;
  }
}

void OVGTWController::AssignCustom(char key, const char* value, const char* where) {
  if (key == 'L' || key == 'S')
    BindCustomSwitch(bindings_[key == 'L' ? kLeverControl : kFlapControl], CustomControl::Switch,
                     value, where);
  else if (key == 'W')
    wheel_ = BindCustomKnob(customWheel_[0], CustomControl::Knob, value, where);
  else
    ModuleController::AssignCustom(key, value, where);
}

// ---- OV-TL6 -----------------------------------------------------------------------

void OVTL6Controller::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  SetThrottleSettings(config.Number("THROTTLE_REVERSE"), config.Number("THROTTLE_BETA"),
                      config.Number("REVERSER_POWER"));
  Refresh();
}

namespace {

static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(OVDev_TL6Input) == 7);

uint64_t PackLeverInput(const uint8_t* record) {
  uint64_t word = 0;
  for (int i = 0; i < 7; ++i) word |= static_cast<uint64_t>(record[i]) << (8 * i);
  return word;
}

}  // namespace

int OVTL6Controller::DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) {
  input_.store(PackLeverInput(record), std::memory_order_release);
  if (capacity > 0) changes[0] = ControlChange{0, 0};
  return 1;
}

OVTL6Controller::LeverInput OVTL6Controller::LatestInput() const {
  const uint64_t word = input_.load(std::memory_order_acquire);
  LeverInput in{};
  for (int i = 0; i < kLevers; ++i) in.positions[i] = static_cast<uint8_t>(word >> (8 * i));
  in.switches = static_cast<uint8_t>(word >> 48);
  return in;
}

void OVTL6Controller::HandleControl(int, int) {
  const LeverInput in = LatestInput();
  for (int i = 0; i < kLevers; ++i) levers_[i].apply(in.positions[i], (in.switches >> i) & 1u);
}

void OVTL6Controller::AssignFunction(char key, int functionId, int, int) {
  if (key >= 'A' && key < 'A' + kLevers) levers_[key - 'A'].bind(functionId);
}

void OVTL6Controller::AssignCustom(char key, const char* value, const char* where) {
  if (key < 'A' || key >= 'A' + kLevers) {
    ModuleController::AssignCustom(key, value, where);
    return;
  }
  char why[kCustomErrorSize];
  if (!bindCustomLever(value, &levers_[key - 'A'], why)) LogCustomTargetProblem(where, value, why);
}

void OVTL6Controller::ReapplyLeverFunctions() {
  for (AxisBinding& lever : levers_) lever.rebind();
}

void OVTL6Controller::SetThrottleSettings(float reverse, float beta, float power) {
  reverse_ = reverse;
  beta_ = beta;
  power_ = power;
  for (AxisBinding& lever : levers_) lever.setThrottleZones(reverse, beta, power);
}

void ReapplyAllLeverFunctions() {
  const int n = ControllerCount(OVDEV_MODEL_TL6);
  for (int unit = 0; unit < n; ++unit)
    if (auto* quadrant = static_cast<OVTL6Controller*>(FindController(OVDEV_MODEL_TL6, unit)))
      quadrant->ReapplyLeverFunctions();
}

}  // namespace xpov
