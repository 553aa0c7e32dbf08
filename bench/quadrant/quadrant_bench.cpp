// One OV-TL6 report with six bound levers, as the reader thread delivers it (decode and
// queue) and the next frame handles it (all six levers applied), against the simulated
// X-Plane's datarefs.
//
// Besides time, each benchmark reports per report: host reads and writes the plugin made,
// and heap allocations, split into the plugin's and the host's (which journals what the
// plugin writes). The bound: at most two writes and one read per lever that moves, none
// for levers at rest.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include <benchmark/benchmark.h>

#include "bindings/autopilot_datarefs.h"
#include "bindings/power.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "sdk/xplm.h"
#include "sdk_counting.h"
#include "settings/store.h"
#include "xpsim/sim.h"


namespace {

using namespace xpov;
using namespace xpov::bench;

// Flaps, two throttles with beta and reverse zones, a mixture, a propeller, the speed brake.
void SetUpQuadrant() {
  unregisterAutopilotDatarefs();
  xpsim::Reset();
  forgetPowerDatarefs();
  OVDev_CloseAll();
  ClearControllers();
  xpsim::SetValue("sim/aircraft/overflow/acf_has_beta", 1);
  xpsim::SetValue("sim/aircraft/prop/acf_revthrust_eq", 1);
  xpsim::SetValue("sim/aircraft/engine/acf_throtmax_REV", 0.6);
  std::ofstream(SettingsFilePath("XPOV.ini"))
      << "[OVTL6_1]\nFunctionA=FLAPS\nFunctionB=ENG_1_THROTTLE\nFunctionC=ENG_2_THROTTLE\n"
         "FunctionD=ENG_1_MIXTURE\nFunctionE=ENG_1_PROP_PITCH\nFunctionF=SPEED_BRAKE\n"
         "THROTTLE_REVERSE=0.1\nTHROTTLE_BETA=0.3\n";
  ResizeControllers(OVDEV_MODEL_TL6, 1);
  LoadAllUnits();
  while (DrainControlEvents() > 0) {
  }
}

void Deliver(uint8_t position, uint8_t switches) {
  const OVDev_TL6Input record{{position, position, position, position, position, position},
                              switches};
  ModuleInputCallback(OVDEV_MODEL_TL6, 0, &record);
  DrainControlEvents();
}

// Arg 0: the same report again (every lever at rest). Arg 1: all six levers move within
// the forward range. Arg 2: all six move, the throttles between forward and reverse.
void BM_QuadrantReport(benchmark::State& state) {
  SetUpQuadrant();
  Deliver(0, 0);  // the travel: both stops
  Deliver(255, 0);
  const uint8_t a = 60;
  const uint8_t b = state.range(0) == 2 ? 250 : 100;
  Deliver(a, 0);
  const long r0 = gHostReads, w0 = gHostWrites, p0 = gPluginAllocs, h0 = gHostAllocs;
  bool flip = false;
  for (auto _ : state) {
    if (state.range(0) != 0) flip = !flip;
    Deliver(flip ? b : a, 0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["host_reads/report"] = (gHostReads - r0) / n;
  state.counters["host_writes/report"] = (gHostWrites - w0) / n;
  state.counters["plugin_allocs/report"] = (gPluginAllocs - p0) / n;
  state.counters["host_allocs/report"] = (gHostAllocs - h0) / n;
}
BENCHMARK(BM_QuadrantReport)->Arg(0)->Arg(1)->Arg(2)->ArgName("moving");

}  // namespace

BENCHMARK_MAIN();
