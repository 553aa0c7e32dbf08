/*
 * Checks what a display value shows, writes back and swaps, then the function table, the function
 * groups and the panel power test, all but the table against a simulated X-Plane. The usual path
 * is: set a dataref, bind a display value by function id, and compare its text. Binding already
 * fills the text, while later simulator changes appear after refresh(). In the other direction
 * setText() changes the text alone and commit() turns it into a dataref write. Groups hold
 * pointers to shared display values instead of their own.
 */
#include "bindings/display_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/scoped_locale.h"
#include "bindings/binding_factory.h"
#include "bindings/power.h"
#include "sim_fixture.h"

namespace xpov {
namespace {

using DisplayValueTest = testing::SimTest;

// Selects the speed text: with 0 the airspeed shows as a whole number such as "  250", with 1 as
// two decimals such as "  0.78".
constexpr const char* kMachFlag = "sim/cockpit/autopilot/airspeed_is_mach";

// One row sets a variable and states the exact label and text a fresh binding must give. Padding
// counts, since the texts are compared as whole strings.
struct RefreshCase {
  FunctionId id;
  const char* path;  // null: nothing to set
  double value;
  // Written for every row, so a Mach row cannot change how the rows after it are shown.
  int isMach;
  const char* label;
  const char* text;
};

// No row calls refresh(), so binding alone must produce the text. Fractions are treated per
// format: the card direction 5.9 is cut to " 005", while brightness 0.75 is scaled to tenths and
// rounded to "8". The map range rows pin both ends of the selector, 0 showing "10" and 6 showing
// "640".
TEST_F(DisplayValueTest, RefreshShowsTheVariable) {
  const RefreshCase cases[] = {
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", 11850, 0, "COM1", "118.50"},
      {COM2_STANDBY, "sim/cockpit/radios/com2_stdby_freq_hz", 13697, 0, "CM2S", "136.97"},
      {DME_ACTIVE, "sim/cockpit/radios/dme_freq_hz", 10800, 0, "DMEA ", "108.00"},
      {NAV1_DUAL, "sim/cockpit/radios/nav1_freq_hz", 11030, 0, "NV1D", "110.30"},
      {XPDR, "sim/cockpit/radios/transponder_code", 1200, 0, "XPDR", "1200"},
      {XPDR, "sim/cockpit/radios/transponder_code", 7, 0, "XPDR", "0007"},
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 350, 0, "ADF1", " 350"},
      {ADF1_CARD, "sim/cockpit/radios/adf1_cardinal_dir", 5.9, 0, "ADFH", " 005"},
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", 250, 0, "SPD ", "  250"},
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", 0.78, 1, "SPD ", "  0.78"},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", 5000, 0, "ALT ", "05000"},
      {AP_VERT_SPEED_ADJ, "sim/cockpit/autopilot/vertical_velocity", -700, 0, " VS ",
       "-0700"},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", 29.92, 0, "ALTI", " 29.92"},
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", 0.7, 0, "CKPT", "7"},
      {HUD_BRIGHTNESS, "sim/cockpit/electrical/HUD_brightness", 0.75, 0, "HBRT", "8"},
      {INST_BRIGHTNESS, "sim/cockpit/electrical/instrument_brightness", 0.65, 0, "IBRT", "6"},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", 0, 0, "ND R ", "10"},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", 6, 0, "ND R ",
       "640"},
      {EFIS_ND_MODE_SEL, "sim/cockpit/switches/EFIS_map_mode", 2, 0, "ND M", " 2"},
      {AUTO_BRAKE, "sim/cockpit/switches/auto_brake_settings", 3, 0, "ABRK", " 3"},
      {FUEL_FEED, "sim/cockpit/engine/fuel_tank_selector", 4, 0, "FUEL", " 004"},
      {DECISION_HEIGHT, "sim/cockpit/misc/radio_altimeter_minimum", 200, 0, " DH ", " 200"},
      // Courses and heading come through the published magnetic datarefs.
      {OBS1, "sim/cockpit/radios/nav1_obs_degm", 45, 0, "OBS1", " 045"},
      {AP_NAV_COURSE_ADJ, "sim/cockpit/radios/nav1_obs_degm", 272, 0, "CRS ", " 272"},
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 45, 0, "HDG ", " 045"},
      // Trims never get a text; the module brightness starts at 15 with no module present.
      {ELEV_TRIM, "sim/flightmodel/controls/elv_trim", 0.2, 0, "ELVT", ""},
      {DISP_BRIGHTNESS, nullptr, 0, 0, "DBRT", "  15"},
  };
  for (const RefreshCase& c : cases) {
    // The variable must be set before the binding below, because the text is taken from it at that
    // moment.
    if (c.path) Set(c.path, c.value);
    Set(kMachFlag, c.isMach);
    DisplayValue value;
    // A failed binding ends the test here, as the checks below would only describe an unbound
    // value.
    ASSERT_TRUE(bindDisplayFunction(value, c.id));
    EXPECT_EQ(value.functionId(), c.id);
    EXPECT_STREQ(value.label(), c.label) << functionName(c.id);
    EXPECT_STREQ(value.text(), c.text) << functionName(c.id) << " at " << c.value;
  }
}

