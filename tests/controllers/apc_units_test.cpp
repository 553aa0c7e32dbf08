// The OV-APC on the simulated host's virtual HID bus: real device drivers with reader
// and writer threads, the controller configured from XPOV.ini, each frame's work done by
// hand (the queued events, then a refresh of every controller).
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/bus_fixture.h"
#include "controllers/autopilot_panel.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

// Checks the path between panel and simulator in both directions: dataref values out to the
// displays and LEDs, and knob, button and switch reports back into datarefs, key strokes and
// commands. A test calls Start, or takes the same steps by hand, then either sets datarefs and
// refreshes, or sends input through Input, which does that frame's work before it returns. Output
// reaches the module from a writer thread, so display and LED checks poll until the expected state
// appears. Where nothing should be sent, tests compare counts of received reports instead.
constexpr const char* kCourse = "sim/cockpit/radios/nav1_obs_degm";
constexpr const char* kHeading = "sim/cockpit/autopilot/heading_mag";
constexpr const char* kSpeed = "sim/cockpit/autopilot/airspeed";
constexpr const char* kIsMach = "sim/cockpit/autopilot/airspeed_is_mach";
constexpr const char* kVerticalSpeed = "sim/cockpit/autopilot/vertical_velocity";
constexpr const char* kAltitude = "sim/cockpit/autopilot/altitude";
constexpr const char* kApState = "sim/cockpit/autopilot/autopilot_state";
constexpr const char* kApMode = "sim/cockpit/autopilot/autopilot_mode";
constexpr const char* kBackCourse = "sim/cockpit/autopilot/backcourse_on";
constexpr const char* kAvionics = "sim/cockpit/electrical/avionics_on";
constexpr const char* kBattery = "sim/cockpit/electrical/battery_on";

// Report ids of the five displays and the LEDs.
constexpr int kDisplayReports[] = {3, 5, 7, 9, 11};
constexpr int kLedReport = 13;

using Values = std::vector<std::pair<const char*, double>>;

class APCUnits : public testing::BusTest {
 public:
  // Plugs the panel, opens the device layer and loads the unit from these settings.
  void Start(const std::string& section = "") {
    unit_ = xpsim::Plug("OV-APC");
    Settings(section);
    OpenAndLoad(OVDEV_MODEL_APC, 1);
  }
  static void Settings(const std::string& section) {
    WriteSettings("[OVAPC_1]\n" + section);
  }
  static void SetAll(const Values& values) {
    for (const auto& [path, value] : values) Set(path, value);
  }
  // One frame's work after an input: its events, then the refresh they cause.
  void Input(const std::function<void()>& send) {
    send();
    ASSERT_TRUE(xpsim::WaitInputConsumed(unit_));
    DrainControlEvents();
    RefreshAllControllers();
  }
  void Press(int button) {
    Input([&] { xpsim::Press(unit_, button); });
    Input([&] { xpsim::Release(unit_, button); });
  }
  void Turn(int knob, int count) {
    Input([&] { xpsim::Turn(unit_, std::to_string(knob), count); });
  }
  void Switch(bool set) {
    Input([&] { xpsim::SetSwitch(unit_, 9, set); });
  }
  // The five displays and the LEDs as the module last got them; waits for the writer.
  bool Shows(const std::vector<std::string>& texts) const {
    return xpsim::WaitFor([&] {
      for (size_t d = 0; d < texts.size(); ++d)
        if (!xpsim::DisplayShows(unit_, std::to_string(d + 1), texts[d])) return false;
      return true;
    });
  }
  std::string Seen() const {
    std::string s;
    for (int d = 1; d <= 5; ++d)
      s += "\"" + xpsim::DisplayText(unit_, std::to_string(d)).value_or("?") + "\" ";
    return s + xpsim::DescribeUnit(unit_);
  }
  bool LedsAre(int mask) const {
    return xpsim::WaitFor([&] { return xpsim::Leds(unit_) == mask; });
  }
  // Reports the module has received with that id, once everything queued before has
  // been written (the writer sends in order; a brightness report closes the line).
  int Sent(int reportId) {
    const int level = ++level_ % 16;
    OVDev_APC_SetBrightness(0, level);
    EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::Brightness(unit_) == level; }));
    return xpsim::ReportCount(unit_, reportId);
  }

  // The name Plug returned, which the virtual bus calls use to find this module. It is empty until
  // the test plugs one.
  std::string unit_;
  int level_ = 0;
};

