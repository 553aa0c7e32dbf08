#include "bindings/power.h"

#include <algorithm>

#include "sdk/xplm.h"

namespace xpov {

namespace {

// Per-engine arrays hold 8 elements in X-Plane 11 and 16 in X-Plane 12.
constexpr int kMaxEngines = 16;
constexpr int kFailed = 6;  // failure enum: inoperative

struct PowerDatarefs {
  bool looked = false;
  XPLMDataRef electricalFailure = nullptr;
  XPLMDataRef batteryVolts = nullptr;
  XPLMDataRef batteryOn = nullptr;
  XPLMDataRef avionicsOn = nullptr;
  XPLMDataRef generatorOn = nullptr;
  XPLMDataRef engineType = nullptr;
  XPLMDataRef engineCount = nullptr;
  XPLMDataRef n1 = nullptr;
};

PowerDatarefs gRefs;

const PowerDatarefs& refs() {
  if (!gRefs.looked) {
    gRefs.looked = true;
    gRefs.electricalFailure = XPLMFindDataRef("sim/operation/failures/rel_esys");
    gRefs.batteryVolts = XPLMFindDataRef("sim/flightmodel/engine/ENGN_bat_volt");
    gRefs.batteryOn = XPLMFindDataRef("sim/cockpit/electrical/battery_on");
    gRefs.avionicsOn = XPLMFindDataRef("sim/cockpit/electrical/avionics_on");
    gRefs.generatorOn = XPLMFindDataRef("sim/cockpit/electrical/generator_on");
    gRefs.engineType = XPLMFindDataRef("sim/aircraft/prop/acf_en_type");
    // The plural spelling is what this test has always named, but X-Plane publishes the
    // engine count under the singular one.
    gRefs.engineCount = XPLMFindDataRef("sim/aircraft/engines/acf_num_engines");
    if (gRefs.engineCount == nullptr) {
      gRefs.engineCount = XPLMFindDataRef("sim/aircraft/engine/acf_num_engines");
    }
    gRefs.n1 = XPLMFindDataRef("sim/flightmodel/engine/ENGN_N1_");
  }
  return gRefs;
}

// Reads up to n elements; elements the array does not have read as 0.
void readInts(XPLMDataRef ref, int n, int* out) {
  std::fill(out, out + kMaxEngines, 0);
  if (ref == nullptr) return;
  const int size = std::clamp(XPLMGetDatavi(ref, nullptr, 0, 0), 0, kMaxEngines);
  XPLMGetDatavi(ref, out, 0, std::min(n, size));
}

void readFloats(XPLMDataRef ref, int n, float* out) {
  std::fill(out, out + kMaxEngines, 0.0f);
  if (ref == nullptr) return;
  const int size = std::clamp(XPLMGetDatavf(ref, nullptr, 0, 0), 0, kMaxEngines);
  XPLMGetDatavf(ref, out, 0, std::min(n, size));
}

bool isTurbine(int engineType) {
  // Free and fixed turbines, jets (low and high bypass).
  return engineType == 2 || engineType == 4 || engineType == 5 || engineType == 8;
}

}  // namespace

void forgetPowerDatarefs() { gRefs = PowerDatarefs{}; }

bool isPanelPowered(bool requireAvionics) {
  const PowerDatarefs& r = refs();
  if (requireAvionics && r.avionicsOn != nullptr && XPLMGetDatai(r.avionicsOn) == 0) {
    return false;
  }
  if (r.electricalFailure != nullptr && XPLMGetDatai(r.electricalFailure) == kFailed) {
    return false;
  }

  int engines = r.engineCount != nullptr ? XPLMGetDatai(r.engineCount) : 0;
  engines = std::clamp(engines, 1, kMaxEngines);
  const bool battery = r.batteryOn != nullptr && XPLMGetDatai(r.batteryOn) != 0;

  int generator[kMaxEngines];
  readInts(r.generatorOn, engines, generator);
  float volts[kMaxEngines] = {};
  int type[kMaxEngines] = {};
  float n1[kMaxEngines] = {};
  if (battery) {
    readFloats(r.batteryVolts, engines, volts);
  } else {
    readInts(r.engineType, engines, type);
    readFloats(r.n1, engines, n1);
  }

  double sum = 0.0;
  for (int i = 0; i < engines; ++i) {
    if (battery) {
      sum += volts[i];
    } else if (generator[i] != 0 && isTurbine(type[i])) {
      sum += n1[i] * 0.06666667;  // one fifteenth of the N1 percentage
    }
  }
  return sum > 0.1;
}

}  // namespace xpov
