// One throttle-quadrant lever: an 8-bit position (and, on some levers, a switch bit)
// turned into flaps, speed brake, or one engine's throttle, mixture or propeller. Main
// thread only; nothing here allocates. Plain copyable values.
#pragma once

#include <cstdint>

#include "bindings/catalogue.h"
#include "sdk/xplm.h"

namespace xpov {

// y0 + (x - x0) * (y1 - y0) / (x1 - x0); y0 when x1 equals x0.
float mapLinear(float x, float x0, float x1, float y0, float y1);

// Propeller modes as X-Plane numbers them.
enum PropellerMode : int { kPropFeathered = 0, kPropNormal = 1, kPropBeta = 2, kPropReverse = 3 };

class AxisBinding {
 public:
  // Back to the state of a new binding: no function, the calibration window 112 to 128,
  // zones 0.0 / 0.0 / 1.0. The aircraft's throttle maxima stay as they are. Only
  // construction resets: binding again keeps the calibration and the zones.
  void reset();

  // Reads the aircraft's parameters (beta, reverse, throttle maxima, and for propeller
  // levers the governor range) and binds the lever to functionId. An id without a lever
  // row (0, the "all engines" ids, anything else) makes the lever write nothing.
  void bind(int functionId);
  // A custom target: writes ref (element arrayIndex of a float array, or -1 for a scalar;
  // a double when isDouble) from outMin to outMax, uninverted, with no zones.
  void bindCustom(XPLMDataRef ref, int arrayIndex, bool isDouble, float outMin, float outMax);
  // bind again with the same function: the aircraft changed. A custom target stays as it
  // is: its unit is configured again for the new aircraft.
  void rebind() {
    if (functionId_ != kCustomFunction) bind(functionId_);
  }

  // Lever values (0 to 1, after inversion) below which reverse and beta are commanded
  // (-1.0 turns a zone off), and the share of full reverse the switch gives.
  void setThrottleZones(float reversePoint, float betaPoint, float reverserPower);

  // One report's position (0 to 255) and the lever's switch bit. Within 2 counts of the
  // last processed position nothing happens, except that a throttle reacts to its switch.
  void apply(uint8_t raw, bool switchBit);

  // Sets the calibration seen so far, as if those extremes had been reported.
  void calibrate(uint8_t rawMin, uint8_t rawMax) {
    rawMin_ = rawMin;
    rawMax_ = rawMax;
  }

  int functionId() const { return functionId_; }
  int arrayIndex() const { return arrayIndex_; }
  XPLMDataRef dataref() const { return dataref_; }
  uint8_t rawMin() const { return rawMin_; }
  uint8_t rawMax() const { return rawMax_; }
  uint8_t lastRaw() const { return lastRaw_; }
  bool lastSwitch() const { return lastSwitch_; }
  float outMin() const { return outMin_; }
  float outMax() const { return outMax_; }
  bool inverted() const { return inverted_; }
  float reversePoint() const { return reversePoint_; }
  float betaPoint() const { return betaPoint_; }
  float reverserPower() const { return reverserPower_; }
  float throttleMaxForward() const { return throttleMaxForward_; }
  float throttleMaxReverse() const { return throttleMaxReverse_; }
  bool hasBeta() const { return hasBeta_; }
  bool hasReverse() const { return hasReverse_; }
  bool isEngineThrottle() const { return isEngineThrottle_; }

 private:
  void applyThrottle(float value, bool switchBit);

  int functionId_ = 0;
  int arrayIndex_ = -1;
  XPLMDataRef dataref_ = nullptr;
  XPLMDataRef propMode_ = nullptr;  // engine throttles only
  bool double_ = false;              // custom targets: dataref_ is a double
  uint8_t rawMax_ = 128;
  uint8_t rawMin_ = 112;
  uint8_t lastRaw_ = 55;
  bool lastSwitch_ = false;
  float outMin_ = 0.0f;
  float outMax_ = 1.0f;
  bool inverted_ = false;
  float reversePoint_ = 0.0f;
  float betaPoint_ = 0.0f;
  float reverserPower_ = 1.0f;
  float throttleMaxForward_ = 1.0f;
  float throttleMaxReverse_ = 0.0f;
  bool hasBeta_ = false;
  bool hasReverse_ = false;
  bool isEngineThrottle_ = false;
};

}  // namespace xpov