TEST_F(APCUnits, DisplaysAndLedsShowTheSimulator) {
  struct Case {
    const char* what;
    Values values;
    std::vector<std::string> shown;
    int leds;
  };
  // The cases build on each other: each lists only the datarefs it changes, and the rest keep
  // their values. The Mach case still expects course 123 from the first one, so reordering or
  // removing a case changes what later ones show.
  const Case cases[] = {
      {"the standard layout's values",
       {{kCourse, 123}, {kHeading, 45}, {kSpeed, 250}, {kVerticalSpeed, -700}, {kAltitude, 5000}},
       {"123", "045", "250", " -0700", " 05000"}, 0x00},
      {"a Mach number", {{kIsMach, 1}, {kSpeed, 0.78f}}, {"123", "045", "0.78", " -0700", " 05000"},
       0x08},
      {"the ends of the knobs' ranges",
       {{kIsMach, 0}, {kCourse, 1}, {kHeading, 360}, {kSpeed, 995}, {kVerticalSpeed, 9900},
        {kAltitude, 99900}},
       {"001", "360", "995", " 09900", " 99900"}, 0x00},
      {"values wider than the knobs set",
       {{kAltitude, 100000}, {kVerticalSpeed, -10000}, {kSpeed, 0}},
       {"001", "360", "000", "-10000", "100000"}, 0x00},
      {"saturated and NaN values",
       {{kAltitude, 1e12}, {kVerticalSpeed, std::nan("")}, {kIsMach, 1}, {kSpeed, std::nan("")}},
       {"001", "360", "nan", " 00000", "214748"}, 0x08},
      {"heading hold, altitude hold and the autopilot on",
       {{kIsMach, 0}, {kSpeed, 250}, {kApState, 2 | 32}, {kApMode, 2}, {kAltitude, 5000},
        {kVerticalSpeed, -700}},
       {"001", "360", "250", " -0700", " 05000"}, 0x92},
      {"lateral and vertical navigation: LNAV and the approach",
       {{kApState, 512 | 2048}, {kApMode, 1}}, {"001", "360", "250", " -0700", " 05000"}, 0x21},
      {"back course", {{kApState, 0}, {kBackCourse, 1}}, {"001", "360", "250", " -0700", " 05000"},
       0x40},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAll(c.values);
    RefreshAllControllers();
    EXPECT_TRUE(Shows(c.shown)) << Seen();
    EXPECT_TRUE(LedsAre(c.leds)) << Seen();
  }
}

// Each row sets its starting values, works one control and compares the datarefs afterwards, plus
// one display where a knob or the Mach button changes what it shows.
TEST_F(APCUnits, WhatEachControlDoes) {
  struct Case {
    const char* what;
    Values before;
    std::function<void(APCUnits&)> act;
    Values after;
    int display;  // 0: none to look at
    const char* shown;
  };
  // Order matters for the last two rows: the switch must already be set for clearing it to be a
  // real change. For button 4, 250 knots is about 128.6 m/s, and divided by 340.3 that gives Mach
  // 0.378.
  const Case cases[] = {
      {"knob 1 steps the course", {{kCourse, 123}}, [](APCUnits& t) { t.Turn(1, 1); },
       {{kCourse, 124}}, 1, "124"},
      {"knob 2 steps the heading by one degree", {{kHeading, 45}},
       [](APCUnits& t) { t.Turn(2, 1); }, {{kHeading, 46}}, 2, "046"},
      {"... and wraps past 1 to 360", {{kHeading, 1}}, [](APCUnits& t) { t.Turn(2, -1); },
       {{kHeading, 360}}, 2, "360"},
      {"knob 3 steps knots by five", {{kIsMach, 0}, {kSpeed, 250}},
       [](APCUnits& t) { t.Turn(3, 2); }, {{kSpeed, 260}}, 3, "260"},
      {"... and Mach by hundredths", {{kIsMach, 1}, {kSpeed, 0.78f}},
       [](APCUnits& t) { t.Turn(3, 2); }, {{kSpeed, 0.8f}}, 3, "0.80"},
      {"knob 4 steps the vertical speed by 100", {{kVerticalSpeed, -700}},
       [](APCUnits& t) { t.Turn(4, -1); }, {{kVerticalSpeed, -800}}, 4, " -0800"},
      {"knob 5 steps the altitude by 100", {{kAltitude, 5000}},
       [](APCUnits& t) { t.Turn(5, 1); }, {{kAltitude, 5100}}, 5, " 05100"},
      {"... and stops at 0", {{kAltitude, 0}}, [](APCUnits& t) { t.Turn(5, -3); },
       {{kAltitude, 0}}, 5, " 00000"},
      {"button 1: LNAV", {{kApState, 0}}, [](APCUnits& t) { t.Press(1); }, {{kApState, 512}}, 0,
       nullptr},
      {"button 2: heading hold", {{kApState, 0}}, [](APCUnits& t) { t.Press(2); },
       {{kApState, 2}}, 0, nullptr},
      {"button 3: autothrottle", {{kApState, 0}}, [](APCUnits& t) { t.Press(3); },
       {{kApState, 1}}, 0, nullptr},
      {"button 4: knots to Mach, keeping the speed",
       {{kIsMach, 0}, {kSpeed, 250}, {"sim/weather/sigma", 1},
        {"sim/weather/speed_sound_ms", 340.3}},
       [](APCUnits& t) { t.Press(4); }, {{kIsMach, 1}, {kSpeed, 0.378f}}, 3, "0.38"},
      {"button 5: altitude hold", {{kApState, 0}}, [](APCUnits& t) { t.Press(5); },
       {{kApState, 32}}, 0, nullptr},
      {"button 6: approach, lateral and vertical", {{kApState, 0}},
       [](APCUnits& t) { t.Press(6); }, {{kApState, 512 | 2048}}, 0, nullptr},
      {"button 7: back course", {{kBackCourse, 0}}, [](APCUnits& t) { t.Press(7); },
       {{kBackCourse, 1}}, 0, nullptr},
      {"button 8: the autopilot on", {{kApMode, 0}}, [](APCUnits& t) { t.Press(8); },
       {{kApMode, 2}}, 0, nullptr},
      {"... and off", {{kApMode, 2}}, [](APCUnits& t) { t.Press(8); }, {{kApMode, 0}}, 0, nullptr},
      {"the switch set disengages the autopilot", {{kApMode, 2}},
       [](APCUnits& t) { t.Switch(true); }, {{kApMode, 0}}, 0, nullptr},
      {"... and cleared does nothing to it", {{kApMode, 2}}, [](APCUnits& t) { t.Switch(false); },
       {{kApMode, 2}}, 0, nullptr},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetAll(c.before);
    RefreshAllControllers();
    c.act(*this);
    // The tolerance covers values such as 0.78f that are stored as floats and the rounded 0.378 of
    // the Mach conversion.
    for (const auto& [path, value] : c.after) EXPECT_NEAR(Get(path), value, 1e-3) << path;
    if (c.display != 0) {
      EXPECT_TRUE(xpsim::WaitFor(
          [&] { return xpsim::DisplayShows(unit_, std::to_string(c.display), c.shown); }))
          << Seen();
    }
  }
  // Every mode button's LED reads its mode back.
  Set(kApState, 512 | 2048 | 2 | 1 | 32);
  Set(kIsMach, 1);
  Set(kBackCourse, 1);
  Set(kApMode, 2);
  RefreshAllControllers();
  // All eight bits are expected because the datarefs above turn on the mode behind every button.
  EXPECT_TRUE(LedsAre(0xFF)) << Seen();
}

