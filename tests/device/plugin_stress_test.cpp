// The whole plugin, loaded as X-Plane loads it, with modules on the simulated host's
// virtual bus that flood it with reports or stall its writes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "lever_flood.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

using namespace std::chrono_literals;

class PluginStress : public ::testing::Test {
 protected:
  void SetUp() override {
    xpsim::ResetBus();
    xpsim::Reset("xp12");
  }
  void TearDown() override {
    xpsim::UnloadPlugin();
    xpsim::ResetBus();
    // The loaded plugin's guards say so in the log when they caught an exception.
    EXPECT_EQ(xpsim::LogText().find("that step was skipped"), std::string::npos) << xpsim::LogText();
  }
  void startPlugin(const std::string& settings) {
    std::ofstream(xpsim::SettingsPath()) << settings;
    std::string error;
    ASSERT_TRUE(xpsim::LoadPlugin(XPOV_PLUGIN_FILE, error)) << error;
    ASSERT_TRUE(xpsim::StartPlugin());
    ASSERT_TRUE(xpsim::EnablePlugin());
    xpsim::RunSeconds(1);  // the first half-second tick loads every unit's configuration
  }
};

// However fast the quadrant reports, the simulator follows the lever within a pass: the
// reader's next pass after the lever stops takes every report waiting and hands on the
// last. A reader that took one report per pass would still be working through the backlog
// (or would have lost the end of it to a full buffer).
TEST_F(PluginStress, LeverFloodEndsWhereTheLeverStopped) {
  const std::string tl6 = xpsim::Plug("OV-TL6");
  startPlugin("[OVTL6_1]\nFunctionA=FLAPS\n");
  for (int rate : {60, 125, 1000}) {
    SCOPED_TRACE(std::to_string(rate) + " reports/s");
    const testing::LeverFlood flood =
        testing::FloodLever(rate, [&](int position) { xpsim::SetLever(tl6, 'A', position); }, 10s);
    EXPECT_GE(flood.lagMs, 0) << "the final position never reached the simulator";
    // The pass under way when the lever stopped and the one after it; a frame may apply
    // an event queued just before the stop.
    EXPECT_LE(flood.writesAfter, 3) << "the simulator was still fed a backlog";
    EXPECT_EQ(xpsim::InputReportsLost(tl6), 0);
    ASSERT_TRUE(xpsim::WaitInputConsumed(tl6, 30s));  // the next rate starts on its own
  }
}

constexpr const char* kLandingLights = "sim/cockpit/electrical/landing_lights_on";
constexpr auto kStopBudget = 1000ms;
// What the budget may be overrun by on a busy machine: the work after the deadline is
// joining the readers and freeing the drivers.
constexpr auto kStopSlack = 1000ms;

double Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <class F>
std::chrono::steady_clock::duration Timed(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::steady_clock::now() - t0;
}

// Each unit stalls every write for `stallMs`, one write in flight and more queued behind
// it, when the plugin is disabled, enabled again and stopped.
struct StallCase {
  const char* name;
  int units;
  int stallMs;
};

class StalledModules : public PluginStress, public ::testing::WithParamInterface<StallCase> {
 protected:
  // Changes the lights twice so each unit has a write in flight and one queued.
  void stallWithWritesPending() {
    for (const std::string& u : units) xpsim::StallSends(u, GetParam().stallMs);
    for (double on : {1.0, 0.0}) {
      xpsim::SetValue(kLandingLights, on);
      xpsim::RunSeconds(0.6);  // a half-second refresh sends the LEDs
    }
  }
  std::vector<std::string> units;
};

TEST_P(StalledModules, DisableAndStopReturnWithinTheBudget) {
  std::string settings;
  for (int i = 1; i <= GetParam().units; ++i) {
    units.push_back(xpsim::Plug("OV-B8"));
    settings += "[OVB8_" + std::to_string(i) + "]\nFunction1=LANDING_LTS\n";
  }
  startPlugin(settings);
  stallWithWritesPending();
  const auto disable = Timed([] { xpsim::DisablePlugin(); });
  EXPECT_LT(disable, kStopBudget + kStopSlack);
  EXPECT_NE(xpsim::LogText().find("not sent at shutdown"), std::string::npos);

  // Enabled again while the old writers are still blocked: the units work anew.
  for (const std::string& u : units) xpsim::ClearFaults(u);
  ASSERT_TRUE(xpsim::EnablePlugin());
  xpsim::SetValue(kLandingLights, 1);
  for (const std::string& u : units)
    EXPECT_TRUE(testing::RunFramesUntil([&] { return xpsim::Leds(u) == uint8_t{1}; }, 10s))
        << xpsim::DescribeUnit(u);

  stallWithWritesPending();
  const auto stop = Timed([] { xpsim::StopPlugin(); });  // disables first
  EXPECT_LT(stop, kStopBudget + kStopSlack);
  std::printf("%s: disable took %.0f ms, stop %.0f ms\n", GetParam().name, Millis(disable),
              Millis(stop));

  // X-Plane may unload the plugin at once; writers left behind run its code when their
  // sends return (the units are pulled out to end the stalls) and close their handles.
  xpsim::UnloadPlugin();
  for (const std::string& u : units) xpsim::Unplug(u);
  for (const std::string& u : units)
    EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::HandlesHeld(u) == 0; }, 20s))
        << xpsim::DescribeUnit(u);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledModules,
                         ::testing::Values(StallCase{"one OV-B8 at 5 s a write", 1, 5000},
                                           StallCase{"two OV-B8 at 10 s a write", 2, 10000}),
                         [](const auto& info) { return std::to_string(info.param.units) + "Units"; });

}  // namespace
}  // namespace xpov