// The display is bound before the values are set, so both the variable and the flag have to be
// read again at refresh. A flag remembered from binding time would show 0.78 as a whole number.
TEST_F(DisplayValueTest, RefreshFollowsTheSimulatorAndTheMachFlag) {
  DisplayValue speed;
  ASSERT_TRUE(bindDisplayFunction(speed, AP_SPEED_ADJ));
  Set("sim/cockpit/autopilot/airspeed", 250);
  speed.refresh();
  EXPECT_STREQ(speed.text(), "  250");
  Set("sim/cockpit/autopilot/airspeed", 0.78);
  Set(kMachFlag, 1);
  speed.refresh();
  EXPECT_STREQ(speed.text(), "  0.78");

  DisplayValue trim;
  ASSERT_TRUE(bindDisplayFunction(trim, ELEV_TRIM));
  // The word cannot come from any number format, so finding it after refresh() proves that a
  // trim's text is left untouched.
  trim.setText("keep");
  Set("sim/flightmodel/controls/elv_trim", -0.3);
  trim.refresh();
  EXPECT_STREQ(trim.text(), "keep");
}

// Another plugin may switch the process to a comma locale at any time: what the displays
// show and what a committed text writes stay the same.
TEST_F(DisplayValueTest, ACommaLocaleChangesNeitherTextsNorWrites) {
  testing::ScopedLocale comma("de_DE", "UTF-8");
  // If the comma locale did not take effect, everything below would pass without testing anything.
  ASSERT_TRUE(comma.active());
  DisplayValue speed;
  ASSERT_TRUE(bindDisplayFunction(speed, AP_SPEED_ADJ));
  Set("sim/cockpit/autopilot/airspeed", 0.78);
  Set(kMachFlag, 1);
  speed.refresh();
  EXPECT_STREQ(speed.text(), "  0.78");

  DisplayValue baro;
  ASSERT_TRUE(bindDisplayFunction(baro, ALTIMETER));
  Set("sim/cockpit/misc/barometer_setting", 29.92);
  baro.refresh();
  EXPECT_STREQ(baro.text(), " 29.92");
  // A parser that follows the locale would stop at the point and write 30, so the fraction in the
  // check below is what shows the text was read independently of it.
  baro.setText(" 30.01");
  baro.commit();
  EXPECT_FLOAT_EQ(static_cast<float>(Get("sim/cockpit/misc/barometer_setting")), 30.01f);
}

// One row gives a text and the number that must be in the dataref after commit().
struct CommitCase {
  FunctionId id;
  const char* path;
  const char* text;
  // Compared as a double. Rows for fractional values use float literals, because 0.7 stored as a
  // float and widened again equals 0.7f but not the double 0.7.
  double written;
};