// The bytes are the report id, five knob counts, the button bits and the switch. 0x86 has bits 1,
// 2 and 7 set, which are buttons 2, 3 and 8.
TEST_F(APCUnits, SeveralChangesInOneReportAreEachHandledKnobsButtonsThenSwitch) {
  Start();
  Set(kHeading, 45);
  Set(kApMode, 0);
  Set(kApState, 0);
  xpsim::ClearRecords();
  // Knob 2 one step, buttons 2 and 3, button 8 and the switch, in one report. The
  // autopilot goes on (button 8) before the switch disengages it.
  Input([&] { xpsim::SendRaw(unit_, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x86, 0x01}); });
  EXPECT_EQ(Get(kHeading), 46);
  EXPECT_EQ(Get(kApState), 2 | 1);
  // Button 8 raises the mode from 0 to 2 and the switch brings it back to 0. Handled the other way
  // round, it would end at 2.
  EXPECT_EQ(Get(kApMode), 0);
  EXPECT_EQ(Keys(), (std::vector<int>{xplm_key_otto_hdg, xplm_key_otto_atr}));
  int disengages = 0;
  // Counts presses only, since the command button's release is recorded as an event too.
  for (const auto& [button, pressed] : Buttons()) disengages += button == xplm_joy_ott_dis && pressed;
  EXPECT_EQ(disengages, 1);
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::DisplayShows(unit_, "2", "046"); })) << Seen();
  EXPECT_TRUE(LedsAre(0x06)) << Seen();

  // All of it let go in one report: the push buttons' releases do nothing more.
  xpsim::ClearRecords();
  // A knob byte is the movement in this report, not a position, so zero means no turn and the
  // heading stays at 46.
  Input([&] { xpsim::SendRaw(unit_, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); });
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(Get(kApState), 2 | 1);
  EXPECT_EQ(Get(kHeading), 46);
}

