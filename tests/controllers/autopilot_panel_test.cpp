// The OV-APC controller without devices: the texts its displays get, the order of the
// changes in one report, and what configuring does to the aircraft, with units sized as
// the device layer would and records handed to the input callback as the readers do.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "bindings/sim_fixture.h"
#include "controllers/autopilot_panel.h"
#include "controllers/collections.h"
#include "decode_steps.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "sdk/xplm.h"
#include "settings/store.h"

using namespace xpov;

namespace {

// The text in a heap block of exactly its size, so reading past its end is caught by the
// address sanitizer.
std::string Shown(int display, const char* text) {
  const size_t n = strlen(text) + 1;
  std::unique_ptr<char[]> exact(new char[n]);
  memcpy(exact.get(), text, n);
  char out[kAPCDisplayTextSize];
  memset(out, 'x', sizeof out);
  APCDisplayText(display, exact.get(), out, sizeof out);
  EXPECT_NE(memchr(out, '\0', sizeof out), nullptr);
  return out;
}

}  // namespace

TEST(APCDisplayText, CutsAndPaddingForEveryTextAValueCanHave) {
  struct Case {
    int display;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      // The default functions: course and heading " %03d", speed "  %03d" or "  %1.02f",
      // vertical speed and altitude "%05d".
      {1, " 123", "123"},
      {2, " 045", "045"},
      {3, "  250", "250"},
      {3, "  0.78", "0.78"},
      {4, "-0700", " -0700"},
      {5, "05000", " 05000"},
      // Short texts (a light level below 1.0 is one character): what is left, or nothing.
      {3, "7", ""},
      {3, "10", ""},
      {3, "100", "0"},
      {1, "7", ""},
      {2, "", ""},
      {4, "", " "},
      {5, "7", " 7"},
      // Wide values: cut to the display's characters; a six-position text goes unpadded.
      {1, " 1000", "100"},
      {3, "  1000", "1000"},
      {1, "118.50", "18."},
      {4, "118.50", " 118.50"},  // its point shares a position: five of six
      {5, "100000", "100000"},
      {4, "-10000", "-10000"},
      {5, "-2147483", "-2147483"},  // a saturated value as the nine-character text cuts it
      {1, " -2147483", "-21"},
      {4, "1.2.3.4.5", " 1.2.3.4.5"},
      {5, "123456789", "123456789"},
      // NaN and infinity as the speed and barometer formats print them.
      {3, "  nan", "nan"},
      {3, "  -nan", "-nan"},
      {2, " inf", "inf"},
      {5, " -inf", "  -inf"},
      // No such display.
      {0, " 123", ""},
      {6, " 123", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.display) + " \"" + c.text + "\"");
    EXPECT_EQ(Shown(c.display, c.text), c.shown);
  }
}

