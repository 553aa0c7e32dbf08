// The OV-GTW on the simulated host's virtual HID bus: real device drivers with reader and
// writer threads, the controller configured from XPOV.ini, each frame's work done by hand
// (the queued events, then a refresh of every controller).
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/bus_fixture.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/gear_throttle.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "settings/store.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

constexpr const char* kGearHandle = "sim/cockpit/switches/gear_handle_status";
constexpr const char* kParkBrake = "sim/flightmodel/controls/parkbrake";
constexpr const char* kElevatorTrim = "sim/flightmodel/controls/elv_trim";
constexpr const char* kGearDeploy = "sim/aircraft/parts/acf_gear_deploy";
constexpr const char* kBattery = "sim/cockpit/electrical/battery_on";
constexpr const char* kAvionics = "sim/cockpit/electrical/avionics_on";
constexpr int kFlapsUp = 47;
constexpr int kFlapsDown = 48;
constexpr int kLedReport = 2;
// Switch numbers on the virtual module: bit 0 the lever, bits 1 and 2 the flap switch.
constexpr int kLever = 1;
constexpr int kFlapsTowardsBit1 = 2;
constexpr int kFlapsTowardsBit2 = 3;
// The module always gets these two LED bits set.
constexpr int kForcedBits = 0x03;

class GTWUnits : public testing::BusTest {
 public:
  // Plugs the unit (its switches set as given before the plugin opens it), opens the
  // device layer and loads the unit from these settings.
  void Start(const std::string& section = "", const std::vector<int>& switchesOn = {}) {
    unit_ = xpsim::Plug("OV-GTW");
    for (int s : switchesOn) xpsim::SetSwitch(unit_, s, true);
    WriteSettings("[OVGTW_1]\n" + section);
    OpenAndLoad(OVDEV_MODEL_GTW, 1);
  }
  // One frame's work after an input: its events, then the refresh they cause.
  int Input(const std::function<void()>& send) {
    send();
    EXPECT_TRUE(xpsim::WaitInputConsumed(unit_));
    const int handled = DrainControlEvents();
    RefreshAllControllers();
    return handled;
  }
  int Switch(int number, bool on) {
    return Input([&] { xpsim::SetSwitch(unit_, number, on); });
  }
  int Turn(int count) {
    return Input([&] { xpsim::Turn(unit_, "wheel", count); });
  }
  int Repeat(int reports) {
    return Input([&] { xpsim::RepeatInput(unit_, reports); });
  }
  static void Ratios(float leg1, float leg2, float leg3) {
    Set(kGearDeploy, leg1, 0);
    Set(kGearDeploy, leg2, 1);
    Set(kGearDeploy, leg3, 2);
  }
  bool LedsAre(int mask) const {
    return xpsim::WaitFor([&] { return xpsim::Leds(unit_) == (mask | kForcedBits); });
  }
  std::string Seen() const { return xpsim::DescribeUnit(unit_); }
  // Reports the module has received with that id, once everything queued before has
  // been written (the writer sends in order; a brightness report closes the line).
  int Sent(int reportId) {
    const int level = ++level_ % 16;
    OVDev_GTW_SetBrightness(0, level);
    EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::Brightness(unit_) == level; }));
    return xpsim::ReportCount(unit_, reportId);
  }
  static int Presses(int button) {
    int n = 0;
    for (const auto& [b, pressed] : Buttons()) n += b == button && pressed;
    return n;
  }

  std::string unit_;
  int level_ = 0;
};

