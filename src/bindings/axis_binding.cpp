#include "bindings/axis_binding.h"

#include <algorithm>
#include <cstdlib>

#include "bindings/sources.h"

namespace xpov {

namespace {

// What a lever function drives. Per-engine rows write element (id - firstId).
struct LeverRow {
  int firstId;
  int lastId;
  const char* path;
  bool perEngine;
  bool inverted;
  bool throttle;  // engine throttle: zones and propeller mode
  bool governor;  // output range from the aircraft's propeller governor
};

constexpr LeverRow kLeverRows[] = {
    {SPEED_BRAKE, SPEED_BRAKE, "sim/flightmodel/controls/sbrkrqst", false, false, false, false},
    {FLAPS, FLAPS, "sim/flightmodel/controls/flaprqst", false, false, false, false},
    {ENG_1_THROTTLE, ENG_8_THROTTLE, "sim/flightmodel/engine/ENGN_thro", true, true, true, false},
    {ENG_1_MIXTURE, ENG_8_MIXTURE, "sim/flightmodel/engine/ENGN_mixt", true, true, false, false},
    {ENG_1_PROP_PITCH, ENG_8_PROP_PITCH, "sim/flightmodel/engine/ENGN_prop", true, true, false,
     true},
};

constexpr const char* kHasBeta = "sim/aircraft/overflow/acf_has_beta";
constexpr const char* kHasReverse = "sim/aircraft/prop/acf_revthrust_eq";
constexpr const char* kThrottleMaxForward = "sim/aircraft/engine/acf_throtmax_FWD";
constexpr const char* kThrottleMaxReverse = "sim/aircraft/engine/acf_throtmax_REV";
constexpr const char* kGovernorMin = "sim/aircraft/controls/acf_RSC_mingreen_prp";
constexpr const char* kGovernorMax = "sim/aircraft/controls/acf_RSC_redline_prp";
constexpr const char* kPropMode = "sim/flightmodel/engine/ENGN_propmode";

const LeverRow* findLeverRow(int functionId) {
  for (const LeverRow& row : kLeverRows)
    if (functionId >= row.firstId && functionId <= row.lastId) return &row;
  return nullptr;
}

// Aircraft parameters: a path the simulator does not publish gives the fallback.
int readInt(const char* path, int fallback) {
  XPLMDataRef ref = XPLMFindDataRef(path);
  return ref != nullptr ? XPLMGetDatai(ref) : fallback;
}
float readFloat(const char* path, float fallback) {
  XPLMDataRef ref = XPLMFindDataRef(path);
  return ref != nullptr ? XPLMGetDataf(ref) : fallback;
}

// The array dataref when it has that element; null otherwise, so nothing is addressed
// beyond its end.
XPLMDataRef findElement(const char* path, int index, bool ints) {
  XPLMDataRef ref = XPLMFindDataRef(path);
  if (ref == nullptr) return nullptr;
  const int size = ints ? XPLMGetDatavi(ref, nullptr, 0, 0) : XPLMGetDatavf(ref, nullptr, 0, 0);
  return index >= 0 && index < size ? ref : nullptr;
}

}  // namespace

float mapLinear(float x, float x0, float x1, float y0, float y1) {
  if (x1 == x0) return y0;
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

void AxisBinding::reset() {
  const float forward = throttleMaxForward_;
  const float reverse = throttleMaxReverse_;
  *this = AxisBinding{};
  throttleMaxForward_ = forward;
  throttleMaxReverse_ = reverse;
}

void AxisBinding::bind(int functionId) {
  hasBeta_ = readInt(kHasBeta, 0) != 0;
  hasReverse_ = readInt(kHasReverse, 0) != 0;
  throttleMaxForward_ = readFloat(kThrottleMaxForward, 1.0f);
  throttleMaxReverse_ = readFloat(kThrottleMaxReverse, 0.0f);

  functionId_ = functionId;
  const LeverRow* row = findLeverRow(functionId);
  outMin_ = 0.0f;
  outMax_ = 1.0f;
  if (row != nullptr && row->governor) {
    outMin_ = readFloat(kGovernorMin, 0.0f);
    outMax_ = readFloat(kGovernorMax, 1.0f);
  }
  isEngineThrottle_ = false;
  inverted_ = false;
  dataref_ = nullptr;
  propMode_ = nullptr;
  arrayIndex_ = -1;
  double_ = false;
  if (row == nullptr) return;  // writes nothing, whatever it was bound to before

  inverted_ = row->inverted;
  isEngineThrottle_ = row->throttle;
  if (!row->perEngine) {
    dataref_ = XPLMFindDataRef(row->path);
    return;
  }
  arrayIndex_ = functionId - row->firstId;
  dataref_ = findElement(row->path, arrayIndex_, false);
  if (isEngineThrottle_) propMode_ = findElement(kPropMode, arrayIndex_, true);
}

void AxisBinding::bindCustom(XPLMDataRef ref, int arrayIndex, bool isDouble, float outMin,
                             float outMax) {
  functionId_ = kCustomFunction;
  outMin_ = outMin;
  outMax_ = outMax;
  isEngineThrottle_ = false;
  inverted_ = false;
  propMode_ = nullptr;
  dataref_ = ref;
  arrayIndex_ = arrayIndex;
  double_ = isDouble;
}

void AxisBinding::setThrottleZones(float reversePoint, float betaPoint, float reverserPower) {
  reversePoint_ = reversePoint;
  betaPoint_ = betaPoint;
  reverserPower_ = reverserPower;
}

void AxisBinding::apply(uint8_t raw, bool switchBit) {
  // Jitter: a lever at rest writes nothing. A throttle's switch counts on its own.
  const bool switched = isEngineThrottle_ && switchBit != lastSwitch_;
  if (std::abs(static_cast<int>(raw) - static_cast<int>(lastRaw_)) <= 2 && !switched) return;
  lastSwitch_ = switchBit;
  lastRaw_ = raw;

  // The travel grows with what the lever has shown; 3 counts at each end reach the stops.
  if (raw < rawMin_) rawMin_ = raw;
  if (raw > rawMax_) rawMax_ = raw;
  const int lo = rawMin_ + 3;
  const int hi = rawMax_ - 3;
  float t = hi == lo ? 0.0f : static_cast<float>(raw - lo) / static_cast<float>(hi - lo);
  t = std::clamp(t, 0.0f, 1.0f);
  if (inverted_) t = 1.0f - t;
  const float value = outMin_ + t * (outMax_ - outMin_);

  if (dataref_ == nullptr) return;  // unbound, or the simulator lacks the variable
  if (isEngineThrottle_) {
    applyThrottle(value, switchBit);
  } else if (double_) {
    XPLMSetDatad(dataref_, value);
  } else if (arrayIndex_ < 0) {
    XPLMSetDataf(dataref_, value);
  } else {
    float v = value;
    XPLMSetDatavf(dataref_, &v, arrayIndex_, 1);
  }
  invalidateSources();
}

void AxisBinding::applyThrottle(float value, bool switchBit) {
  const bool reverseZone = reversePoint_ != -1.0f && hasReverse_;
  const bool betaZone = betaPoint_ != -1.0f && hasBeta_;
  float forwardStart = 0.0f;
  float reverseEnd = 0.0f;
  if (reverseZone) forwardStart = reverseEnd = reversePoint_;
  if (betaZone) forwardStart = betaPoint_;

  int mode = kPropNormal;
  float thrust = value;
  int currentMode = kPropFeathered;
  if (propMode_ != nullptr) XPLMGetDatavi(propMode_, &currentMode, arrayIndex_, 1);

  if (value >= forwardStart) {
    thrust = forwardStart == 1.0f
                 ? 0.0f
                 : (value - forwardStart) * throttleMaxForward_ / (1.0f - forwardStart);
    // The switch reverses only an aircraft that has reversers.
    if (thrust == 0.0f && switchBit && hasReverse_) {
      mode = kPropReverse;
      thrust = mapLinear(reverserPower_, 0.0f, 1.0f, 0.0f, throttleMaxReverse_);
    }
  }
  if (betaZone && reverseEnd <= value && value < forwardStart) {
    mode = kPropBeta;
    thrust = 0.0f;
  }
  if (reverseZone && value < forwardStart && value < reverseEnd) {
    mode = kPropReverse;
    thrust = mapLinear(value, 0.0f, reversePoint_, throttleMaxReverse_, 0.0f);
  }

  // Without a propeller mode to select, a reverse ratio would push forward: idle instead.
  if (propMode_ == nullptr && mode != kPropNormal) thrust = 0.0f;
  // A feathered propeller keeps its mode; an unchanged mode needs no write.
  if (propMode_ != nullptr && currentMode != kPropFeathered && currentMode != mode)
    XPLMSetDatavi(propMode_, &mode, arrayIndex_, 1);
  XPLMSetDatavf(dataref_, &thrust, arrayIndex_, 1);
}

}  // namespace xpov
