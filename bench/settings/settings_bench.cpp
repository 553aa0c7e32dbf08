// The settings file's cost on the simulator's main thread, through the real XPOV.xpl: the
// longest frame of the first second (the one that loads every unit) with a settings file of
// 1, 4 and 50 MB, and one pick in the Assign Functions window (write one key, configure the
// unit again). XPOV_BENCH_PLUGIN names another XPOV.xpl to measure (an older build).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sdk/xplm.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace {

constexpr const char* kModels[] = {"OV-R1", "OV-R8", "OV-RDU", "OV-B8", "OV-S8",
                                   "OV-KB12", "OV-APC", "OV-GTW", "OV-TL6"};

std::string Plugin() {
  const char* other = getenv("XPOV_BENCH_PLUGIN");
  return other && *other ? other : XPOV_PLUGIN;
}

// A file of about megabytes MB: many units' sections, each behind a block of comments, with
// the plugged units' own sections at the end.
void WriteSettings(int megabytes) {
  std::ofstream out(xpsim::SettingsPath(), std::ios::binary);
  out << "[CONFIG]\nDebug=0\n";
  const std::string comment = "; " + std::string(70, 'c') + "\n";
  const size_t target = size_t(megabytes) << 20;
  size_t written = 0;
  for (int unit = 100; written < target; ++unit) {
    std::string block = "[OVB8_" + std::to_string(unit) + "]\n";
    for (int k = 1; k <= 8; ++k) block += "Function" + std::to_string(k) + "=LANDING_LTS\n";
    for (int c = 0; c < 20; ++c) block += comment;
    out << block;
    written += block.size();
  }
  out << "[OVB8_1]\nFunction1=TAXI_LTS\n[OVAPC_1]\nFunction1=AP_MASTER\n";
}

bool StartPlugin() {
  std::string error;
  return xpsim::LoadPlugin(Plugin(), error) && xpsim::StartPlugin() && xpsim::EnablePlugin();
}

void BM_LongestFrameOfTheFirstSecond(benchmark::State& state) {
  for (auto _ : state) {
    xpsim::Reset();
    xpsim::ResetBus();
    WriteSettings(static_cast<int>(state.range(0)));
    for (const char* model : kModels) xpsim::Plug(model);
    if (!StartPlugin()) {
      state.SkipWithError("the plugin did not start");
      return;
    }
    double longest = 0;
    for (int frame = 0; frame < 60; ++frame) {
      const auto t0 = std::chrono::steady_clock::now();
      xpsim::RunFrames(1);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetIterationTime(longest);
    xpsim::UnloadPlugin();
  }
  xpsim::ResetBus();
}
BENCHMARK(BM_LongestFrameOfTheFirstSecond)->Arg(1)->Arg(4)->Arg(50)->UseManualTime()
    ->Iterations(3)->Unit(benchmark::kMillisecond);

XPWidgetID WidgetBeside(const std::string& caption) {
  for (const xpsim::WidgetInfo& c : xpsim::Widgets()) {
    if (c.descriptor != caption || !c.shown) continue;
    for (const xpsim::WidgetInfo& w : xpsim::Widgets())
      if (w.widgetClass == -1 && w.top == c.top && w.left > c.left && w.shown) return w.id;
  }
  return nullptr;
}

// A pick of Button 1 on the OV-B8's page: the window writes one key and configures the unit
// again, both from the main thread.
void BM_Pick(benchmark::State& state) {
  xpsim::Reset();
  xpsim::ResetBus();
  WriteSettings(static_cast<int>(state.range(0)));
  xpsim::Plug("OV-B8");
  if (!StartPlugin()) {
    state.SkipWithError("the plugin did not start");
    return;
  }
  xpsim::RunSeconds(1);
  xpsim::PickMenuItem("Plugins/Ovrilo/Assign Functions");
  xpsim::RunFrames(1);
  XPWidgetID popup = WidgetBeside("Button 1");
  if (popup == nullptr) {
    state.SkipWithError("no Button 1 row");
    return;
  }
  intptr_t item = 1;
  for (auto _ : state) {
    item = item == 1 ? 2 : 1;  // two different functions in turn: every pick writes
    XPSetWidgetProperty(popup, 1800, item);
    XPSendMessageToWidget(popup, 1800, xpMode_UpChain, reinterpret_cast<intptr_t>(popup), item);
  }
  xpsim::UnloadPlugin();
  xpsim::ResetBus();
}
BENCHMARK(BM_Pick)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
