#include "bindings/power.h"

#include <algorithm>

#include "bindings/sources.h"
#include "sdk/xplm.h"

namespace xpov {

namespace {

// Per-engine arrays hold 8 elements in X-Plane 11 and 16 in X-Plane 12.
constexpr int kMaxEngines = 16;
constexpr int kFailed = 6;  // failure enum: inoperative

// Arrays are linked whole (as far as kMaxEngines), so both uses of the test and every
// pass share one read of each.
struct PowerDatarefs {
  bool looked = false;
  SourceLink electricalFailure;
  SourceLink batteryVolts;
  SourceLink batteryOn;
  SourceLink avionicsOn;
  SourceLink generatorOn;
  SourceLink engineType;
  SourceLink engineCount;
  SourceLink n1;
};

PowerDatarefs gRefs;

SourceLink scalarLink(XPLMDataRef ref, DatarefValueType type) {
  SourceLink link;
  link.bind(ref, type, 0, 1);
  return link;
}

// A null buffer asks for the array's size; an empty array links nothing.
SourceLink arrayLink(const char* path, DatarefValueType type) {
  SourceLink link;
  XPLMDataRef ref = XPLMFindDataRef(path);
  if (ref == nullptr) return link;
  const int size = std::clamp(type == DatarefValueType::IntArray
                                  ? XPLMGetDatavi(ref, nullptr, 0, 0)
                                  : XPLMGetDatavf(ref, nullptr, 0, 0),
                              0, kMaxEngines);
  if (size > 0) link.bind(ref, type, 0, size);
  return link;
}

const PowerDatarefs& refs() {
  if (!gRefs.looked) {
    gRefs.looked = true;
    constexpr DatarefValueType kInt = DatarefValueType::Int;
    gRefs.electricalFailure =
        scalarLink(XPLMFindDataRef("sim/operation/failures/rel_esys"), kInt);
    gRefs.batteryVolts =
        arrayLink("sim/flightmodel/engine/ENGN_bat_volt", DatarefValueType::FloatArray);
    gRefs.batteryOn = scalarLink(XPLMFindDataRef("sim/cockpit/electrical/battery_on"), kInt);
    gRefs.avionicsOn = scalarLink(XPLMFindDataRef("sim/cockpit/electrical/avionics_on"), kInt);
    gRefs.generatorOn =
        arrayLink("sim/cockpit/electrical/generator_on", DatarefValueType::IntArray);
    gRefs.engineType = arrayLink("sim/aircraft/prop/acf_en_type", DatarefValueType::IntArray);
    // The plural spelling is what this test has always named, but X-Plane publishes the
    // engine count under the singular one.
    XPLMDataRef count = XPLMFindDataRef("sim/aircraft/engines/acf_num_engines");
    if (count == nullptr) count = XPLMFindDataRef("sim/aircraft/engine/acf_num_engines");
    gRefs.engineCount = scalarLink(count, kInt);
    gRefs.n1 = arrayLink("sim/flightmodel/engine/ENGN_N1_", DatarefValueType::FloatArray);
  }
  return gRefs;
}

// Element i of the linked array; 0 beyond what it has.
int intAt(const int* values, const SourceLink& link, int i) {
  return values != nullptr && i < link.count() ? values[i] : 0;
}
float floatAt(const float* values, const SourceLink& link, int i) {
  return values != nullptr && i < link.count() ? values[i] : 0.0f;
}

bool isTurbine(int engineType) {
  // Free and fixed turbines, jets (low and high bypass).
  return engineType == 2 || engineType == 4 || engineType == 5 || engineType == 8;
}

bool testPower(bool requireAvionics) {
  const PowerDatarefs& r = refs();
  if (requireAvionics && r.avionicsOn.dataref() != nullptr && r.avionicsOn.read() == 0) {
    return false;
  }
  if (r.electricalFailure.dataref() != nullptr && r.electricalFailure.read() == kFailed) {
    return false;
  }

  int engines = r.engineCount.dataref() != nullptr ? static_cast<int>(r.engineCount.read()) : 0;
  engines = std::clamp(engines, 1, kMaxEngines);
  const bool battery = r.batteryOn.dataref() != nullptr && r.batteryOn.read() != 0;

  // Each pointer holds until the next read of a source: read them in the order used.
  double sum = 0.0;
  if (battery) {
    const float* volts = r.batteryVolts.readFloats();
    for (int i = 0; i < engines; ++i) sum += floatAt(volts, r.batteryVolts, i);
    return sum > 0.1;
  }
  int generator[kMaxEngines];
  int type[kMaxEngines];
  const int* g = r.generatorOn.readInts();
  for (int i = 0; i < engines; ++i) generator[i] = intAt(g, r.generatorOn, i);
  const int* t = r.engineType.readInts();
  for (int i = 0; i < engines; ++i) type[i] = intAt(t, r.engineType, i);
  const float* n1 = r.n1.readFloats();
  for (int i = 0; i < engines; ++i) {
    if (generator[i] != 0 && isTurbine(type[i]))
      sum += floatAt(n1, r.n1, i) * 0.06666667;  // one fifteenth of the N1 percentage
  }
  return sum > 0.1;
}

}  // namespace

void forgetPowerDatarefs() {
  gRefs = PowerDatarefs{};
  power_detail::gPowerMemo = power_detail::PowerMemo{};
  forgetSources();
}

namespace power_detail {

PowerMemo gPowerMemo;

bool isPanelPoweredSlow(bool requireAvionics) {
  const uint32_t pass = currentSourcePass();
  if (pass == 0) return testPower(requireAvionics);
  if (gPowerMemo.pass != pass) gPowerMemo = PowerMemo{pass, {-1, -1}};
  int& known = gPowerMemo.known[requireAvionics ? 1 : 0];
  if (known < 0) known = testPower(requireAvionics) ? 1 : 0;
  return known == 1;
}

}  // namespace power_detail

}  // namespace xpov