TEST(APCDisplayText, ShortTextNeverShowsWhatLiesBehindItsEnd) {
  // A display value's buffer after "100" was overwritten by "5": the old digits stay
  // behind the terminator.
  char buffer[kDisplayTextSize] = "100";
  buffer[0] = '5';
  buffer[1] = '\0';
  char out[kAPCDisplayTextSize];
  APCDisplayText(3, buffer, out, sizeof out);
  EXPECT_STREQ(out, "");
  APCDisplayText(1, buffer, out, sizeof out);
  EXPECT_STREQ(out, "");

  // An unterminated text is read no further than a display value's buffer.
  char unterminated[kDisplayTextSize];
  memset(unterminated, '8', sizeof unterminated);
  APCDisplayText(4, unterminated, out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(kDisplayTextSize, '8'));

  // A small output is cut and terminated; null pointers write nothing.
  char small[3];
  APCDisplayText(5, "05000", small, sizeof small);
  EXPECT_STREQ(small, " 0");
  APCDisplayText(1, nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
  APCDisplayText(1, " 123", nullptr, 4);
}

using xpov::testing::Changes;
using xpov::testing::Decode;

TEST(APCDecodeReport, KnobsFirstToFifthThenButtonsThenTheSwitch) {
  OVAPCController apc(0);
  // Everything at once: knobs 2 and 5, buttons 1 and 8, the switch.
  const OVDev_APCInput all{{0, 3, 0, 0, -2}, 0x81, 0x01};
  EXPECT_EQ(Decode(apc, all), (Changes{{10, 3}, {13, -2}, {0, 1}, {7, 1}, {8, 1}}));
  EXPECT_EQ(apc.buttonBits(), 0x81);
  EXPECT_EQ(apc.switchBits(), 0x01);

  // Counts are movement of one report; positions are compared with the remembered ones.
  EXPECT_EQ(Decode(apc, OVDev_APCInput{{1, 0, 0, 0, 0}, 0x81, 0x01}), (Changes{{9, 1}}));
  EXPECT_EQ(Decode(apc, OVDev_APCInput{{}, 0x81, 0x01}), Changes{});
  // Only bit 0 of the second byte is the switch.
  EXPECT_EQ(Decode(apc, OVDev_APCInput{{}, 0x81, 0xFF}), Changes{});
  EXPECT_EQ(Decode(apc, OVDev_APCInput{{}, 0x02, 0xFE}), (Changes{{0, 0}, {1, 1}, {7, 0}, {8, 0}}));
}

namespace {

constexpr const char* kPitot = "sim/cockpit/switches/pitot_heat_on";
constexpr const char* kStrobe = "sim/cockpit/electrical/strobe_lights_on";
constexpr const char* kApMode = "sim/cockpit/autopilot/autopilot_mode";
constexpr const char* kApState = "sim/cockpit/autopilot/autopilot_state";

class APCConfigure : public xpov::testing::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ResizeControllers(OVDEV_MODEL_APC, 1);
    EventQueue().discardAll();
  }
  void TearDown() override {
    ResizeControllers(OVDEV_MODEL_APC, 0);
    EventQueue().discardAll();
    SimTest::TearDown();
  }
  static void Settings(const std::string& section) {
    std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary) << "[OVAPC_1]\n" << section;
  }
  static OVAPCController& Apc() {
    return *static_cast<OVAPCController*>(FindController(OVDEV_MODEL_APC, 0));
  }
  // The module reports its switch: a change the controller acts on as usual.
  static void Switch(bool set) {
    const OVDev_APCInput r{{}, 0, static_cast<uint8_t>(set ? 1 : 0)};
    ModuleInputCallback(OVDEV_MODEL_APC, 0, &r);
    DrainControlEvents();
  }
};

}  // namespace

TEST_F(APCConfigure, ReloadWithTheSwitchSetOrClearNeverPressesACommandOrSendsAKey) {
  struct Case {
    const char* function;
    bool set;
    const char* dataref;  // what a plain dataref binding syncs, or null
    double before;
    double after;
  };
  const Case cases[] = {
      // The default: a command pair, never acted by configuring in either position.
      {"AP_DISENGAGE", false, kApMode, 2, 2},
      {"AP_DISENGAGE", true, kApMode, 2, 2},
      // Plain dataref bindings follow the switch, as a change of it would set them.
      {"PITOT_HEAT", true, kPitot, 0, 1},
      {"PITOT_HEAT", false, kPitot, 1, 0},
      {"AP_MASTER", true, kApMode, 0, 2},
      // Already in line: nothing is written (the flight director is not switched off).
      {"AP_MASTER", false, kApMode, 1, 1},
      // A published mode toggles with a key stroke on any write: left alone.
      {"AP_ALT_HOLD", true, kApState, 0, 0},
      {"AP_APPR_HOLD", true, kApState, 0, 0},
      {"AP_IAS_MACH_SEL", true, "sim/cockpit/autopilot/airspeed_is_mach", 0, 0},
      // Commands, keys, held starters and radio selections.
      {"ENG_1_START", true, nullptr, 0, 0},
      {"FLAPS_UP_DOWN", true, nullptr, 0, 0},
      {"XPDR_IDENT", true, nullptr, 0, 0},
      {"ELEV_TRIM_NOSE_UP", true, nullptr, 0, 0},
      {"COM1_ACTIVE", true, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + (c.set ? " set" : " clear"));
    Settings("Function9=NADA\n");
    LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
    Switch(c.set);  // moved while it does nothing
    if (c.dataref) Set(c.dataref, c.before);
    xpsim::ClearRecords();

    Settings(std::string("Function9=") + c.function + "\n");
    LoadUnitConfiguration(OVDEV_MODEL_APC, 0);  // as the window reloads a unit
    EXPECT_TRUE(Buttons().empty());
    EXPECT_TRUE(Keys().empty());
    EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_start_0));
    if (c.dataref) {
      EXPECT_EQ(Get(c.dataref), c.after);
    }
    LoadUnitConfiguration(OVDEV_MODEL_APC, 0);  // and once more: still nothing
    EXPECT_TRUE(Buttons().empty());
    EXPECT_TRUE(Keys().empty());
  }
}