// Commit reverses the display format: "118.50" is multiplied by 100 to give 11850, brightness "7"
// becomes 0.7, and map range "640" becomes selector position 6. The "10" row follows the "640" row
// on purpose of order: the selector then holds 6, so reading 0 shows that a write took place.
TEST_F(DisplayValueTest, CommitWritesTheText) {
  const CommitCase cases[] = {
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", "118.50", 11850},
      {NAV2_STANDBY, "sim/cockpit/radios/nav2_stdby_freq_hz", "117.95", 11795},
      {XPDR, "sim/cockpit/radios/transponder_code", "0007", 7},
      {ADF1_STANDBY, "sim/cockpit/radios/adf1_stdby_freq_hz", " 350", 350},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", "05000", 5000},
      {AP_VERT_SPEED_ADJ, "sim/cockpit/autopilot/vertical_velocity", "-0700", -700},
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", "7", 0.7f},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", "640", 6},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", "10", 0},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", " 30.01", 30.01f},
      {AUTO_BRAKE, "sim/cockpit/switches/auto_brake_settings", " 3", 3},
      // An int dataref gets the number the text starts with.
      {FUEL_TRANSFER_TO, "sim/cockpit/engine/fuel_tank_transfer", " 2.9", 2},
  };
  for (const CommitCase& c : cases) {
    DisplayValue value;
    ASSERT_TRUE(bindDisplayFunction(value, c.id));
    // Replaces the text that binding took from the simulator, so the number read back can only
    // come from this row.
    value.setText(c.text);
    value.commit();
    EXPECT_DOUBLE_EQ(Get(c.path), c.written) << functionName(c.id) << " '" << c.text << "'";
  }

  // With the Mach flag set the speed text is a Mach number.
  Set(kMachFlag, 1);
  DisplayValue speed;
  ASSERT_TRUE(bindDisplayFunction(speed, AP_SPEED_ADJ));
  speed.setText("  0.78");
  speed.commit();
  EXPECT_FLOAT_EQ(static_cast<float>(Get("sim/cockpit/autopilot/airspeed")), 0.78f);
}

// Two kinds of display have no variable to commit to: the trims, which are changed in other ways
// than by text, and the module brightness, which has no dataref at all.
TEST_F(DisplayValueTest, TrimsAndBrightnessWriteNoDataref) {
  DisplayValue trim;
  ASSERT_TRUE(bindDisplayFunction(trim, ELEV_TRIM));
  // A valid number, so the write count of 0 below means commit() declined to write, not that it
  // failed to parse the text.
  trim.setText("5");
  trim.commit();
  EXPECT_EQ(xpsim::DatarefWriteCount("sim/flightmodel/controls/elv_trim"), 0);

  DisplayValue brightness;
  ASSERT_TRUE(bindDisplayFunction(brightness, DISP_BRIGHTNESS));
  // The level belongs to the display module and not to the simulator, hence no handle.
  EXPECT_EQ(brightness.dataref(), nullptr);
  brightness.commit();  // no module present: nothing to write, level kept
  brightness.refresh();
  EXPECT_STREQ(brightness.text(), "  15");
}

// A path the simulator does not publish reads as zero, and each format pads that zero in its own
// way: "000.00" for a frequency, "0000" for four digits, "10" for the map range, whose position 0
// is the 10 range.
TEST_F(DisplayValueTest, UnpublishedVariableShowsZeroAndWritesNothing) {
  const struct {
    DisplayFormat format;
    const char* text;
  } cases[] = {
      {DisplayFormat::ThreeDigits, " 000"}, {DisplayFormat::Frequency, "000.00"},
      {DisplayFormat::SpeedOrMach, "  000"}, {DisplayFormat::FourDigits, "0000"},
      {DisplayFormat::MapRange, "10"},       {DisplayFormat::Pressure, " 0.00"},
  };
  for (const auto& c : cases) {
    DisplayValue value;
    // The function id is the same for every row, so the differences in the text come from the
    // format alone.
    value.bind("TEST", c.format, ADF1_ACTIVE, "sim/not/published");
    EXPECT_EQ(value.dataref(), nullptr);
    EXPECT_STREQ(value.text(), c.text);
    // Gives commit() a readable number, so that the missing handle is the only reason for it not
    // to write.
    value.setText("123");
    value.commit();  // must not crash or write anywhere
    value.tune(1, 1);
  }
  // On X-Plane 12 the rotor trim is gone: inert, like any unpublished path.
  DisplayValue rotor;
  // Binding succeeds although the variable is absent: the result says that the id has a display
  // row, not that its dataref was found. Code that needs to know must look at dataref().
  ASSERT_TRUE(bindDisplayFunction(rotor, ROTOR_TRIM));
  EXPECT_EQ(rotor.dataref(), nullptr);
  rotor.tune(0, 5);
}

