// The whole in-process path without devices: collections sized as the device layer would,
// units configured from XPOV.ini, records handed to the input callback as the reader
// threads do, events drained on the next frame.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "bindings/power.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "controllers/gear_throttle.h"
#include "controllers/panels.h"
#include "device/ovdev.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "plugin_fixture.h"
#include "xpsim/sim.h"

using namespace xpov;

namespace {

constexpr const char* kStrobe = "sim/cockpit/electrical/strobe_lights_on";
constexpr const char* kPitot = "sim/cockpit/switches/pitot_heat_on";
constexpr const char* kBeacon = "sim/cockpit/electrical/beacon_lights_on";

class Framework : public xpov::testing::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    std::ofstream(SettingsFilePath("XPOV.ini"))
        << "[OVB8_1]\nFunction3=STROBE_LTS\nFunction6=PITOT_HEAT\n"
        << "[OVB8_2]\nFunction1=BEACON_LTS\n"
        << "[OVS8_1]\nFunction1=LANDING_GEAR\n";
    xpsim::SetValue(kStrobe, 0);
    xpsim::SetValue(kPitot, 0);
    xpsim::SetValue(kBeacon, 0);
  }
  static void B8(int unit, uint8_t buttons) {
    const OVDev_B8Input r{buttons};
    ModuleInputCallback(OVDEV_MODEL_B8, unit, &r);
  }
  static double Get(const char* path) { return xpsim::GetValue(path); }
};

}  // namespace

TEST_F(Framework, TwoButtonsPressedInOneReportBothAct) {
  ResizeControllers(OVDEV_MODEL_B8, 2);
  LoadAllUnits();
  B8(0, 0x24);  // buttons 3 and 6 together
  EXPECT_EQ(EventQueue().size(), 2);
  EXPECT_EQ(DrainControlEvents(), 2);
  EXPECT_EQ(Get(kStrobe), 1);
  EXPECT_EQ(Get(kPitot), 1);
  B8(0, 0x00);
  EXPECT_EQ(DrainControlEvents(), 2);  // both releases arrive too
  EXPECT_EQ(Get(kStrobe), 1);
  RefreshAllControllers();
  auto* b8 = static_cast<OVB8Controller*>(FindController(OVDEV_MODEL_B8, 0));
  EXPECT_EQ(b8->ledBits(), 0x24);
  EXPECT_EQ(DrainControlEvents(), 0);
}

TEST_F(Framework, EventsGoToTheUnitTheyCameFrom) {
  ResizeControllers(OVDEV_MODEL_B8, 2);
  LoadAllUnits();
  B8(0x10001, 0x01);  // upper half of the unit argument is not the index
  B8(0, 0x01);        // unit 0's button 1 has no function
  DrainControlEvents();
  EXPECT_EQ(Get(kBeacon), 1);
  EXPECT_EQ(Get(kStrobe), 0);
}

TEST_F(Framework, ResizingKeepsAssignmentsAndNewUnitsStartUnbound) {
  ResizeControllers(OVDEV_MODEL_B8, 1);
  LoadAllUnits();
  ResizeControllers(OVDEV_MODEL_B8, 3);
  EXPECT_EQ(ControllerCount(OVDEV_MODEL_B8), 3);
  auto* first = static_cast<OVB8Controller*>(FindController(OVDEV_MODEL_B8, 0));
  auto* added = static_cast<OVB8Controller*>(FindController(OVDEV_MODEL_B8, 1));
  EXPECT_EQ(first->binding(2).functionId(), STROBE_LTS);
  EXPECT_EQ(added->binding(0).functionId(), NADA);  // configuration is loaded once
  EXPECT_EQ(added->unitIndex(), 1);
  B8(1, 0x01);
  DrainControlEvents();
  EXPECT_EQ(Get(kBeacon), 0);
  LoadUnitConfiguration(OVDEV_MODEL_B8, 1);  // as the window reloads a unit
  B8(1, 0x00);
  B8(1, 0x01);
  DrainControlEvents();
  EXPECT_EQ(Get(kBeacon), 1);
}

TEST_F(Framework, EventsOfAUnitThatIsGoneAreDropped) {
  ResizeControllers(OVDEV_MODEL_B8, 2);
  LoadAllUnits();
  B8(1, 0x01);
  ResizeControllers(OVDEV_MODEL_B8, 1);  // fewer units at the last enable
  EXPECT_EQ(DrainControlEvents(), 1);
  EXPECT_EQ(Get(kBeacon), 0);
  B8(1, 0x00);
  EXPECT_EQ(EventQueue().size(), 0);
}

TEST_F(Framework, EnableDiscardsEventsLeftFromBeforeTheDisable) {
  ResizeControllers(OVDEV_MODEL_B8, 2);
  LoadAllUnits();
  B8(1, 0x01);  // queued, then the plugin is disabled before the next frame
  BlankAllControllers();
  BuildControllers();  // no device layer: every count is 0
  ResizeControllers(OVDEV_MODEL_B8, 2);
  EXPECT_EQ(DrainControlEvents(), 0);
  EXPECT_EQ(Get(kBeacon), 0);
}

