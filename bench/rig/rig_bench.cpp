// A cockpit of modules on the simulated host's virtual HID bus: every model the plugin
// drives (and the two it only reads), up to N units each, every unit with assignments of
// its own (different functions per key, array datarefs in whole and in single elements),
// real device drivers with their reader and writer threads. Each benchmark times one kind
// of frame on the main thread:
//   steady  a refresh pass in which nothing changed;
//   leds    a refresh pass after every LED's dataref flipped;
//   values  a refresh pass after every shown value's dataref changed;
//   event   a strobe button press (or release) delivered by the reader thread, then the
//           frame that handles it and refreshes every unit;
//   tune    a knob step on an OV-R1 showing COM1, then the frame that tunes and refreshes.
// Only the frame is timed (manual time): the changes before it, and the wait until every
// writer has sent what the frame queued, are not.
//
// Counters per frame: main-thread system calls (all, futex wakes, writes; counted on a
// separate run of the same frames through a seccomp supervisor, never the timed one),
// output reports the modules received, SDK calls and reads, the distinct datarefs read,
// heap allocations of the plugin on the main thread, ns per unit; steady frames also their
// ratio to the floor (x_floor: the pass's distinct reads replayed alone); the threads, and
// the process's resident and virtual memory (MiB). The argument is
// the units per model (cut to each model's slots); the rig stays plugged between the
// benchmarks of one size.
//
// Each benchmark runs 300 frames, or XPOV_RIG_FRAMES (for callgrind:
// valgrind --tool=callgrind --toggle-collect='xpov::RefreshAllControllers()' ...);
// XPOV_RIG_NO_SYSCALLS=1 skips the counted run (Windows has none, nor a thread count).
// XPOV_RIG_CUSTOM=1 gives every other unit custom targets (commands and datarefs named in
// the settings) on some of its keys, on datarefs the catalogue units read too.
#if defined(__linux__)
#include <dirent.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bindings/autopilot_datarefs.h"
#include "bindings/display_value.h"
#include "bindings/power.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "device/registry.h"
#include "plugin/frame_loop.h"
#include "plugin/shell.h"
#include "sdk_counting.h"
#include "sdk_replay.h"
#include "settings/store.h"
#if defined(__linux__)
#include "syscall_counter.h"
#endif
#include "xpsim/sim.h"
#include "xpsim/vbus.h"
#include "plugin_state.h"