TEST_F(APCConfigure, TheOldBindingIsNotActedAndLaterChangesMapAsTheSync) {
  Settings("Function9=PITOT_HEAT\n");
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  Switch(true);
  EXPECT_EQ(Get(kPitot), 1);
  Set(kStrobe, 0);

  // Reassigned: the new binding follows the switch; the old one is left as it is.
  Settings("Function9=STROBE_LTS\n");
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  EXPECT_EQ(Get(kPitot), 1);
  EXPECT_EQ(Get(kStrobe), 1);
  Switch(false);
  EXPECT_EQ(Get(kStrobe), 0);
  Switch(true);
  EXPECT_EQ(Get(kStrobe), 1);

  // The default disengages when the switch is set and does nothing more when it clears.
  Settings("");
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  Switch(false);
  Switch(true);
  xpsim::ClearRecords();
  Switch(false);
  Switch(true);
  int disengages = 0;
  for (const auto& [button, pressed] : Buttons()) disengages += button == xplm_joy_ott_dis && pressed;
  EXPECT_EQ(disengages, 1);
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_ott_dis));
}

TEST_F(APCConfigure, EmptySectionGivesTheStandardLayoutAndKnobsWithoutDisplayAreUnbound) {
  Settings("");
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  const FunctionId buttons[] = {AP_LNAV,     AP_HDG_HOLD,  AP_AUTOTHROTTLE, AP_IAS_MACH_SEL,
                                AP_ALT_HOLD, AP_APPR_HOLD, AP_BC_HOLD,      AP_MASTER,
                                AP_DISENGAGE};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Apc().binding(i).functionId(), buttons[i]) << i;
  const FunctionId knobs[] = {AP_NAV_COURSE_ADJ, AP_HEADING_ADJ, AP_SPEED_ADJ,
                              AP_VERT_SPEED_ADJ, AP_ALTITUDE_ADJ};
  for (int k = 0; k < 5; ++k) {
    ASSERT_NE(Apc().knob(k), nullptr) << k;
    EXPECT_EQ(Apc().knob(k)->functionId(), knobs[k]);
  }

  // A switch function, a group or nothing on a knob: it shows and tunes nothing, also
  // after it had a display function.
  Settings("FunctionA=PITOT_HEAT\nFunctionB=FUNC_AP\nFunctionC=\nFunctionD=OVR1_1_FUNC_XPDR\n");
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  EXPECT_EQ(Apc().knob(0), nullptr);
  EXPECT_EQ(Apc().knob(1), nullptr);
  EXPECT_EQ(Apc().knob(2), nullptr);
  ASSERT_NE(Apc().knob(3), nullptr);
  EXPECT_EQ(Apc().knob(3)->functionId(), XPDR);
  Set("sim/cockpit/autopilot/heading_mag", 45);
  const OVDev_APCInput turns{{1, 1, 1, 0, 0}, 0, 0};
  ModuleInputCallback(OVDEV_MODEL_APC, 0, &turns);
  EXPECT_EQ(DrainControlEvents(), 3);
  EXPECT_EQ(Get("sim/cockpit/autopilot/heading_mag"), 45);
  EXPECT_EQ(Get(kPitot), 0);
}