TEST_F(APCUnits, ReloadWithTheSwitchSetFollowsTheModuleAndFliesNothing) {
  // The switch is set on the module before the plugin opens it.
  unit_ = xpsim::Plug("OV-APC");
  xpsim::SetSwitch(unit_, 9, true);
  Set("sim/cockpit/switches/pitot_heat_on", 0);
  Set(kApMode, 2);
  Settings("Function9=PITOT_HEAT\n");
  OVDev_Open(nullptr);
  BuildControllers();
  OVDev_SetInputCallback(ModuleInputCallback);
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  EXPECT_EQ(Get("sim/cockpit/switches/pitot_heat_on"), 1);

  // Reassigned, in both switch positions, and reloaded as the window does.
  for (bool set : {true, false}) {
    SCOPED_TRACE(set ? "set" : "clear");
    Settings("Function9=PITOT_HEAT\n");
    LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
    Switch(set);
    xpsim::ClearRecords();
    for (const char* section : {"", "Function9=AP_DISENGAGE\n", "Function9=AP_HDG_HOLD\n",
                                "Function9=FLAPS_UP_DOWN\n", ""}) {
      Settings(section);
      LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
    }
    EXPECT_TRUE(Buttons().empty());
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Get(kApMode), 2);
    EXPECT_EQ(Get("sim/cockpit/switches/pitot_heat_on"), set ? 1 : 0);
  }
}

TEST_F(APCUnits, WithoutAvionicsThePanelIsDarkAndItsControlsStillAct) {
  Start();
  Set(kAltitude, 5000);
  Set(kBackCourse, 1);
  RefreshAllControllers();
  // Course, heading, speed and vertical speed are what the simulator holds after a reset; only the
  // altitude is set by this test.
  ASSERT_TRUE(Shows({"090", "090", "120", " 00000", " 05000"})) << Seen();
  ASSERT_TRUE(LedsAre(0x40));

  Set(kAvionics, 0);  // battery still on
  RefreshAllControllers();
  EXPECT_TRUE(Shows({"", "", "", "", ""})) << Seen();
  EXPECT_TRUE(LedsAre(0x00));
  Turn(5, 2);
  Press(7);
  EXPECT_EQ(Get(kAltitude), 5200);
  EXPECT_EQ(Get(kBackCourse), 0);
  // Dark stays dark without sending it again.
  const int sent = Sent(kDisplayReports[4]);
  RefreshAllControllers();
  RefreshAllControllers();
  // Sent waits until earlier output has been written, so an equal count proves that neither
  // refresh queued another blank text for display 5.
  EXPECT_EQ(Sent(kDisplayReports[4]), sent);

  Set(kAvionics, 1);
  // Turns back course on again, and its refresh also relights the panel. Display 5 then shows the
  // 5200 that was dialled while it was dark.
  Press(7);
  EXPECT_TRUE(Shows({"090", "090", "120", " 00000", " 05200"})) << Seen();
  EXPECT_TRUE(LedsAre(0x40));

  // No electrical power at all: dark too.
  Set(kBattery, 0);
  // Avionics is still on here, so the battery alone darkens the panel.
  RefreshAllControllers();
  EXPECT_TRUE(Shows({"", "", "", "", ""})) << Seen();
  EXPECT_TRUE(LedsAre(0x00));
}

// An empty FunctionC unbinds knob 3. Its display stays blank and gets no report while its
// neighbours update, and four steps of the knob leave the speed at 250.
TEST_F(APCUnits, UnboundThirdKnobLeavesItsDisplayAlone) {
  Start("FunctionC=\n");
  Set(kVerticalSpeed, -700);
  Set(kAltitude, 5000);
  RefreshAllControllers();
  ASSERT_TRUE(Shows({"090", "090", "", " -0700", " 05000"})) << Seen();
  const int sent = Sent(kDisplayReports[2]);
  Set(kSpeed, 250);
  Set(kVerticalSpeed, 1500);
  Set(kAltitude, 12000);
  Turn(3, 4);
  RefreshAllControllers();
  EXPECT_TRUE(Shows({"090", "090", "", " 01500", " 12000"})) << Seen();
  EXPECT_EQ(Sent(kDisplayReports[2]), sent);
  EXPECT_EQ(Get(kSpeed), 250);
}

TEST_F(APCUnits, OutputsAreSentOnlyWhenTheyChange) {
  Start();
  RefreshAllControllers();
  ASSERT_TRUE(Shows({"090", "090", "120", " 00000", " 05000"})) << Seen();
  int before[5];
  for (int d = 0; d < 5; ++d) before[d] = Sent(kDisplayReports[d]);
  const int leds = Sent(kLedReport);
  Set(kHeading, 91);
  // Three refreshes after one change must give a single report for display 2; a controller that
  // resent unchanged text would give three.
  for (int i = 0; i < 3; ++i) RefreshAllControllers();
  ASSERT_TRUE(Shows({"090", "091"})) << Seen();
  for (int d = 0; d < 5; ++d)
    EXPECT_EQ(Sent(kDisplayReports[d]), before[d] + (d == 1 ? 1 : 0)) << "display " << d + 1;
  EXPECT_EQ(Sent(kLedReport), leds);
}

}  // namespace
}  // namespace xpov
