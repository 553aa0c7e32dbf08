// One OV-TL6 report with six bound levers, as the reader thread delivers it (decode and
// queue) and the next frame handles it (all six levers applied), against the simulated
// X-Plane's datarefs.
//
// Besides time, each benchmark reports per report: host reads and writes the plugin made,
// and heap allocations, split into the plugin's and the host's (which journals what the
// plugin writes). The bound: at most two writes and one read per lever that moves, none
// for levers at rest.
#include <dlfcn.h>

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
#include "settings/store.h"
#include "xpsim/sim.h"

// ---- Counting ---------------------------------------------------------------------

namespace {
std::atomic<long> gHostReads{0};
std::atomic<long> gHostWrites{0};
std::atomic<long> gPluginAllocs{0};
std::atomic<long> gHostAllocs{0};
thread_local int tInHost = 0;

struct InHost {
  InHost() { ++tInHost; }
  ~InHost() { --tInHost; }
};

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// The replaced operators pair malloc with free; GCC cannot see that once they inline.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  (tInHost ? gHostAllocs : gPluginAllocs).fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The SDK calls a lever can make, counted on their way to the host.
#define XPOV_FORWARD(counter, ret, name, params, args)                 \
  extern "C" ret name params {                                         \
    static auto real = Next<ret(*) params>(#name);                     \
    counter.fetch_add(1, std::memory_order_relaxed);                   \
    InHost scope;                                                      \
    return real args;                                                  \
  }
XPOV_FORWARD(gHostReads, int, XPLMGetDatai, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, float, XPLMGetDataf, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, int, XPLMGetDatavi, (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostReads, int, XPLMGetDatavf, (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostReads, XPLMDataRef, XPLMFindDataRef, (const char* p), (p))
XPOV_FORWARD(gHostWrites, void, XPLMSetDatai, (XPLMDataRef r, int v), (r, v))
XPOV_FORWARD(gHostWrites, void, XPLMSetDataf, (XPLMDataRef r, float v), (r, v))
XPOV_FORWARD(gHostWrites, void, XPLMSetDatavi, (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostWrites, void, XPLMSetDatavf, (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
#undef XPOV_FORWARD

namespace {

using namespace xpov;

// Flaps, two throttles with beta and reverse zones, a mixture, a propeller, the speed brake.
void SetUpQuadrant() {
  UnregisterAutopilotDatarefs();
  xpsim::Reset();
  forgetPowerDatarefs();
  OVDev_CloseAll();
  for (int m = kFirstControllerModel; m <= kLastControllerModel; ++m) ResizeControllers(m, 0);
  xpsim::SetValue("sim/aircraft/overflow/acf_has_beta", 1);
  xpsim::SetValue("sim/aircraft/prop/acf_revthrust_eq", 1);
  xpsim::SetValue("sim/aircraft/engine/acf_throtmax_REV", 0.6);
  std::ofstream(SettingsFilePath("XPOV.ini"))
      << "[OVTL6_1]\nFunctionA=FLAPS\nFunctionB=ENG_1_THROTTLE\nFunctionC=ENG_2_THROTTLE\n"
         "FunctionD=ENG_1_MIXTURE\nFunctionE=ENG_1_PROP_PITCH\nFunctionF=SPEED_BRAKE\n"
         "THROTTLE_REVERSE=0.1\nTHROTTLE_BETA=0.3\n";
  ResizeControllers(kModelTL6, 1);
  LoadAllUnits();
  while (DrainControlEvents() > 0) {
  }
}

void Deliver(uint8_t position, uint8_t switches) {
  const OVDev_TL6Input record{{position, position, position, position, position, position},
                              switches};
  ModuleInputCallback(kModelTL6, 0, &record);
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
