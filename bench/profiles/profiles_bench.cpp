// Loading another aircraft with a full rig (every model, three units each), through the
// real XPOV.xpl: the time of the plane-loaded message (every unit configured again from
// the aircraft's layers) and the settings files opened for it. The aircraft switched to
// alternate: one with a user profile and a file of its own, one with neither. Opens are
// counted by interposing open(): the plugin's calls reach the program's first.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sdk/xplm.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace {

std::atomic<long> gIniOpens{0};

bool IsSettingsFile(const char* path) {
  const size_t n = path ? strlen(path) : 0;
  return n >= 4 && strcmp(path + n - 4, ".ini") == 0;
}

template <class F>
int Counted(F real, const char* path, int flags, va_list args) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) mode = static_cast<mode_t>(va_arg(args, int));
  if (IsSettingsFile(path) && (flags & O_ACCMODE) == O_RDONLY) gIniOpens.fetch_add(1);
  return real(path, flags, mode);
}

}  // namespace

#define XPOV_COUNTED_OPEN(name)                                                     \
  extern "C" __attribute__((visibility("default"))) int name(const char* path, int flags, ...) { \
    static auto real = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, #name)); \
    va_list args;                                                                   \
    va_start(args, flags);                                                          \
    const int fd = Counted(real, path, flags, args);                                \
    va_end(args);                                                                   \
    return fd;                                                                      \
  }
XPOV_COUNTED_OPEN(open)
XPOV_COUNTED_OPEN(open64)
#undef XPOV_COUNTED_OPEN

namespace {

constexpr const char* kModels[] = {"OV-R1", "OV-R8", "OV-RDU", "OV-B8", "OV-S8",
                                   "OV-KB12", "OV-APC", "OV-GTW", "OV-TL6"};
constexpr const char* kSections[] = {"OVR1", "OVR8", "OVRDU", "OVB8", "OVS8",
                                     "OVKB12", "OVAPC", "OVGTW", "OVTL6"};
constexpr int kUnitsPerModel = 3;
constexpr const char* kBaron = "Aircraft/Test/Baron/Baron_58.acf";
constexpr const char* kCessna = "Aircraft/Laminar Research/Cessna 172SP/Cessna_172SP.acf";

// Every unit's section with keys of its own, as a user who assigned everything has them.
std::string Sections(const char* function) {
  std::string text = "[CONFIG]\nDebug=0\n";
  for (const char* section : kSections)
    for (int unit = 1; unit <= kUnitsPerModel; ++unit) {
      text += "[" + std::string(section) + "_" + std::to_string(unit) + "]\n";
      for (const char key : std::string("12345678ABCDEFLMRSW"))
        text += std::string("Function") + key + "=" + function + "\n";
    }
  return text;
}

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void BM_SwitchAircraft(benchmark::State& state) {
  xpsim::Reset();
  xpsim::ResetBus();
  Write(xpsim::SettingsPath(), Sections("LANDING_LTS"));
  Write(xpsim::ProfilePath("Baron_58"), Sections("TAXI_LTS"));
  Write(xpsim::RootPath() + "Aircraft/Test/Baron/XPOV.ini", Sections("BEACON_LTS"));
  for (const char* model : kModels)
    for (int unit = 0; unit < kUnitsPerModel; ++unit) xpsim::Plug(model);
  std::string error;
  if (!xpsim::LoadPlugin(XPOV_PLUGIN, error) || !xpsim::StartPlugin() || !xpsim::EnablePlugin()) {
    state.SkipWithError("the plugin did not start");
    return;
  }
  xpsim::RunSeconds(1);
  long switches = 0;
  const long opensBefore = gIniOpens.load();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    xpsim::LoadUserAircraft(switches % 2 == 0 ? kBaron : kCessna);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ++switches;
    state.PauseTiming();
    xpsim::RunFrames(1);  // the log lines out, as the simulator's next frame does
    state.ResumeTiming();
  }
  state.counters["settings file opens per switch"] =
      static_cast<double>(gIniOpens.load() - opensBefore) / static_cast<double>(switches);
  xpsim::UnloadPlugin();
  xpsim::ResetBus();
}
BENCHMARK(BM_SwitchAircraft)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
