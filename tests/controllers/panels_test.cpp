// The button and switch panels against the simulated X-Plane's datarefs, commands and
// keys. The controllers are used directly (no device is open, so their LED writes go
// nowhere, but the mask they last sent is visible).
#include <string>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "bindings/power.h"
#include "bindings/sources.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "controllers/panels.h"
#include "xpsim/sim.h"
#include "plugin_fixture.h"

using namespace xpov;

namespace {

class Panels : public xpov::testing::PluginTest {
 protected:
  static double Get(const char* path, int index = 0) { return xpsim::GetValue(path, index); }
  static int Presses(int button) {
    int n = 0;
    for (const auto& e : xpsim::ButtonEvents()) n += e.button == button && e.pressed;
    return n;
  }
};

constexpr const char* kStrobe = "sim/cockpit/electrical/strobe_lights_on";

}  // namespace

TEST_F(Panels, B8ButtonTogglesItsDatarefAndTheLedFollowsTheSimulator) {
  OVB8Controller b8(0);
  b8.AssignFunction('3', STROBE_LTS, -1, -1);
  xpsim::SetValue(kStrobe, 0);
  b8.Update();
  EXPECT_EQ(b8.ledBits(), 0x00);

  b8.HandleControl(2, 1);
  EXPECT_EQ(Get(kStrobe), 1);
  b8.HandleControl(2, 0);  // a toggle ignores the release
  EXPECT_EQ(Get(kStrobe), 1);
  b8.Update();
  EXPECT_EQ(b8.ledBits(), 0x04);

  xpsim::SetValue(kStrobe, 0);  // switched off in the cockpit
  b8.Update();
  EXPECT_EQ(b8.ledBits(), 0x00);

  // Unassigned buttons and controls out of range do nothing.
  b8.HandleControl(0, 1);
  b8.HandleControl(8, 1);
  b8.HandleControl(-1, 1);
  EXPECT_EQ(Get(kStrobe), 0);
}

TEST_F(Panels, APanelSharingAnotherPanelsReadKeepsItsBindingStatesInStep) {
  OVB8Controller first(0);
  OVB8Controller second(1);
  first.AssignFunction('3', STROBE_LTS, -1, -1);
  second.AssignFunction('3', STROBE_LTS, -1, -1);
  // The first panel reads the simulator; the second gets that value.
  const auto refresh = [&] {
    SourcePass pass;
    first.Update();
    second.Update();
  };
  const auto expectState = [&](int state) {
    EXPECT_EQ(second.binding(2).state(), state);
    EXPECT_EQ(second.binding(2).condition(0).state, state);
    EXPECT_EQ(second.ledBits(), state == 1 ? 0x04 : 0x00);
  };
  xpsim::SetValue(kStrobe, 1);
  refresh();
  expectState(1);
  xpsim::SetValue(kStrobe, 0);
  refresh();
  expectState(0);

  // A press that the cockpit undoes before the next refresh: the LED never lit, yet the
  // binding's state goes back to the simulator's.
  second.HandleControl(2, 1);
  EXPECT_EQ(second.binding(2).state(), 1);
  xpsim::SetValue(kStrobe, 0);
  refresh();
  expectState(0);
}

TEST_F(Panels, S8SwitchPositionsAndTheTwoInvertedFunctions) {
  struct Case {
    FunctionId function;
    const char* dataref;
    double whenOn;
    double whenOff;
  };
  const Case cases[] = {
      {PITOT_HEAT, "sim/cockpit/switches/pitot_heat_on", 1, 0},
      {LANDING_GEAR, "sim/cockpit/switches/gear_handle_status", 0, 1},  // up raises the gear
      {BATTERY_MASTER, "sim/cockpit/electrical/battery_on", 1, 0},
      {ENG_ALL_FUEL_PUMP, "sim/cockpit/engine/fuel_pump_on", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(functionName(c.function));
    OVS8Controller s8(0);
    s8.AssignFunction('5', c.function, -1, -1);
    s8.HandleControl(4, 1);
    EXPECT_EQ(Get(c.dataref), c.whenOn);
    s8.HandleControl(4, 1);  // the same position again changes nothing
    EXPECT_EQ(Get(c.dataref), c.whenOn);
    s8.HandleControl(4, 0);
    EXPECT_EQ(Get(c.dataref), c.whenOff);
  }
}

TEST_F(Panels, S8DisengageSwitchSendsTheDisengageCommandWhenSwitchedOff) {
  OVS8Controller s8(0);
  s8.AssignFunction('1', AP_DISENGAGE, -1, -1);
  xpsim::ClearRecords();
  s8.HandleControl(0, 1);
  EXPECT_EQ(Presses(xplm_joy_ott_dis), 0);
  s8.HandleControl(0, 0);
  EXPECT_EQ(Presses(xplm_joy_ott_dis), 1);
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_ott_dis));
}