namespace {

using namespace xpov;
using namespace xpov::bench;
using Clock = std::chrono::steady_clock;

struct RigModel {
  int code;
  const char* bus;    // model name on the virtual bus
  const char* token;  // settings section
  int slots;
};
constexpr RigModel kRigModels[] = {
    {OVDEV_MODEL_B8, "OV-B8", "OVB8", OVDEV_SLOTS_B8},       {OVDEV_MODEL_S8, "OV-S8", "OVS8", OVDEV_SLOTS_S8},
    {OVDEV_MODEL_KB12, "OV-KB12", "OVKB12", OVDEV_SLOTS_KB12}, {OVDEV_MODEL_R1, "OV-R1", "OVR1", OVDEV_SLOTS_R1},
    {OVDEV_MODEL_R8, "OV-R8", "OVR8", OVDEV_SLOTS_R8},       {OVDEV_MODEL_RDU, "OV-RDU", "OVRDU", OVDEV_SLOTS_RDU},
    {OVDEV_MODEL_APC, "OV-APC", "OVAPC", OVDEV_SLOTS_APC},   {OVDEV_MODEL_GTW, "OV-GTW", "OVGTW", OVDEV_SLOTS_GTW},
    {OVDEV_MODEL_TL6, "OV-TL6", "OVTL6", OVDEV_SLOTS_TL6},   {0, "OV-TRX", "OVTRX", OVDEV_SLOTS_TRX},
    {0, "OV-U100", "OVU100", OVDEV_SLOTS_U100},
};

// Switch functions whose LED reads a dataref that Flip sets to 0 or 1 (the autopilot
// modes through the published datarefs). Slices of the engine arrays whole and alone.
const char* const kSwitches[] = {
    "STROBE_LTS", "NAV_LTS", "ENG_ALL_FUEL_PUMP", "BEACON_LTS", "ENG_2_FUEL_PUMP", "TAXI_LTS",
    "AP_HDG_HOLD", "ENG_1_FUEL_RUN_CUTOFF", "LANDING_LTS", "ENG_ALL_FUEL_RUN_CUTOFF",
    "PITOT_HEAT", "ENG_5_FUEL_RUN_CUTOFF", "DE_ICE", "ENG_1_FUEL_PUMP", "AP_ALT_HOLD",
    "ENG_ALL_IGNITER", "HUD_POWER", "ENG_3_IGNITER", "AP_VS_HOLD", "ENG_8_FUEL_PUMP",
    "DUMP_FUEL", "ENG_2_FUEL_RUN_CUTOFF", "PROP_SYNC", "ENG_ALL_GENERATOR", "AP_YAW_DAMPER",
    "ENG_4_GENERATOR", "ENG_8_FUEL_RUN_CUTOFF",
};
// What those functions read: every element goes to the flipped value.
const char* const kFlipped[] = {
    "sim/cockpit/electrical/strobe_lights_on", "sim/cockpit/electrical/nav_lights_on",
    "sim/cockpit/electrical/beacon_lights_on", "sim/cockpit/electrical/taxi_light_on",
    "sim/cockpit/electrical/landing_lights_on", "sim/cockpit/switches/pitot_heat_on",
    "sim/cockpit/switches/anti_ice_on", "sim/cockpit/electrical/HUD_on",
    "sim/cockpit/switches/dumping_fuel", "sim/cockpit/switches/prop_sync_on",
    "sim/cockpit/switches/yaw_damper_on", "sim/cockpit/engine/fuel_pump_on",
    "sim/flightmodel/engine/ENGN_mixt", "sim/cockpit/engine/igniters_on",
    "sim/cockpit/electrical/generator_on", "sim/aircraft/parts/acf_gear_deploy",
};
constexpr const char* kAutopilotState = "sim/cockpit/autopilot/autopilot_state";
constexpr int kAllModes = 1 | 2 | 4 | 8 | 16 | 32 | 768 | 3072;

const char* const kKnobs[] = {"ALTIMETER",       "XPDR",          "COM1_STANDBY",
                              "AP_HEADING_ADJ",  "NAV2_ACTIVE",   "COCKPIT_LTS",
                              "DECISION_HEIGHT", "AP_ALTITUDE_ADJ", "EFIS_ND_RANGE_SEL"};
const char* const kRadio[] = {"COM1_ACTIVE", "NAV1_STANDBY", "FUNC_INST",     "XPDR",
                              "COM2_STANDBY", "ADF1_ACTIVE", "DME_ACTIVE",    "FUNC_AP",
                              "NAV2_ACTIVE",  "OBS1",        "AP_SPEED_ADJ"};
const char* const kDual[] = {"COM1_DUAL", "NAV2_DUAL", "ADF1_DUAL", "COM2_DUAL", "NAV1_DUAL"};

template <size_t N>
const char* Pick(const char* const (&list)[N], int i) {
  return list[static_cast<size_t>(i) % N];
}

int UnitsOf(const RigModel& m, int perModel) { return std::min(perModel, m.slots); }

// Custom targets for a key of odd units, by settings token; the first units keep the
// catalogue (the strobe and tune frames use them).
struct CustomKey {
  const char* token;
  const char* key;
  const char* value;
};
constexpr CustomKey kCustomKeys[] = {
    {"OVB8", "Function8", "dref:sim/cockpit/electrical/strobe_lights_on lit>=1"},
    {"OVB8", "Function7", "cmd:sim/autopilot/level_change led=sim/cockpit/engine/fuel_pump_on[2]"},
    {"OVS8", "Function8", "dref:sim/cockpit/engine/fuel_pump_on[3] on=1 off=0"},
    {"OVKB12", "FunctionA", "dref:sim/cockpit/autopilot/heading_mag step=1 min=0 max=359 wrap"},
    {"OVKB12", "Function1", "dref:sim/cockpit/electrical/nav_lights_on led=sim/cockpit/electrical/beacon_lights_on"},
    {"OVAPC", "FunctionB", "dref:sim/cockpit/autopilot/heading_mag format=three_digits step=1"},
    {"OVAPC", "FunctionD", "dref:sim/cockpit/misc/barometer_setting scale=100 decimals=0"},
    {"OVR1", "Function", "dref:sim/cockpit/radios/com1_freq_hz format=frequency step=5"},
    {"OVR8", "Function2", "dref:sim/cockpit/radios/nav1_freq_hz format=frequency"},
    {"OVRDU", "FunctionM", "dref:sim/cockpit/misc/barometer_setting format=pressure step=0.01"},
    {"OVGTW", "FunctionW", "dref:sim/flightmodel/controls/elv_trim step=0.01 min=-1 max=1"},
    {"OVTL6", "FunctionA", "dref:sim/flightmodel/engine/ENGN_mixt[0]"},
};

void WriteRig(int perModel) {
  std::ofstream ini(SettingsFilePath("XPOV.ini"));
  const bool custom = std::getenv("XPOV_RIG_CUSTOM") != nullptr;
  for (const RigModel& m : kRigModels) {
    const std::string token = m.token;
    for (int u = 0; u < UnitsOf(m, perModel); ++u) {
      ini << "[" << token << "_" << u + 1 << "]\n";
      // Before the catalogue keys: the first setting of a key counts.
      if (custom && u % 2 == 1)
        for (const CustomKey& c : kCustomKeys)
          if (token == c.token) ini << c.key << "=" << c.value << "\n";
      if (token == "OVB8" || token == "OVS8" || token == "OVKB12") {
        // The first OV-B8's first button is the strobe the event frames press.
        for (int k = 0; k < 8; ++k)
          ini << "Function" << k + 1 << "=" << Pick(kSwitches, u * 5 + k * 3 + m.code) << "\n";
        if (token == "OVKB12")
          for (int k = 0; k < 4; ++k)
            ini << "Function" << char('A' + k) << "=" << Pick(kKnobs, u + k * 2) << "\n";
      } else if (token == "OVR1") {
        ini << "Function=" << Pick(kRadio, u) << "\n";  // the first shows COM1: tune frames
      } else if (token == "OVR8") {
        for (int k = 0; k < 8; ++k) ini << "Function" << k + 1 << "=" << Pick(kRadio, u + k) << "\n";
      } else if (token == "OVRDU") {
        ini << "FunctionM=" << Pick(kDual, u)
            << "\nFunctionL=COM1_COM2_TOGGLE\nFunctionR=NAV1_NAV2_TOGGLE\n";
      }
      // OV-APC, OV-GTW and OV-TL6 take their standard layouts.
    }
  }
}

// ---- The rig ---------------------------------------------------------------------------

struct Rig {
  int perModel = 0;
  int units = 0;
  std::vector<std::string> names;
  std::string strobeUnit, tuneUnit;
};
Rig gRig;

void ForEachDriver(void (*f)(device::UnitDriver&, void*), void* arg) {
  device::Layer& layer = device::TheLayer();
  for (auto& row : layer.tables)
    for (auto& slot : row)
      if (device::UnitDriver* d = slot.load()) f(*d, arg);
}

bool WritersIdle() {
  bool idle = true;
  ForEachDriver([](device::UnitDriver& d, void* idle) {
    if (d.queueLength() != 0) *static_cast<bool*>(idle) = false;
  }, &idle);
  return idle;
}

// Until every writer has taken what was queued for it (at most two seconds).
void WaitWritersIdle() {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
  while (!WritersIdle() && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

[[maybe_unused]] long ReportsReceived() {
  long n = 0;
  for (const std::string& unit : gRig.names) n += xpsim::ReportCount(unit, xpsim::kAllReports);
  return n;
}

int ThreadCount() {
  int n = 0;
#if defined(__linux__)
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
#endif
  return n;
}

// A figure of /proc/self/status ("VmRSS", "VmSize") in MiB: what the threads cost in memory.
double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name == std::string(key) + ":") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void TearDownRig() {
  if (gRig.perModel == 0) return;
  OVDev_SetInputCallback(nullptr);
  OVDev_CloseAll();
  xpsim::ResetBus();
  BuildControllers();
  EventQueue().discardAll();
  gRig = Rig{};
}

void SetUpRig(int perModel) {
  if (gRig.perModel == perModel) return;
  TearDownRig();
  unregisterAutopilotDatarefs();
  xpsim::Reset();
  xpsim::ResetBus();
  testing::ResetPluginState();
  registerAutopilotDatarefs();
  Shell().configurationLoaded = true;
  WriteRig(perModel);
  gRig.perModel = perModel;
  for (const RigModel& m : kRigModels)
    for (int u = 0; u < UnitsOf(m, perModel); ++u) gRig.names.push_back(xpsim::Plug(m.bus));
  gRig.units = static_cast<int>(gRig.names.size());
  gRig.strobeUnit = "OV-B8 1";
  gRig.tuneUnit = "OV-R1 1";
  OVDev_Open(nullptr);
  BuildControllers();
  OVDev_SetInputCallback(ModuleInputCallback);
  LoadAllUnits();
  RefreshAllControllers();
  WaitWritersIdle();
}

// ---- Frames ----------------------------------------------------------------------------

enum Kind { kSteady, kLeds, kValues, kEvent, kTune };

void Flip(int phase) {
  for (const char* path : kFlipped)
    for (int i = 0; i < xpsim::DatarefSize(path); ++i) xpsim::SetValue(path, phase, i);
  xpsim::SetValue(kAutopilotState, phase ? kAllModes : 0);
}

// A value each format shows differently in the two phases.
double ValueFor(DisplayFormat f, int phase) {
  switch (f) {
    case DisplayFormat::Frequency: return phase ? 11860 : 11850;
    case DisplayFormat::FourDigits: return phase ? 1201 : 1200;
    case DisplayFormat::FiveDigits: return phase ? 5100 : 5000;
    case DisplayFormat::SpeedOrMach: return phase ? 251 : 250;
    case DisplayFormat::Pressure: return phase ? 29.93 : 29.92;
    case DisplayFormat::Tenths: return phase ? 0.4 : 0.3;
    case DisplayFormat::MapRange: return phase ? 3 : 2;
    default: return phase ? 121 : 120;
  }
}

void ChangeValues(int phase) {
  for (const DisplayFunction& row : kDisplayFunctions)
    if (std::string(row.dataref).rfind("sim/", 0) == 0 && row.format != DisplayFormat::Hidden)
      xpsim::SetValue(row.dataref, ValueFor(row.format, phase));
  // Behind the published courses and heading.
  for (const char* path : {"sim/cockpit/radios/nav1_obs_degm", "sim/cockpit/radios/nav2_obs_degm",
                           "sim/cockpit/autopilot/heading_mag"})
    xpsim::SetValue(path, phase ? 121 : 120);
}

// What comes before frame i of a kind (untimed).
void Prepare(Kind kind, long i) {
  const int phase = static_cast<int>(i & 1);
  switch (kind) {
    case kSteady: break;
    case kLeds: Flip(phase); break;
    case kValues: ChangeValues(phase); break;
    case kEvent:
      if (phase) xpsim::Press(gRig.strobeUnit, 1);
      else xpsim::Release(gRig.strobeUnit, 1);
      xpsim::WaitInputConsumed(gRig.strobeUnit);
      break;
    case kTune:
      xpsim::Turn(gRig.tuneUnit, "2", phase ? 1 : -1);
      xpsim::WaitInputConsumed(gRig.tuneUnit);
      break;
  }
}

void RunFrame(Kind kind) {
  if (kind == kEvent || kind == kTune)
    benchmark::DoNotOptimize(EveryFrameCallback(0.016f, 0.016f, 1, nullptr));
  else
    RefreshAllControllers();
}

// Frame i of a kind, timed alone, with the plugin's allocations in it (the host's own in
// Prepare are none of the plugin's); the writers are idle again before it returns.
double TimedFrame(Kind kind, long i, long* allocs = nullptr) {
  Prepare(kind, i);
  const long a0 = gPluginAllocs.load();
  const Clock::time_point start = Clock::now();
  RunFrame(kind);
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  if (allocs) *allocs += gPluginAllocs.load() - a0;
  WaitWritersIdle();
  return ns;
}

// SDK reads of two recorded frames (both phases), and the distinct datarefs among them.
void CountReads(benchmark::State& state, Kind kind, long first) {
  double reads = 0, datarefs = 0, calls = 0;
  for (long i = first; i < first + 2; ++i) {
    Prepare(kind, i);
    const std::vector<SdkCall> log = Record([&] { RunFrame(kind); });
    WaitWritersIdle();
    std::set<const void*> handles;
    for (const SdkCall& c : log) {
      if (c.depth != 0) continue;
      ++calls;
      if (IsRead(c.fn) && c.fn != Sdk::FindDataRef && c.fn != Sdk::GetDataRefTypes) {
        ++reads;
        handles.insert(c.target);
      }
    }
    datarefs += static_cast<double>(handles.size());
  }
  state.counters["sdk_calls/frame"] = calls / 2;
  state.counters["host_reads/frame"] = reads / 2;
  state.counters["datarefs/frame"] = datarefs / 2;
}

// The same frames again on a thread whose system calls are counted.
void CountSyscalls(benchmark::State& state, Kind kind, long first) {
#if !defined(__linux__)
  (void)state, (void)kind, (void)first;
#else
  if (std::getenv("XPOV_RIG_NO_SYSCALLS")) return;
  constexpr int kFrames = 20;
  SyscallCounts counts;
  long reports = 0;
  const bool ok = SyscallCounter::Run(
      [&](SyscallCounter& c) {
        const long before = ReportsReceived();
        for (long i = first; i < first + kFrames; ++i) {
          Prepare(kind, i);
          c.open.store(true);
          RunFrame(kind);
          c.open.store(false);
          WaitWritersIdle();
        }
        reports = ReportsReceived() - before;
      },
      counts);
  if (!ok) return;
  state.counters["syscalls/frame"] = static_cast<double>(counts.all) / kFrames;
  state.counters["futex_wakes/frame"] = static_cast<double>(counts.futexWakes) / kFrames;
  state.counters["futex_waits/frame"] = static_cast<double>(counts.futexWaits) / kFrames;
  state.counters["writes/frame"] = static_cast<double>(counts.writes) / kFrames;
  state.counters["reports/frame"] = static_cast<double>(reports) / kFrames;
#endif
}

// The floor of a steady pass: its distinct reads replayed alone, per pass.
double FloorNs() {
  Replay floor;
  if (!floor.Load(PluginCalls(Record([] { RefreshAllControllers(); }), true))) return 0;
  for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(floor.Run());
  const Clock::time_point start = Clock::now();
  long n = 0;
  double elapsed = 0;
  while (elapsed < 2e8) {
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(floor.Run());
    n += 100;
    elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  }
  return elapsed / static_cast<double>(n);
}

void BM_Rig(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  SetUpRig(static_cast<int>(state.range(1)));
  for (long i = 0; i < 4; ++i) TimedFrame(kind, i);  // warm, and back to phase 0
  long allocs = 0;
  long i = 0;
  double total = 0;
  for (auto _ : state) {
    const double ns = TimedFrame(kind, i++, &allocs);
    total += ns;
    state.SetIterationTime(ns * 1e-9);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["plugin_allocs/frame"] = static_cast<double>(allocs) / frames;
  state.counters["units"] = gRig.units;
  state.counters["ns/unit"] = total / frames / gRig.units;
  state.counters["threads"] = ThreadCount();
  state.counters["rss_MiB"] = StatusMiB("VmRSS");
  state.counters["vm_MiB"] = StatusMiB("VmSize");
  CountReads(state, kind, i);
  CountSyscalls(state, kind, i + 2);
  if (kind == kSteady) {
    const double floor = FloorNs();
    if (floor > 0) state.counters["x_floor"] = total / frames / floor;
  }
}

void RigArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "per_model"})->UseManualTime();
  const char* frames = std::getenv("XPOV_RIG_FRAMES");
  b->Iterations(frames ? std::atol(frames) : 300);  // one run: the counts after it are slow
  // The full rig first for every kind, then the scaling table.
  for (int kind = kSteady; kind <= kTune; ++kind) b->Args({kind, 32});
  for (int per : {1, 4, 16})
    for (int kind = kSteady; kind <= kTune; ++kind) b->Args({kind, per});
}
BENCHMARK(BM_Rig)->Apply(RigArgs);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TearDownRig();
  return 0;
}