TEST_F(DisplayValueTest, LabelIsCutToFit) {
  DisplayValue value;
  value.bind("A LABEL FAR TOO LONG", DisplayFormat::Integer, AUTO_BRAKE, "");
  // Nine characters of the label are kept, and the cut may fall inside a word.
  EXPECT_STREQ(value.label(), "A LABEL F");
  EXPECT_STREQ(value.text(), " 0");
}

// Runs values far too wide for the display, and infinities and NaN where the dataref can hold
// them, through binding, commit and tune. Each of the three must cope with whatever the simulator
// holds.
TEST_F(DisplayValueTest, ExtremeSimulatorValuesStayInTheBuffer) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {1e9, -1e9, inf, -inf, std::nan("")};
  const struct {
    FunctionId id;
    const char* path;
    bool isInt;  // int datarefs cannot hold infinities or NaN
  } cases[] = {
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", true},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", false},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", false},
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", false},
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", false},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", true},
      {ELEV_TRIM, "sim/flightmodel/controls/elv_trim", false},
  };
  // The speed format has one branch for each state of the flag, and both must keep within the
  // buffer.
  for (int mach : {0, 1}) {
    Set(kMachFlag, mach);
    for (const auto& c : cases) {
      for (double v : values) {
        if (c.isInt && !std::isfinite(v)) continue;
        Set(c.path, v);
        DisplayValue value;
        ASSERT_TRUE(bindDisplayFunction(value, c.id));
        // strnlen returns the full size when it finds no terminator, so a smaller result proves
        // that the text ends inside the buffer.
        EXPECT_LT(strnlen(value.text(), kDisplayTextSize), kDisplayTextSize)
            << functionName(c.id) << " at " << v;
        value.commit();  // the cut text is still a valid number to write back
        value.tune(1, 1);
      }
    }
  }
  // An int dataref at an extreme: the frequency shows its saturated value, cut.
  Set("sim/cockpit/radios/com1_freq_hz", 2147483647);
  DisplayValue com;
  ASSERT_TRUE(bindDisplayFunction(com, COM1_ACTIVE));
  EXPECT_STREQ(com.text(), "21474836.");
}

// A swap has to exchange the two variables in the simulator as well as the two texts. COM1_DUAL
// stands on the active side here because it shows the same dataref as COM1_ACTIVE.
TEST_F(DisplayValueTest, SwapExchangesActiveAndStandby) {
  Set("sim/cockpit/radios/com1_freq_hz", 11850);
  Set("sim/cockpit/radios/com1_stdby_freq_hz", 12190);
  DisplayValue active, standby;
  ASSERT_TRUE(bindDisplayFunction(active, COM1_DUAL));
  ASSERT_TRUE(bindDisplayFunction(standby, COM1_STANDBY));
  swapDisplayValues(active, standby);
  EXPECT_STREQ(active.text(), "121.90");
  EXPECT_STREQ(standby.text(), "118.50");
  EXPECT_EQ(Get("sim/cockpit/radios/com1_freq_hz"), 12190);
  EXPECT_EQ(Get("sim/cockpit/radios/com1_stdby_freq_hz"), 11850);
  // Swapping again must restore the start. A swap that changed the datarefs but left an old value
  // in one of the displays would fail here.
  swapDisplayValues(active, standby);
  EXPECT_EQ(Get("sim/cockpit/radios/com1_freq_hz"), 11850);
  EXPECT_EQ(Get("sim/cockpit/radios/com1_stdby_freq_hz"), 12190);
}

