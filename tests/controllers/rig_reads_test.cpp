// A small rig refreshed against the simulated X-Plane, counting the dataref reads that
// reach it: one per distinct variable, however many units show it and whatever slices of
// it they need.
#include <fstream>

#include <gtest/gtest.h>

#include "bindings/autopilot_datarefs.h"
#include "bindings/power.h"
#include "bindings/sources.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/gear_throttle.h"
#include "controllers/panels.h"
#include "controllers/radios.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "read_counting.h"
#include "settings/store.h"
#include "xpsim/sim.h"
#include "guard_watch.h"

using namespace xpov;

namespace {

constexpr const char* kStrobe = "sim/cockpit/electrical/strobe_lights_on";

class RigReads : public ::testing::Test {
 protected:
  xpov::testing::GuardWatch guards_;
  void SetUp() override {
    unregisterAutopilotDatarefs();
    xpsim::Reset();
    forgetPowerDatarefs();
    registerAutopilotDatarefs();
    ClearControllers();
    xpsim::SetValue("sim/cockpit/electrical/battery_on", 1);
    xpsim::SetValue("sim/cockpit/electrical/avionics_on", 1);
    xpsim::SetValue(kStrobe, 0);
  }
  void TearDown() override {
    ClearControllers();
    unregisterAutopilotDatarefs();
    forgetPowerDatarefs();
    guards_.Check();
  }
  template <typename F>
  static long ReadsOf(F&& f) {
    const long before = xpov::testing::gHostReads.load();
    f();
    return xpov::testing::gHostReads.load() - before;
  }
  template <typename C>
  static C* Unit(int model, int unit) {
    return static_cast<C*>(FindController(model, unit));
  }
};

}  // namespace

TEST_F(RigReads, ARefreshReadsEachDistinctSourceOnce) {
  std::ofstream(SettingsFilePath("XPOV.ini"))
      << "[OVB8_1]\nFunction1=STROBE_LTS\nFunction2=NAV_LTS\nFunction3=AP_HDG_HOLD\n"
      << "Function4=ENG_2_FUEL_PUMP\n"
      << "[OVB8_2]\nFunction1=STROBE_LTS\nFunction2=NAV_LTS\nFunction3=AP_HDG_HOLD\n"
      << "Function4=ENG_2_FUEL_PUMP\n"
      << "[OVS8_1]\nFunction1=STROBE_LTS\nFunction2=AP_ALT_HOLD\nFunction3=ENG_ALL_FUEL_PUMP\n"
      << "[OVKB12_1]\nFunction1=NAV_LTS\nFunctionA=COM1_STANDBY\n"
      << "[OVR1_1]\nFunction=COM1_STANDBY\n"
      << "[OVR1_2]\nFunction=COM1_DUAL\n"
      << "[OVR1_3]\nFunction=COM1_ACTIVE\n";
  ResizeControllers(OVDEV_MODEL_B8, 2);
  ResizeControllers(OVDEV_MODEL_S8, 1);
  ResizeControllers(OVDEV_MODEL_KB12, 1);
  ResizeControllers(OVDEV_MODEL_R1, 3);
  LoadAllUnits();

  // strobe, nav lights, the autopilot state (behind both published modes), the fuel pumps
  // (pump 2 and all eight in one read), COM1 standby, COM1 (active and dual); and the power
  // test's own.
  constexpr long kRigSources = 6;
  long power = 0;
  {
    SourcePass pass;
    power = ReadsOf([] {
      isPanelPowered(false);
      isPanelPowered(true);
    });
  }
  ASSERT_GT(power, 0);
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_EQ(ReadsOf([] { RefreshAllControllers(); }), kRigSources + power) << pass;

  // A press on one unit's strobe button: the refresh after it lights every strobe LED,
  // still with one read of each.
  const OVDev_B8Input press{0x01};
  ModuleInputCallback(OVDEV_MODEL_B8, 0, &press);
  EXPECT_EQ(DrainControlEvents(), 1);
  EXPECT_EQ(xpsim::GetValue(kStrobe), 1);
  EXPECT_EQ(ReadsOf([] { RefreshAllControllers(); }), kRigSources + power);
  EXPECT_EQ(Unit<OVB8Controller>(OVDEV_MODEL_B8, 0)->ledBits() & 0x01, 0x01);
  EXPECT_EQ(Unit<OVB8Controller>(OVDEV_MODEL_B8, 1)->ledBits() & 0x01, 0x01);
  EXPECT_EQ(Unit<OVS8Controller>(OVDEV_MODEL_S8, 0)->ledBits() & 0x01, 0x01);

  // The three radios show two variables; a change reaches all that show it.
  xpsim::SetValue("sim/cockpit/radios/com1_freq_hz", 12345);
  RefreshAllControllers();
  EXPECT_STREQ(Unit<OVR1Controller>(OVDEV_MODEL_R1, 1)->shownValueText(),
               Unit<OVR1Controller>(OVDEV_MODEL_R1, 2)->shownValueText());
  EXPECT_STRNE(Unit<OVR1Controller>(OVDEV_MODEL_R1, 0)->shownValueText(),
               Unit<OVR1Controller>(OVDEV_MODEL_R1, 1)->shownValueText());
}

TEST_F(RigReads, AUnitRefreshedOnItsOwnReadsFreshValues) {
  ResizeControllers(OVDEV_MODEL_B8, 2);
  for (int unit = 0; unit < 2; ++unit)
    FindController(OVDEV_MODEL_B8, unit)->AssignFunction('1', STROBE_LTS, -1, -1);
  RefreshAllControllers();
  xpsim::SetValue(kStrobe, 1);
  // Outside a refresh pass (a unit configured or updated alone) nothing is cached.
  auto* b8 = Unit<OVB8Controller>(OVDEV_MODEL_B8, 1);
  b8->Update();
  EXPECT_EQ(b8->ledBits(), 0x01);
}

TEST_F(RigReads, GearPanelsShareOneReadOfTheLegsPerPass) {
  constexpr const char* kGearDeploy = "sim/aircraft/parts/acf_gear_deploy";
  for (int i = 0; i < xpsim::DatarefSize(kGearDeploy); ++i) xpsim::SetValue(kGearDeploy, 1.0, i);
  ResizeControllers(OVDEV_MODEL_GTW, 3);
  RefreshAllControllers();  // each panel looks the dataref up on its first refresh
  long power = 0;
  {
    SourcePass pass;
    power = ReadsOf([] { isPanelPowered(false); });
  }
  EXPECT_EQ(ReadsOf([] { RefreshAllControllers(); }), 1 + power);
  const uint8_t down = Unit<OVGTWController>(OVDEV_MODEL_GTW, 0)->ledBits();
  EXPECT_NE(down, 0);
  for (int unit = 1; unit < 3; ++unit)
    EXPECT_EQ(Unit<OVGTWController>(OVDEV_MODEL_GTW, unit)->ledBits(), down) << unit;

  // Legs up: every panel goes dark; a panel updated on its own reads the legs itself.
  for (int i = 0; i < xpsim::DatarefSize(kGearDeploy); ++i) xpsim::SetValue(kGearDeploy, 0.0, i);
  auto* alone = Unit<OVGTWController>(OVDEV_MODEL_GTW, 2);
  alone->Update();
  EXPECT_EQ(alone->ledBits(), 0);
  RefreshAllControllers();
  for (int unit = 0; unit < 3; ++unit)
    EXPECT_EQ(Unit<OVGTWController>(OVDEV_MODEL_GTW, unit)->ledBits(), 0) << unit;
}
