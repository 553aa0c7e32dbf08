#include "controllers/gear_throttle.h"

#include "controllers/collections.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"

namespace xpov {

void OVGTWController::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  SetWheelGain(static_cast<int>(config.Number("WHEEL_GAIN")));
  Refresh();
}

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
  const int n = ControllerCount(kModelTL6);
  for (int unit = 0; unit < n; ++unit)
    if (auto* quadrant = static_cast<OVTL6Controller*>(FindController(kModelTL6, unit)))
      quadrant->ReapplyLeverFunctions();
}

}  // namespace xpov
