// The every-frame path: an idle frame, and a frame that drains one event and then
// refreshes a full rig (every OV-B8, OV-S8, OV-KB12, OV-R1, OV-R8, OV-RDU and OV-APC slot
// filled and bound) against the simulated X-Plane's datarefs.
//
// Beside the refresh, its floor: the SDK calls of one refresh pass are written down and
// the distinct reads among them (each source once: what no refresh can do without) are
// replayed alone; so are all the calls, which is what the host costs the refresh.
//
// Besides time, each benchmark reports per frame: host SDK calls the plugin made, the
// distinct sources among its reads (counted from the calls, whatever the plugin does),
// and heap allocations, split into the plugin's and the host's (sdk_counting.h). The
// refresh and the event frames also report their time as a ratio to the floor
// (x_floor), to replaying all their calls (x_replay) and, for event frames, to the
// refresh (x_refresh). Ratios use times each benchmark takes of its own last run in
// this process (benchmarks run in the order registered: floor, replay, refresh, frames);
// one whose partner was filtered out measures the partner itself first.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bindings/autopilot_datarefs.h"
#include "bindings/power.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "plugin/frame_loop.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "sdk_counting.h"
#include "sdk_replay.h"
#include "settings/store.h"
#include "xpsim/sim.h"
#include "plugin_state.h"


namespace {

using namespace xpov;
using namespace xpov::bench;

constexpr int kUnits = 32;       // slots per model of the three panels
constexpr int kRadioUnits = 16;  // of each radio
constexpr int kApcUnits = 4;

// Every key of every unit bound to a function with a dataref (LEDs read back from the
// simulator) or a display value (knobs).
void WriteRig() {
  static const char* kButtons[8] = {"STROBE_LTS",  "NAV_LTS",     "BEACON_LTS", "TAXI_LTS",
                                    "LANDING_LTS", "PITOT_HEAT",  "DE_ICE",     "AP_HDG_HOLD"};
  static const char* kKnobs[4] = {"ALTIMETER", "XPDR", "COM1_STANDBY", "AP_HEADING_ADJ"};
  std::ofstream ini(SettingsFilePath("XPOV.ini"));
  for (const char* token : {"OVB8", "OVS8", "OVKB12"}) {
    for (int u = 1; u <= kUnits; ++u) {
      ini << "[" << token << "_" << u << "]\n";
      for (int k = 0; k < 8; ++k) ini << "Function" << k + 1 << "=" << kButtons[k] << "\n";
      if (std::string(token) == "OVKB12")
        for (int k = 0; k < 4; ++k) ini << "Function" << char('A' + k) << "=" << kKnobs[k] << "\n";
    }
  }
  // Radios on every kind of display function: single values, the two groups, duals.
  static const char* kRadio[4] = {"COM1_ACTIVE", "NAV1_STANDBY", "FUNC_INST", "XPDR"};
  static const char* kDual[4] = {"COM1_DUAL", "NAV2_DUAL", "ADF1_DUAL", "COM2_DUAL"};
  for (int u = 1; u <= kRadioUnits; ++u) {
    ini << "[OVR1_" << u << "]\nFunction=" << kRadio[u % 4] << "\n";
    ini << "[OVR8_" << u << "]\n";
    for (int m = 0; m < 8; ++m) ini << "Function" << m + 1 << "=" << kRadio[(u + m) % 4] << "\n";
    ini << "[OVRDU_" << u << "]\nFunctionM=" << kDual[u % 4]
        << "\nFunctionL=COM1_COM2_TOGGLE\nFunctionR=NAV1_NAV2_TOGGLE\n";
  }
  // The autopilot panels take their standard layout from an empty section.
}

void SetUpRig(bool full) {
  unregisterAutopilotDatarefs();
  xpsim::Reset();
  OVDev_CloseAll();
  testing::ResetPluginState();
  registerAutopilotDatarefs();
  if (full) {
    WriteRig();
    ResizeControllers(OVDEV_MODEL_B8, kUnits);
    ResizeControllers(OVDEV_MODEL_S8, kUnits);
    ResizeControllers(OVDEV_MODEL_KB12, kUnits);
    ResizeControllers(OVDEV_MODEL_R1, kRadioUnits);
    ResizeControllers(OVDEV_MODEL_R8, kRadioUnits);
    ResizeControllers(OVDEV_MODEL_RDU, kRadioUnits);
    ResizeControllers(OVDEV_MODEL_APC, kApcUnits);
    LoadAllUnits();
    RefreshAllControllers();
  }
  while (DrainControlEvents() > 0) {
  }
}

void Report(benchmark::State& state, long calls, long pluginAllocs, long hostAllocs) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["host_calls/frame"] = calls / frames;
  state.counters["plugin_allocs/frame"] = pluginAllocs / frames;
  state.counters["host_allocs/frame"] = hostAllocs / frames;
}

