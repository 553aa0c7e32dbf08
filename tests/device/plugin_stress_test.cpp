// The whole plugin, loaded as X-Plane loads it, with modules on the simulated host's
// virtual bus that flood it with reports or stall its writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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
    const test::LeverFlood flood =
        test::FloodLever(rate, [&](int position) { xpsim::SetLever(tl6, 'A', position); }, 10s);
    EXPECT_GE(flood.lagMs, 0) << "the final position never reached the simulator";
    // The pass under way when the lever stopped and the one after it; a frame may apply
    // an event queued just before the stop.
    EXPECT_LE(flood.writesAfter, 3) << "the simulator was still fed a backlog";
    EXPECT_EQ(xpsim::InputReportsLost(tl6), 0);
    ASSERT_TRUE(xpsim::WaitInputConsumed(tl6, 30s));  // the next rate starts on its own
  }
}

}  // namespace
}  // namespace xpov