// Needs no simulator, as it only compares the lookup functions with the table. Walking through all
// ids from 0 finds both missing rows and rows that the lookup cannot reach.
TEST(DisplayFunctionTable, EveryDisplayIdHasOneRow) {
  int rows = 0;
  for (int id = 0; id < kFunctionCount; ++id) {
    const DisplayFunction* row = findDisplayFunction(id);
    if (row == nullptr) continue;
    ++rows;
    EXPECT_EQ(row->id, id);
    // The index and pointer lookups must agree on the row, since callers may use either to reach
    // the same entry.
    EXPECT_EQ(&kDisplayFunctions[displayFunctionIndex(id)], row);
    const size_t labelLength = strlen(row->label);
    EXPECT_TRUE(labelLength == 4 || labelLength == 5) << functionName(id);
  }
  // The lookup yields at most one row per id, so a second row for the same id would leave this
  // count short of the table size.
  EXPECT_EQ(rows, kDisplayFunctionCount);
  // Display ids 1 to 37 and nine switch-range ids; MAP_RANGE and the sentinels have none.
  for (int id = ADF1_ACTIVE; id <= DECISION_HEIGHT; ++id) EXPECT_NE(findDisplayFunction(id), nullptr);
  for (int id : {NADA, MAP_RANGE, MAX_AVIONIC, FUNC_INST, FUNC_AP, BATTERY_MASTER, FLAPS}) {
    EXPECT_EQ(findDisplayFunction(id), nullptr) << id;
  }
}

// Every variable a display shows is a scalar the simulator publishes (the rotor trim is gone
// from X-Plane 12), writable for the knobs and commits, so a mistyped path cannot hide
// behind an inert display.
TEST_F(DisplayValueTest, EveryDisplayPathIsPublishedAsAScalar) {
  for (const char* profile : {"xp11", "xp12"}) {
    // Restarts the simulator with the other version's datarefs. Handles found earlier are not
    // carried over, as each row binds a new display value below.
    UseProfile(profile);
    for (const DisplayFunction& row : kDisplayFunctions) {
      SCOPED_TRACE(std::string(profile) + " " + functionName(row.id));
      if (row.dataref[0] == '\0') {
        // Only the module brightness may go without a path. Any other row without one would be a
        // display that never shows its variable.
        EXPECT_EQ(row.id, DISP_BRIGHTNESS);
        continue;
      }
      const std::string path = row.dataref;
      if (path == "sim/flightmodel/controls/rot_trim" && std::string(profile) == "xp12") {
        // The exception is checked as well: if the simulated X-Plane 12 did publish the rotor
        // trim, skipping the row would hide it.
        EXPECT_FALSE(xpsim::HasDataref(path));
        continue;
      }
      ASSERT_TRUE(xpsim::HasDataref(path)) << path;
      EXPECT_EQ(xpsim::DatarefSize(path), 1) << path;
      // The types are a bit mask and a dataref may offer several, so either int or float is
      // enough.
      EXPECT_NE(xpsim::DatarefTypes(path) & (xplmType_Int | xplmType_Float), 0) << path;
      EXPECT_TRUE(xpsim::DatarefWritable(path)) << path;
      DisplayValue value;
      ASSERT_TRUE(bindDisplayFunction(value, row.id));
      EXPECT_NE(value.dataref(), nullptr) << path;
    }
  }
}

// ---- Function groups ----------------------------------------------------------------------

TEST_F(DisplayValueTest, GroupsHoldTheirMembersInOrder) {
  FunctionGroup inst;
  inst.build(FUNC_INST);
  // Must hold before the loop, which indexes six members.
  ASSERT_EQ(inst.memberCount(), 6);
  const FunctionId instIds[] = {DISP_BRIGHTNESS, ALTIMETER, AP_HEADING_ADJ, OBS1, OBS2, ADF1_CARD};
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(inst.members[i], nullptr);
    EXPECT_EQ(inst.members[i]->functionId(), instIds[i]);
    // Compares addresses, not contents. AP_HEADING_ADJ is in both groups, and because the object
    // is shared, a change made through one group is seen through the other.
    EXPECT_EQ(inst.members[i], sharedDisplayValue(instIds[i]));  // the shared objects
  }
  EXPECT_EQ(inst.index, 1);  // starts on the altimeter
  EXPECT_EQ(inst.current()->functionId(), ALTIMETER);

  FunctionGroup ap;
  ap.build(FUNC_AP);
  ASSERT_EQ(ap.memberCount(), 5);
  const FunctionId apIds[] = {AP_NAV_COURSE_ADJ, AP_HEADING_ADJ, AP_SPEED_ADJ, AP_ALTITUDE_ADJ,
                              AP_VERT_SPEED_ADJ};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ap.members[i]->functionId(), apIds[i]);
  // The autopilot group is one shorter than the instrument group, and the slot after its last
  // member stays null.
  EXPECT_EQ(ap.members[5], nullptr);
  EXPECT_EQ(ap.index, 0);
  EXPECT_EQ(ap.groupId, FUNC_AP);
}