// ---- Times for the ratios --------------------------------------------------------------

using Clock = std::chrono::steady_clock;
std::map<std::string, double>& LastNs() {
  static std::map<std::string, double> times;
  return times;
}

// Times the benchmark loop itself: per iteration, kept under name for later ratios.
class LoopTimer {
 public:
  LoopTimer(benchmark::State& state, std::string name) : state_(state), name_(std::move(name)) {}
  void Start() { start_ = Clock::now(); }
  double Stop() {
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start_).count() /
                      static_cast<double>(state_.iterations());
    LastNs()[name_] = ns;
    return ns;
  }

 private:
  benchmark::State& state_;
  std::string name_;
  Clock::time_point start_;
};

// A partner's time from this run, or measured here when it was filtered out: the same
// loop, long enough to be steady.
template <typename Body>
double PartnerNs(const std::string& name, Body&& body) {
  auto it = LastNs().find(name);
  if (it != LastNs().end()) return it->second;
  for (int i = 0; i < 100; ++i) body();  // warm
  long n = 0;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  while (elapsed < 2e8) {  // 0.2 s
    for (int i = 0; i < 100; ++i) body();
    n += 100;
    elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  }
  return elapsed / static_cast<double>(n);
}

// The floor and the replay of one refresh pass of the rig now set up.
struct PassFloor {
  Replay distinct, all;
  size_t sources = 0;
  bool ok = false;
};
PassFloor RecordRefreshPass() {
  PassFloor f;
  const std::vector<SdkCall> calls = Record([] { RefreshAllControllers(); });
  f.sources = DistinctReads(calls).size();
  f.ok = f.distinct.Load(PluginCalls(calls, true)) && f.all.Load(PluginCalls(calls, false));
  return f;
}

double FloorNs(PassFloor& f) {
  return PartnerNs("floor", [&] { benchmark::DoNotOptimize(f.distinct.Run()); });
}
double ReplayNs(PassFloor& f) {
  return PartnerNs("replay", [&] { benchmark::DoNotOptimize(f.all.Run()); });
}
double RefreshNs() { return PartnerNs("refresh", [] { RefreshAllControllers(); }); }

// The distinct reads of one refresh pass, replayed alone: what no refresh can go below.
void BM_DistinctReadsFloor(benchmark::State& state) {
  SetUpRig(true);
  PassFloor f = RecordRefreshPass();
  if (!f.ok) return state.SkipWithError("a refresh pass made a call that is no read");
  LoopTimer timer(state, "floor");
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  timer.Start();
  for (auto _ : state) benchmark::DoNotOptimize(f.distinct.Run());
  timer.Stop();
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
  state.counters["replayed/pass"] = static_cast<double>(f.distinct.Calls());
  state.counters["distinct/pass"] = static_cast<double>(f.sources);
}
BENCHMARK(BM_DistinctReadsFloor);