TEST_F(GTWUnits, LeverBothWaysForTheGearAndForAnotherFunction) {
  const struct {
    const char* section;
    const char* dataref;
    double whenSet;
    double whenClear;
  } cases[] = {
      {"", kGearHandle, 0, 1},  // the default: lever up raises the gear
      {"FunctionL=LANDING_GEAR\n", kGearHandle, 0, 1},
      {"FunctionL=PARKING_BRAKE\n", kParkBrake, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    Start(c.section);
    Set(c.dataref, c.whenClear);
    EXPECT_EQ(Switch(kLever, true), 1);
    EXPECT_EQ(Get(c.dataref), c.whenSet);
    EXPECT_EQ(Switch(kLever, false), 1);
    EXPECT_EQ(Get(c.dataref), c.whenClear);
    // The flap switch moved: the lever did not, and the gear stays.
    Set(c.dataref, c.whenSet);
    Switch(kFlapsTowardsBit2, true);
    Switch(kFlapsTowardsBit2, false);
    EXPECT_EQ(Get(c.dataref), c.whenSet);
    Stop();
  }
}

TEST_F(GTWUnits, HeldFlapSwitchStepsTheFlapsInEveryReport) {
  Start();
  Switch(kFlapsTowardsBit2, true);
  EXPECT_EQ(Repeat(3), 3);
  EXPECT_EQ(Presses(kFlapsUp), 4);
  Switch(kFlapsTowardsBit2, false);  // let go: no further step
  Repeat(2);
  EXPECT_EQ(Presses(kFlapsUp), 4);
  Switch(kFlapsTowardsBit1, true);
  Repeat(1);
  Switch(kFlapsTowardsBit1, false);
  EXPECT_EQ(Presses(kFlapsDown), 2);
  EXPECT_EQ(Presses(kFlapsUp), 4);
}

TEST_F(GTWUnits, WheelTrimsByGainStepsPerCount) {
  const struct {
    const char* section;
    int count;
    double before;
    double after;
  } cases[] = {
      {"WHEEL_GAIN=3\n", -2, 0.1, 0.094},
      {"", 5, 0.0, 0.005},  // gain 1
      {"WHEEL_GAIN=15\n", 100, 0.0, 0.5},  // gain 10, and the trim's end
      {"WHEEL_GAIN=10\n", -300, 0.0, -0.5},  // several reports of one turn
      {"FunctionW=AILERON_TRIM\n", 5, 0.1, 0.1},  // the elevator trim left alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section + std::to_string(c.count));
    Start(c.section);
    Set(kElevatorTrim, c.before);
    Turn(c.count);
    EXPECT_NEAR(Get(kElevatorTrim), c.after, 1e-5);
    Stop();
  }
}

TEST_F(GTWUnits, GearLightsFollowTheDeployRatios) {
  const struct {
    float ratios[3];
    int leds;
  } cases[] = {
      {{1.0f, 0.5f, 0.0f}, 0x84}, {{1.0f, 1.0f, 1.0f}, 0xA8}, {{0.0f, 0.0f, 0.0f}, 0x00},
      {{0.3f, 0.6f, 0.9f}, 0x54}, {{0.0f, 1.0f, 0.2f}, 0x18}, {{1.0f, 0.0f, 1.0f}, 0xA0},
  };
  Start();
  EXPECT_TRUE(LedsAre(0xA8)) << Seen();  // a parked aircraft: three down
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leds);
    Ratios(c.ratios[0], c.ratios[1], c.ratios[2]);
    RefreshAllControllers();
    EXPECT_TRUE(LedsAre(c.leds)) << Seen();
  }
  // The lights show the aircraft's gear whatever the lever does.
  Switch(kLever, true);
  EXPECT_TRUE(LedsAre(0xA0)) << Seen();
}