// Rebuilding keeps the selected member when the old index is still valid for the group, and
// otherwise falls back to the group's starting index. The instrument group has members 0 to 5, so
// 5 stays and 6 becomes 1. The autopilot group has members 0 to 4, so the same 5 becomes 0.
TEST_F(DisplayValueTest, RebuildKeepsOnlyAnIndexThatNamesAMember) {
  const struct {
    FunctionId group;
    int before;
    int after;
  } cases[] = {
      {FUNC_INST, 5, 5}, {FUNC_INST, 0, 0}, {FUNC_INST, 6, 1}, {FUNC_INST, -3, 1},
      {FUNC_AP, 4, 4},   {FUNC_AP, 5, 0},   {FUNC_AP, 0, 0},   {FUNC_AP, 99, 0},
  };
  for (const auto& c : cases) {
    FunctionGroup group;
    // Has to be set before build(), which decides from the old index whether to keep it.
    group.index = c.before;
    group.build(c.group);
    EXPECT_EQ(group.index, c.after) << functionName(c.group) << " from " << c.before;
    EXPECT_NE(group.current(), nullptr);
  }
}

TEST_F(DisplayValueTest, NoGroupForOtherIds) {
  FunctionGroup group;
  group.build(COM1_ACTIVE);
  EXPECT_EQ(group.memberCount(), 0);
  // With no members, current() has to answer null whatever the index is, so callers must test the
  // result.
  EXPECT_EQ(group.current(), nullptr);
  // Goes over every slot, not just the counted ones, so no leftover pointer can hide behind a
  // member count of 0.
  for (DisplayValue* member : group.members) EXPECT_EQ(member, nullptr);
}

// ---- Power ----------------------------------------------------------------------------------

struct PowerCase {
  const char* what;
  int battery;
  float volts;      // engine 1
  int avionics;
  int generator;    // engine 1
  int engineType;   // engine 1
  float n1;         // engine 1
  int electrical;   // failure enum; 6 = failed
  // True for a display that also needs the avionics switch, false for an LED panel that needs only
  // electrical power.
  bool withAvionics;
  bool expected;
};

// Power comes from a battery that is on and has voltage, or from a generator that is on while its
// turbine turns. The rows use 24 V against 0.05 V, and 60 % against 1.4 % N1. Engine types 2, 4, 5
// and 8 count as turbines and type 0 does not. An electrical failure of 6 cuts the power whatever
// the sources give, and the avionics switch matters only when the caller asks for it.
TEST_F(DisplayValueTest, PanelPower) {
  const PowerCase cases[] = {
      {"battery on, 24 V", 1, 24, 1, 0, 0, 0, 0, true, true},
      {"battery on, 24 V, LED panel", 1, 24, 1, 0, 0, 0, 0, false, true},
      {"battery and generators off", 0, 24, 1, 0, 0, 0, 0, false, false},
      {"battery on but flat", 1, 0.05f, 1, 0, 0, 0, 0, false, false},
      {"generator on a jet at 60 % N1", 0, 0, 1, 1, 4, 60, 0, true, true},
      {"generator on a free turbine", 0, 0, 1, 1, 2, 60, 0, true, true},
      {"generator on a fixed turbine", 0, 0, 1, 1, 5, 60, 0, true, true},
      {"generator on a high-bypass jet", 0, 0, 1, 1, 8, 60, 0, true, true},
      {"generator on a piston engine", 0, 0, 1, 1, 0, 60, 0, true, false},
      {"turbine spinning, generator off", 0, 0, 1, 0, 4, 60, 0, true, false},
      {"turbine below 1.5 % N1", 0, 0, 1, 1, 4, 1.4f, 0, true, false},
      {"avionics off, display", 1, 24, 0, 0, 0, 0, 0, true, false},
      {"avionics off, LED panel on the battery", 1, 24, 0, 0, 0, 0, 0, false, true},
      {"avionics off, LED panel unpowered", 0, 24, 0, 0, 0, 0, 0, false, false},
      {"electrical system failed", 1, 24, 1, 0, 0, 0, 6, false, false},
      {"other failure state", 1, 24, 1, 0, 0, 0, 1, false, true},
  };
  for (const PowerCase& c : cases) {
    // Clears all engines, then the row fills in engine 1 alone, so nothing from the aircraft or
    // from the row before can supply power.
    Fill("sim/flightmodel/engine/ENGN_bat_volt", 0);
    Fill("sim/cockpit/electrical/generator_on", 0);
    Fill("sim/aircraft/prop/acf_en_type", 0);
    Fill("sim/flightmodel/engine/ENGN_N1_", 0);
    Set("sim/aircraft/engine/acf_num_engines", 1);
    Set("sim/cockpit/electrical/battery_on", c.battery);
    Set("sim/flightmodel/engine/ENGN_bat_volt", c.volts, 0);
    Set("sim/cockpit/electrical/avionics_on", c.avionics);
    Set("sim/cockpit/electrical/generator_on", c.generator, 0);
    Set("sim/aircraft/prop/acf_en_type", c.engineType, 0);
    Set("sim/flightmodel/engine/ENGN_N1_", c.n1, 0);
    Set("sim/operation/failures/rel_esys", c.electrical);
    EXPECT_EQ(isPanelPowered(c.withAvionics), c.expected) << c.what;
  }
}