TEST_F(Panels, HeldStarterIsLetGoWhenRebuiltClearedOrBlankedAtDisable) {
  OVB8Controller b8(0);
  b8.AssignFunction('1', ENG_1_START, -1, -1);
  b8.HandleControl(0, 1);
  EXPECT_TRUE(xpsim::IsButtonHeld(xplm_joy_start_0));
  b8.HandleControl(0, 0);
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_start_0));

  b8.HandleControl(0, 1);
  b8.AssignFunction('1', ENG_1_START, -1, -1);  // reloaded from the settings
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_start_0));

  b8.HandleControl(0, 1);
  b8.AssignFunction('1', NADA, -1, -1);  // cleared in the window
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_start_0));

  OVS8Controller s8(0);
  s8.AssignFunction('2', ENG_ALL_START, -1, -1);
  s8.HandleControl(1, 1);
  EXPECT_TRUE(xpsim::IsButtonHeld(xplm_joy_start_all));
  BlankAllControllers();  // the disable path
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_start_all));
}

TEST_F(Panels, KB12KnobsStepTheFineDigitsOfTheirDisplayFunction) {
  OVKB12Controller kb(0);
  kb.AssignFunction('A', ALTIMETER, -1, -1);
  kb.AssignFunction('B', XPDR, -1, -1);
  kb.AssignFunction('C', PITOT_HEAT, -1, -1);  // not a display function: knob stays unbound
  kb.AssignFunction('D', NADA, -1, -1);
  EXPECT_NE(kb.knob(0), nullptr);
  EXPECT_EQ(kb.knob(2), nullptr);
  EXPECT_EQ(kb.knob(3), nullptr);

  xpsim::SetValue("sim/cockpit/misc/barometer_setting", 29.92);
  xpsim::SetValue("sim/cockpit/radios/transponder_code", 1277);
  const double pitot = Get("sim/cockpit/switches/pitot_heat_on");
  kb.HandleControl(8, 1);
  EXPECT_NEAR(Get("sim/cockpit/misc/barometer_setting"), 29.93, 1e-4);
  kb.HandleControl(9, 1);  // the fine pair of digits wraps without carrying
  EXPECT_EQ(Get("sim/cockpit/radios/transponder_code"), 1200);
  kb.HandleControl(10, 5);
  kb.HandleControl(11, -5);
  EXPECT_EQ(Get("sim/cockpit/switches/pitot_heat_on"), pitot);

  // A knob reassigned a switch function keeps its display function.
  kb.AssignFunction('A', STROBE_LTS, -1, -1);
  ASSERT_NE(kb.knob(0), nullptr);
  EXPECT_EQ(kb.knob(0)->functionId(), ALTIMETER);
}

TEST_F(Panels, KB12ButtonsActLikeB8Buttons) {
  OVKB12Controller kb(0);
  kb.AssignFunction('8', STROBE_LTS, -1, -1);
  xpsim::SetValue(kStrobe, 0);
  kb.HandleControl(7, 1);
  kb.HandleControl(7, 0);
  EXPECT_EQ(Get(kStrobe), 1);
  kb.Update();
  EXPECT_EQ(kb.ledBits(), 0x80);
}

TEST_F(Panels, LedsNeedElectricalPowerButNotTheAvionicsSwitch) {
  OVB8Controller b8(0);
  OVS8Controller s8(0);
  OVKB12Controller kb(0);
  for (char key : {'1', '2'}) {
    b8.AssignFunction(key, NAV_LTS, -1, -1);
    s8.AssignFunction(key, NAV_LTS, -1, -1);
    kb.AssignFunction(key, NAV_LTS, -1, -1);
  }
  xpsim::SetValue("sim/cockpit/electrical/nav_lights_on", 1);
  auto masks = [&] {
    b8.Update();
    s8.Update();
    kb.Update();
    return std::to_string(b8.ledBits()) + "/" + std::to_string(s8.ledBits()) + "/" +
           std::to_string(kb.ledBits());
  };
  xpsim::SetValue("sim/cockpit/electrical/battery_on", 1);
  xpsim::SetValue("sim/cockpit/electrical/avionics_on", 0);
  EXPECT_EQ(masks(), "3/3/3");

  xpsim::SetValue("sim/cockpit/electrical/battery_on", 0);
  for (int i = 0; i < 8; ++i) xpsim::SetValue("sim/cockpit/electrical/generator_on", 0, i);
  EXPECT_EQ(masks(), "0/0/0");

  xpsim::SetValue("sim/cockpit/electrical/battery_on", 1);
  EXPECT_EQ(masks(), "3/3/3");
  b8.Blank();
  EXPECT_EQ(b8.ledBits(), 0);
}