// Every call of one refresh pass replayed, without the plugin's work between them.
void BM_RefreshCallsReplay(benchmark::State& state) {
  SetUpRig(true);
  PassFloor f = RecordRefreshPass();
  if (!f.ok) return state.SkipWithError("a refresh pass made a call that is no read");
  LoopTimer timer(state, "replay");
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  timer.Start();
  for (auto _ : state) benchmark::DoNotOptimize(f.all.Run());
  const double ns = timer.Stop();
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
  state.counters["replayed/pass"] = static_cast<double>(f.all.Calls());
  state.counters["x_floor"] = ns / FloorNs(f);
}
BENCHMARK(BM_RefreshCallsReplay);

// The half-second refresh of the same rig, with no event.
void BM_RefreshFullRig(benchmark::State& state) {
  SetUpRig(true);
  PassFloor f = RecordRefreshPass();
  if (!f.ok) return state.SkipWithError("a refresh pass made a call that is no read");
  LoopTimer timer(state, "refresh");
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  timer.Start();
  for (auto _ : state) RefreshAllControllers();
  const double ns = timer.Stop();
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
  state.counters["distinct/frame"] = static_cast<double>(f.sources);
  state.counters["x_floor"] = ns / FloorNs(f);
  state.counters["x_replay"] = ns / ReplayNs(f);
}
BENCHMARK(BM_RefreshFullRig);

// Distinct sources per frame of an event frame, from two recorded frames (press, release).
template <typename Frame>
double EventFrameSources(Frame&& frame) {
  double sum = 0;
  for (int i = 0; i < 2; ++i) sum += static_cast<double>(DistinctReads(Record(frame)).size());
  return sum / 2;
}

void ReportEventFrame(benchmark::State& state, double ns, double sources) {
  PassFloor f = RecordRefreshPass();
  state.counters["distinct/frame"] = sources;
  if (f.ok) state.counters["x_floor"] = ns / FloorNs(f);
  state.counters["x_refresh"] = ns / RefreshNs();
}

void BM_IdleFrame(benchmark::State& state) {
  SetUpRig(state.range(0) != 0);
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  for (auto _ : state) benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1)->ArgName("full_rig");

// Times frames made by frame (an event, then the frame that handles it), with the
// per-frame counters and the ratios to the floor and to a plain refresh.
template <typename Frame>
void RunEventFrames(benchmark::State& state, const char* name, Frame& frame) {
  const double sources = EventFrameSources(frame);
  LoopTimer timer(state, name);
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  timer.Start();
  for (auto _ : state) frame();
  const double ns = timer.Stop();
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
  ReportEventFrame(state, ns, sources);
}

// One press (or release) of a strobe button on the first OV-B8, as the reader thread
// delivers it, then the frame that handles it and refreshes all 96 panels.
void BM_FrameWithEvent(benchmark::State& state) {
  SetUpRig(true);
  uint8_t buttons = 0;
  auto frame = [&] {
    buttons ^= 0x01;
    const OVDev_B8Input record{buttons};
    ModuleInputCallback(OVDEV_MODEL_B8, 0, &record);
    benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  };
  RunEventFrames(state, "event", frame);
}
BENCHMARK(BM_FrameWithEvent);

// A knob step on an OV-R1 (COM1, fine digits, one way then back), then the frame
// that tunes the frequency and refreshes the rig: every radio on COM1 shows the new value.
void BM_FrameWithTune(benchmark::State& state) {
  SetUpRig(true);
  int16_t step = 1;
  auto frame = [&] {
    step = static_cast<int16_t>(-step);
    const OVDev_R1Input record{0, step};
    ModuleInputCallback(OVDEV_MODEL_R1, 3, &record);  // the fourth OV-R1 shows COM1
    benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  };
  RunEventFrames(state, "tune", frame);
}
BENCHMARK(BM_FrameWithTune);

}  // namespace

BENCHMARK_MAIN();