// The engine count comes from the dataref X-Plane really publishes, and no more engines are
// read than the arrays hold (8 in X-Plane 11, 16 in X-Plane 12).
TEST_F(DisplayValueTest, PanelPowerCountsEveryEngineTheArraysHold) {
  // The true results here also need the avionics switch on. The test does not set it and relies on
  // its state after the simulator's reset.
  for (const char* profile : {"xp11", "xp12"}) {
    UseProfile(profile);
    const int size = xpsim::DatarefSize("sim/flightmodel/engine/ENGN_bat_volt");
    // The fourth character tells "xp11" from "xp12".
    ASSERT_EQ(size, profile[3] == '1' ? 8 : 16);
    Fill("sim/flightmodel/engine/ENGN_bat_volt", 0);
    Set("sim/cockpit/electrical/battery_on", 1);

    // Only engine 2 has volts: seen once the aircraft has two engines.
    Set("sim/flightmodel/engine/ENGN_bat_volt", 24, 1);
    Set("sim/aircraft/engine/acf_num_engines", 1);
    EXPECT_FALSE(isPanelPowered(true)) << profile;
    Set("sim/aircraft/engine/acf_num_engines", 2);
    EXPECT_TRUE(isPanelPowered(true)) << profile;

    // An absurd engine count reads as far as the array goes.
    Fill("sim/flightmodel/engine/ENGN_bat_volt", 0);
    // Puts the voltage in the last element, so power is found only if the count of 1000 is cut to
    // the array size and not to something smaller.
    Set("sim/flightmodel/engine/ENGN_bat_volt", 24, size - 1);
    Set("sim/aircraft/engine/acf_num_engines", 1000);
    EXPECT_TRUE(isPanelPowered(true)) << profile;
    // A negative count is treated as one engine. The voltage is still in the last element, so the
    // first check fails, and it succeeds once element 0 has voltage too.
    Set("sim/aircraft/engine/acf_num_engines", -5);  // at least one engine
    EXPECT_FALSE(isPanelPowered(true)) << profile;
    Set("sim/flightmodel/engine/ENGN_bat_volt", 24, 0);
    EXPECT_TRUE(isPanelPowered(true)) << profile;

    // generator_on holds only 8 even where the other arrays hold 16.
    Fill("sim/flightmodel/engine/ENGN_bat_volt", 0);
    // With the battery off, only the generators can supply power.
    Set("sim/cockpit/electrical/battery_on", 0);
    Fill("sim/cockpit/electrical/generator_on", 1);
    Fill("sim/aircraft/prop/acf_en_type", 4);
    Fill("sim/flightmodel/engine/ENGN_N1_", 0);
    Set("sim/flightmodel/engine/ENGN_N1_", 60, size - 1);
    Set("sim/aircraft/engine/acf_num_engines", size);
    // The one turning engine is the last. With 8 engines, index 7 has a generator switch and gives
    // power. With 16, index 15 lies past the end of generator_on and must count as having no
    // generator.
    EXPECT_EQ(isPanelPowered(true), size <= 8) << profile;
  }
}

}  // namespace
}  // namespace xpov