TEST_F(GTWUnits, VersionsBefore800ReadBeyondXPlanesTenRatios) {
  const struct {
    int version;
    int leds;
  } cases[] = {{650, 0x00}, {750, 0x00}, {800, 0xA8}, {11550, 0xA8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    xpsim::SetVersions(c.version);
    Fill(kGearDeploy, 1.0);
    Start();
    RefreshAllControllers();
    EXPECT_TRUE(LedsAre(c.leds)) << Seen();
    Stop();
  }
}

TEST_F(GTWUnits, WithoutPowerTheLightsAreDarkAndTheControlsStillAct) {
  Start();
  EXPECT_TRUE(LedsAre(0xA8)) << Seen();
  Set(kAvionics, 0);  // not needed by the lights
  RefreshAllControllers();
  EXPECT_TRUE(LedsAre(0xA8)) << Seen();
  Set(kBattery, 0);
  RefreshAllControllers();
  EXPECT_TRUE(LedsAre(0x00)) << Seen();
  Set(kGearHandle, 1);
  Set(kElevatorTrim, 0);
  Switch(kLever, true);
  Turn(2);
  Switch(kFlapsTowardsBit1, true);
  Switch(kFlapsTowardsBit1, false);
  EXPECT_EQ(Get(kGearHandle), 0);
  EXPECT_NEAR(Get(kElevatorTrim), 0.002, 1e-6);
  EXPECT_EQ(Presses(kFlapsDown), 1);
  EXPECT_TRUE(LedsAre(0x00)) << Seen();
  Ratios(0.5f, 0.5f, 0.5f);  // the gear on its way up
  Set(kBattery, 1);
  RefreshAllControllers();
  EXPECT_TRUE(LedsAre(0x54)) << Seen();
}

TEST_F(GTWUnits, AttachReadsTheLeverSoItsPositionActsOnlyWhenMoved) {
  Start("", {kLever});  // the lever is up when the plugin starts
  EXPECT_EQ(Turn(1), 1);  // the report carries the lever: no news
  EXPECT_EQ(Writes(kGearHandle), 0);
  EXPECT_EQ(Get(kGearHandle), 1);
  EXPECT_EQ(Switch(kLever, false), 1);
  EXPECT_EQ(Writes(kGearHandle), 1);
  EXPECT_EQ(Get(kGearHandle), 1);
  // Moved while the plugin was away (disabled): the next enable reads it again.
  OVDev_CloseAll();
  xpsim::SetSwitch(unit_, kLever, true);
  OVDev_Open(nullptr);
  BuildControllers();
  OVDev_SetInputCallback(ModuleInputCallback);
  EXPECT_EQ(Repeat(1), 0);
  EXPECT_EQ(Writes(kGearHandle), 1);
}

TEST_F(GTWUnits, OneReportWithWheelLeverAndFlapSwitchActsOnAllThree) {
  Start();
  Set(kGearHandle, 1);
  Set(kElevatorTrim, 0);
  // Wheel -2, lever up, flap switch towards bit 2.
  EXPECT_EQ(Input([&] { xpsim::SendRaw(unit_, {0x01, 0xFE, 0x05}); }), 3);
  EXPECT_NEAR(Get(kElevatorTrim), -0.002, 1e-6);
  EXPECT_EQ(Get(kGearHandle), 0);
  EXPECT_EQ(Presses(kFlapsUp), 1);
  // Lever down and flap switch let go together.
  EXPECT_EQ(Input([&] { xpsim::SendRaw(unit_, {0x01, 0x00, 0x00}); }), 2);
  EXPECT_EQ(Get(kGearHandle), 1);
  EXPECT_EQ(Presses(kFlapsUp), 1);
}

TEST_F(GTWUnits, LightsAreSentOnlyWhenTheyChangeAndAgainAfterBlank) {
  Start();
  EXPECT_TRUE(LedsAre(0xA8)) << Seen();
  const int sent = Sent(kLedReport);
  for (int i = 0; i < 3; ++i) RefreshAllControllers();
  Set(kBattery, 0);
  RefreshAllControllers();
  RefreshAllControllers();  // dark already: nothing more
  EXPECT_EQ(Sent(kLedReport), sent + 1);
  Set(kBattery, 1);
  RefreshAllControllers();
  EXPECT_EQ(Sent(kLedReport), sent + 2);
  BlankAllControllers();
  EXPECT_TRUE(LedsAre(0x00)) << Seen();
  RefreshAllControllers();
  EXPECT_TRUE(LedsAre(0xA8)) << Seen();
  EXPECT_EQ(Sent(kLedReport), sent + 4);
}

}  // namespace
}  // namespace xpov