TEST_F(Framework, FullRingDropsAndTracesButKeepsUntakenButtonChanges) {
  SetDebugLevel(1);
  ResizeControllers(OVDEV_MODEL_B8, 1);
  LoadAllUnits();
  // 16 reports of eight changes fill the ring.
  for (int i = 0; i < 16; ++i) B8(0, i % 2 ? 0x00 : 0xFF);
  EXPECT_EQ(EventQueue().freeSlots(), 0);
  const unsigned before = EventQueue().dropped();
  B8(0, 0xFF);  // no room: nothing of it is remembered either
  EXPECT_EQ(EventQueue().dropped() - before, 8u);
  EXPECT_EQ(DrainControlEvents(), 128);
  EXPECT_NE(xpsim::LogText().find("events dropped"), std::string::npos);
  // The buttons are still down on the module: the next report brings the presses.
  B8(0, 0xFF);
  EXPECT_EQ(EventQueue().size(), 8);
  DrainControlEvents();
}

// At every trace level, and a flood that lasts gives one line every few seconds with
// everything dropped since the line before.
TEST_F(Framework, DroppedEventsAreLoggedAtMostEveryFewSecondsWithTheirCount) {
  ResizeControllers(OVDEV_MODEL_B8, 1);
  LoadAllUnits();
  // Returns how many it dropped; the ring is emptied after, as a frame would.
  auto flood = [](int reports) {
    const unsigned before = EventQueue().dropped();
    for (int i = 0; i < reports; ++i) B8(0, i % 2 ? 0x00 : 0xFF);
    EventQueue().discardAll();
    return EventQueue().dropped() - before;
  };
  auto said = [](unsigned count) {
    return xpsim::LogText().find("control events dropped: " + std::to_string(count) + " ") !=
           std::string::npos;
  };
  auto lines = [] {
    const std::string log = xpsim::LogText();
    int n = 0;
    for (size_t at = log.find("events dropped"); at != std::string::npos;
         at = log.find("events dropped", at + 1))
      ++n;
    return n;
  };
  const auto t0 = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const unsigned first = flood(20);
  ASSERT_GT(first, 0u);
  ReportDroppedEvents(t0);
  EXPECT_EQ(lines(), 1);
  EXPECT_TRUE(said(first)) << xpsim::LogText();
  unsigned later = flood(20);
  ReportDroppedEvents(t0 + std::chrono::seconds(1));
  later += flood(20);
  ReportDroppedEvents(t0 + std::chrono::seconds(2));
  EXPECT_EQ(lines(), 1) << "a second line within the interval";
  ReportDroppedEvents(t0 + std::chrono::seconds(6));
  EXPECT_EQ(lines(), 2);
  EXPECT_TRUE(said(later)) << xpsim::LogText();
  ReportDroppedEvents(t0 + std::chrono::seconds(20));
  EXPECT_EQ(lines(), 2) << "nothing dropped since, nothing to say";
}

TEST_F(Framework, S8ConfiguredFromTheFileRaisesTheGearWhenSwitchedOn) {
  ResizeControllers(OVDEV_MODEL_S8, 1);
  LoadAllUnits();
  xpsim::SetValue("sim/cockpit/switches/gear_handle_status", 1);
  const OVDev_S8Input on{0x01}, off{0x00};
  ModuleInputCallback(OVDEV_MODEL_S8, 0, &on);
  DrainControlEvents();
  EXPECT_EQ(Get("sim/cockpit/switches/gear_handle_status"), 0);
  ModuleInputCallback(OVDEV_MODEL_S8, 0, &off);
  DrainControlEvents();
  EXPECT_EQ(Get("sim/cockpit/switches/gear_handle_status"), 1);
}

TEST_F(Framework, GTWWithAnEmptySectionTrimsAndRaisesTheGearFromOneReport) {
  ResizeControllers(OVDEV_MODEL_GTW, 2);
  LoadAllUnits();
  xpsim::SetValue("sim/cockpit/switches/gear_handle_status", 1);
  xpsim::SetValue("sim/flightmodel/controls/elv_trim", 0);
  const OVDev_GTWInput gtw{3, 0x01};  // wheel +3, lever up
  ModuleInputCallback(OVDEV_MODEL_GTW, 1, &gtw);
  EXPECT_EQ(DrainControlEvents(), 2);
  EXPECT_NEAR(Get("sim/flightmodel/controls/elv_trim"), 0.003, 1e-6);
  EXPECT_EQ(Get("sim/cockpit/switches/gear_handle_status"), 0);
}

TEST_F(Framework, UnboundQuadrantsAreCountedAndWriteNothing) {
  ResizeControllers(OVDEV_MODEL_TL6, 2);
  LoadAllUnits();
  EXPECT_EQ(ControllerCount(OVDEV_MODEL_TL6), 2);
  const OVDev_TL6Input tl6{{10, 20, 30, 40, 50, 60}, 0x1E};
  ModuleInputCallback(OVDEV_MODEL_TL6, 0, &tl6);
  // The quadrant queues its report; its levers, bound to nothing, write nothing.
  EXPECT_EQ(DrainControlEvents(), 1);
  EXPECT_EQ(xpsim::DatarefWriteCount("sim/flightmodel/engine/ENGN_thro"), 0);
  RefreshAllControllers();
  BlankAllControllers();
  ReapplyAllLeverFunctions();
}
