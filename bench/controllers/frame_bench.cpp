// The every-frame path: an idle frame, and a frame that drains one event and then
// refreshes a full rig (every OV-B8, OV-S8, OV-KB12, OV-R1, OV-R8, OV-RDU and OV-APC slot
// filled and bound) against the simulated X-Plane's datarefs.
//
// Besides time, each benchmark reports per frame: host SDK calls the plugin made, and
// heap allocations, split into the plugin's and the host's (sdk_counting.h).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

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
#include "settings/store.h"
#include "xpsim/sim.h"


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
  UnregisterAutopilotDatarefs();
  xpsim::Reset();
  forgetPowerDatarefs();
  RegisterAutopilotDatarefs();
  Shell() = ShellState{};
  SetDebugLevel(0);
  SetLogSink(XPLMDebugString);
  SetStatusSink(SetStatusText);
  OVDev_CloseAll();
  for (int m = kFirstControllerModel; m <= kLastControllerModel; ++m) ResizeControllers(m, 0);
  if (full) {
    WriteRig();
    ResizeControllers(kModelB8, kUnits);
    ResizeControllers(kModelS8, kUnits);
    ResizeControllers(kModelKB12, kUnits);
    ResizeControllers(kModelR1, kRadioUnits);
    ResizeControllers(kModelR8, kRadioUnits);
    ResizeControllers(kModelRDU, kRadioUnits);
    ResizeControllers(kModelAPC, kApcUnits);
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

void BM_IdleFrame(benchmark::State& state) {
  SetUpRig(state.range(0) != 0);
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  for (auto _ : state) benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1)->ArgName("full_rig");

// One press (or release) of a strobe button on the first OV-B8, as the reader thread
// delivers it, then the frame that handles it and refreshes all 96 panels.
void BM_FrameWithEvent(benchmark::State& state) {
  SetUpRig(true);
  uint8_t buttons = 0;
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  for (auto _ : state) {
    buttons ^= 0x01;
    const OVDev_B8Input record{buttons};
    ModuleInputCallback(kModelB8, 0, &record);
    benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  }
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
}
BENCHMARK(BM_FrameWithEvent);

// A knob step on an OV-R1 (COM1, fine digits, one way then back), then the frame
// that tunes the frequency and refreshes the rig: every radio on COM1 shows the new value.
void BM_FrameWithTune(benchmark::State& state) {
  SetUpRig(true);
  int16_t step = 1;
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  for (auto _ : state) {
    step = static_cast<int16_t>(-step);
    const OVDev_R1Input record{0, step};
    ModuleInputCallback(kModelR1, 3, &record);  // the fourth OV-R1 shows COM1
    benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  }
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
}
BENCHMARK(BM_FrameWithTune);

// The half-second refresh of the same rig, with no event.
void BM_RefreshFullRig(benchmark::State& state) {
  SetUpRig(true);
  const long c0 = HostCalls(), p0 = gPluginAllocs, h0 = gHostAllocs;
  for (auto _ : state) RefreshAllControllers();
  Report(state, HostCalls() - c0, gPluginAllocs - p0, gHostAllocs - h0);
}
BENCHMARK(BM_RefreshFullRig);

}  // namespace

BENCHMARK_MAIN();
