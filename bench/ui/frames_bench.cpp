// A frame of a window with eight popup buttons and an open menu: recorded only (every
// frame of a scenario) and drawn for real (a screenshot's frame), so the cost of a picture
// is known and ordinary frames are seen not to pay it.
#include <benchmark/benchmark.h>

#include <string>

#include "sdk/xplm.h"
#include "ui/popup_button.h"
#include "ui/popup_look.h"
#include "ui/popup_menu.h"
#include "xpsim/sim.h"

namespace {

void SetUpWindow() {
  xpov::ClosePopupMenu();
  xpsim::Reset();
  xpov::ForgetPopupLook();
  XPWidgetID window = XPCreateWidget(262, 559, 762, 209, 1, "Ovrilo: Assign Functions", 1, nullptr,
                                     xpWidgetClass_MainWindow);
  std::string items = "No Selection;";
  for (int i = 0; i < 100; ++i) items += "FUNCTION_" + std::to_string(i) + ";";
  for (int row = 0; row < 8; ++row)
    xpov::CreatePopupButton(522, 519 - 20 * row, 722, 507 - 20 * row, 1, items.c_str(), window);
  xpsim::MouseDown(600, 513);  // opens the first popup's menu
  xpsim::MouseUp(600, 513);
  xpsim::MoveMouse(600, 400);
}

void BM_FrameRecorded(benchmark::State& state) {
  SetUpWindow();
  for (auto _ : state) xpsim::RunFrames(1);
  xpov::ClosePopupMenu();
}
BENCHMARK(BM_FrameRecorded)->Unit(benchmark::kMicrosecond);

void BM_FrameDrawn(benchmark::State& state) {
  if (!xpsim::RenderingAvailable()) {
    state.SkipWithError("no OpenGL");
    return;
  }
  SetUpWindow();
  for (auto _ : state) benchmark::DoNotOptimize(xpsim::RenderFrame());
  xpov::ClosePopupMenu();
}
BENCHMARK(BM_FrameDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
