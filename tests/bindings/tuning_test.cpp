/*
 * Checks knob tuning from the integer arithmetic up to the displayed text. The first tests call
 * powerOfTen(), stepDigitGroup() and the squawk conversions directly, without a simulator. The
 * others set a dataref, bind a DisplayValue to a function id, call tune() with coarse and fine
 * counts, and read back the dataref or the text. The binding must succeed before tune() is called.
 * Display brightness is the exception, as it works on a shared level in the program and not on a
 * dataref.
 */
#include "bindings/tuning.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "bindings/display_value.h"
#include "sim_fixture.h"

namespace xpov {
namespace {

// ---- The arithmetic ---------------------------------------------------------------------

TEST(Tuning, PowerOfTen) {
  // Only exponents 0 to 7 are supported. Anything else yields 0, which can't be mistaken for a
  // power and must not be used as a divisor.
  const int64_t expected[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(powerOfTen(n), expected[n]);
  for (int n : {-1, 8, 9, 100, INT_MIN}) EXPECT_EQ(powerOfTen(n), 0) << n;
}

// The group is cut out of the value, changed by delta times step, wrapped or clamped, and put
// back. For 118975 the group is 975; plus 25 is 1000, which exceeds 975, so the span 975 - 0 + 25
// = 1000 is taken off and the result is 118000.
TEST(Tuning, StepDigitGroup) {
  const struct {
    int64_t value;
    // Position of the group's lowest digit, counted from 0 at the right: 3 with three group digits
    // picks the 136 out of 136500.
    int lowDigit;
    int64_t delta, step;
    int groupDigits;
    // Limits of the group alone, not of the whole value: 118 and 136 for the MHz part of 118500.
    int64_t min, max;
    // True wraps around at the limits, false stops at them.
    bool wrap;
    int64_t expected;
  } cases[] = {
      // Wrap within the group; neighbours never carry.
      {118975, 0, 1, 25, 3, 0, 975, true, 118000},
      {118000, 0, -1, 25, 3, 0, 975, true, 118975},
      {136500, 3, 1, 1, 3, 118, 136, true, 118500},
      {118500, 3, -1, 1, 3, 118, 136, true, 136500},
      {1350, 2, 1, 1, 1, 2, 9, true, 1450},
      {950, 2, 1, 1, 1, 2, 9, true, 250},
      {360, 0, 1, 1, 3, 1, 360, true, 1},
      {0, 0, -1, 1, 3, 1, 360, true, 359},
      // One correction per side: a change beyond the span is not folded back fully.
      {0, 0, 3, 100, 2, 0, 99, true, 101},
      // Clamp.
      {99900, 0, 1, 100, 5, 0, 99900, false, 99900},
      {0, 0, -1, 100, 5, 0, 99900, false, 0},
      {-9900, 0, -1, 100, 4, -9900, 9900, false, -9900},
      {-700, 0, 1, 100, 4, -9900, 9900, false, -600},
      // Negative values keep their negative groups (remainders truncate toward zero).
      {-1234, 0, 1, 1, 2, -99, 99, false, -1233},
      // Wide values do not overflow.
      {int64_t{INT_MAX} * 10, 0, 32767, 25, 3, 0, 975, true, 21475654645},
      // A digit position without a power of ten leaves the value alone.
      {12345, 8, 1, 1, 1, 0, 9, true, 12345},
      {12345, 0, 1, 1, 9, 0, 9, true, 12345},
      // A group that is not turned is never folded into its range.
      {1051, 2, 0, 1, 1, 2, 9, true, 1051},
      {0, 0, 0, 1, 3, 1, 360, true, 0},
      {0, 0, 0, 5, 3, 10, 100, false, 0},
  };
  // In the wide row the group 470 grows by 32767 * 25 = 819175 to 819645. One span of 1000 comes
  // off, leaving 818645, and adding that to 21474836000 gives 21475654645. The excess carries into
  // the higher digits, which is why the arithmetic needs 64 bits.
  for (const auto& c : cases) {
    EXPECT_EQ(stepDigitGroup(c.value, c.lowDigit, c.delta, c.step, c.groupDigits, c.min, c.max,
                             c.wrap),
              c.expected)
        << c.value << " digit " << c.lowDigit << " delta " << c.delta;
  }
}

// Each pair of octal digits becomes a decimal number from 0 to 63: in 4321, octal 43 is 35 and
// octal 21 is 17, giving 3517. In this form a squawk can be stepped as two ordinary digit groups,
// and the reverse conversion must restore the code exactly.
TEST(Tuning, SquawkOctalPairs) {
  const struct {
    int64_t code, pairs;
  } cases[] = {{7700, 6300}, {1200, 1000}, {0, 0}, {7777, 6363}, {1277, 1063}, {4321, 3517}};
  for (const auto& c : cases) {
    EXPECT_EQ(squawkToOctalPairs(c.code), c.pairs) << c.code;
    EXPECT_EQ(octalPairsToSquawk(c.pairs), c.code) << c.pairs;
  }
}

// ---- Knob tuning per function -----------------------------------------------------------

using TuneTest = testing::SimTest;

struct TuneCase {
  FunctionId id;
  const char* path;
  double start;
  // Signed knob counts. Both may be nonzero in one call, and one of them may belong to a knob the
  // function ignores.
  int16_t coarse, fine;
  double expected;
};

// One knob step from the start value, through a freshly bound display value.
void TuneAndCheck(const TuneCase& c) {
  // A fatal failure in this helper leaves only the helper, so the calling loop still goes on to
  // the remaining cases.
  ASSERT_TRUE(xpsim::HasDataref(c.path)) << c.path;
  // Set before binding, so the display value starts from this number and not from what the
  // previous case left behind.
  xpsim::SetValue(c.path, c.start);
  DisplayValue value;
  ASSERT_TRUE(bindDisplayFunction(value, c.id));
  value.tune(c.coarse, c.fine);
  // Both sides are narrowed to float, since a decimal such as 29.93 has no exact binary form and
  // differs between float and double.
  EXPECT_FLOAT_EQ(static_cast<float>(xpsim::GetValue(c.path)), static_cast<float>(c.expected))
      << functionName(c.id) << " from " << c.start << " coarse " << c.coarse << " fine "
      << c.fine;
}

TEST_F(TuneTest, KnobsChangeTheVariable) {
  // COM datarefs hold hundredths of a MHz, so 11802 stands for 118.025 and the final 5 has to be
  // restored before stepping: 118025 + 25 = 118050, stored as 11805. Taken as 118020, the step
  // would end at 11804. Headings are truncated, so 359.7 becomes 359 and one step gives 360. A
  // squawk of 1207 has the low pair 7, which steps to 8, octal 10, giving 1210.
  const TuneCase cases[] = {
      // COM: fine 25 kHz channels within 000..975 kHz, coarse MHz 118..136.
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", 11800, 0, 1, 11802},
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", 11802, 0, 1, 11805},
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", 11805, 0, 1, 11807},
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", 11807, 0, 1, 11810},
      {COM1_STANDBY, "sim/cockpit/radios/com1_stdby_freq_hz", 11897, 0, 1, 11800},
      {COM1_STANDBY, "sim/cockpit/radios/com1_stdby_freq_hz", 11800, 0, -1, 11897},
      {COM2_DUAL, "sim/cockpit/radios/com2_freq_hz", 13650, 1, 0, 11850},
      {COM2_STANDBY, "sim/cockpit/radios/com2_stdby_freq_hz", 11850, -1, 0, 13650},
      {COM2_ACTIVE, "sim/cockpit/radios/com2_freq_hz", 12190, 2, -2, 12385},
      // NAV and DME: fine 50 kHz within .00...95, coarse MHz 108..117.
      {NAV1_ACTIVE, "sim/cockpit/radios/nav1_freq_hz", 10895, 0, 1, 10800},
      {NAV2_STANDBY, "sim/cockpit/radios/nav2_stdby_freq_hz", 11720, 1, 0, 10820},
      {NAV1_DUAL, "sim/cockpit/radios/nav1_freq_hz", 10800, -1, -1, 11795},
      {DME_STANDBY, "sim/cockpit/radios/dme_stdby_freq_hz", 11000, 0, 3, 11015},
      // ADF: fine the last two digits, coarse the hundreds 2..9, thousands kept.
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 950, 1, 0, 250},
      {ADF1_STANDBY, "sim/cockpit/radios/adf1_stdby_freq_hz", 299, 0, 1, 200},
      {ADF2_DUAL, "sim/cockpit/radios/adf2_freq_hz", 1350, 1, 0, 1450},
      {ADF2_ACTIVE, "sim/cockpit/radios/adf2_freq_hz", 200, -1, -1, 999},
      // Courses and heading: 1..360, the coarse knob ignored.
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 360, 0, 1, 1},
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 1, 0, -1, 360},
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 0, 0, -1, 359},
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 45, 0, 1, 46},
      {OBS1, "sim/cockpit/radios/nav1_obs_degm", 90, 7, 0, 90},
      {OBS2, "sim/cockpit/radios/nav2_obs_degm", 359.7, 0, 1, 360},
      {AP_NAV_COURSE_ADJ, "sim/cockpit/radios/nav1_obs_degm", 10, 0, -20, 350},
      {ADF1_CARD, "sim/cockpit/radios/adf1_cardinal_dir", 180, 0, 5, 185},
      // Transponder: octal digit pairs.
      {XPDR, "sim/cockpit/radios/transponder_code", 1277, 0, 1, 1200},
      {XPDR, "sim/cockpit/radios/transponder_code", 7777, 1, 0, 77},
      {XPDR, "sim/cockpit/radios/transponder_code", 0, 0, -1, 77},
      {XPDR, "sim/cockpit/radios/transponder_code", 1200, 0, 7, 1207},
      {XPDR, "sim/cockpit/radios/transponder_code", 1207, 0, 1, 1210},
      // Autopilot targets clamp.
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", 250, 0, 1, 255},
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", 995, 0, 1, 995},
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", 0, 0, -1, 0},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", 99900, 0, 1, 99900},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", 0, 0, -1, 0},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", 5000, 3, 2, 5200},
      {AP_VERT_SPEED_ADJ, "sim/cockpit/autopilot/vertical_velocity", -9900, 0, -1, -9900},
      {AP_VERT_SPEED_ADJ, "sim/cockpit/autopilot/vertical_velocity", -700, 0, 1, -600},
      {AP_VERT_SPEED_ADJ, "sim/cockpit/autopilot/vertical_velocity", 9900, 0, 1, 9900},
      // Barometer in hundredths, rounded from the float.
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", 29.92, 0, 1, 29.93f},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", 34.00, 0, 1, 34.00f},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", 24.00, 0, -1, 24.00f},
      // Light ratios in steps of 0.05 within 0.10..1.00.
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", 0.5, 0, 1, 0.55f},
      {HUD_BRIGHTNESS, "sim/cockpit/electrical/HUD_brightness", 1.0, 0, 1, 1.0f},
      {INST_BRIGHTNESS, "sim/cockpit/electrical/instrument_brightness", 0.10, 0, -1, 0.10f},
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", 0.0, 0, 1, 0.10f},
      // Selectors.
      {EFIS_ND_MODE_SEL, "sim/cockpit/switches/EFIS_map_mode", 3, 0, 1, 3},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", 2, 0, 1, 3},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", 6, 0, 1, 6},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", 0, 0, -1, 0},
      {FUEL_FEED, "sim/cockpit/engine/fuel_tank_selector", 4, 0, 1, 4},
      {FUEL_TRANSFER_TO, "sim/cockpit/engine/fuel_tank_transfer", 0, 0, 2, 2},
      {AUTO_BRAKE, "sim/cockpit/switches/auto_brake_settings", 5, 0, 1, 5},
      {AUTO_BRAKE, "sim/cockpit/switches/auto_brake_settings", 2, 9, 1, 3},
      // Trims in thousandths, within +-0.5.
      {ELEV_TRIM, "sim/flightmodel/controls/elv_trim", 0.4995, 0, 3, 0.5f},
      {AILERON_TRIM, "sim/flightmodel/controls/ail_trim", 0.0, 0, -2, -0.002f},
      {RUDDER_TRIM, "sim/flightmodel/controls/rud_trim", -0.5, 0, -1, -0.5f},
      // Shown only.
      {DECISION_HEIGHT, "sim/cockpit/misc/radio_altimeter_minimum", 200, 1, 1, 200},
  };
  // Several rows use the same dataref; they don't affect each other because each one sets its own
  // start value and binds a new display value.
  for (const TuneCase& c : cases) TuneAndCheck(c);
}

// Only the digit group a knob turns may change: a group outside its range that nobody
// turned stays, and a knob the row does not listen to writes nothing.
TEST_F(TuneTest, UntouchedGroupsKeepTheirDigits) {
  // With 1050 the hundreds digit 0 lies outside 2..9, yet one fine step gives 1051 because only
  // the last two digits are worked on. In 1799 with both knobs up, 99 wraps to 00 and the hundreds
  // go from 7 to 0, giving 1000. The fractional headings and out-of-range values show that an
  // ignored knob writes nothing: 123.6 would otherwise lose its fraction and a trim of 0.8 would
  // be pulled back to 0.5.
  const TuneCase cases[] = {
      // Real ADF frequencies from 1000 kHz, and 190..199, under the fine knob.
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 1050, 0, 1, 1051},
      {ADF1_STANDBY, "sim/cockpit/radios/adf1_stdby_freq_hz", 1150, 0, -1, 1149},
      {ADF2_ACTIVE, "sim/cockpit/radios/adf2_freq_hz", 1199, 0, 1, 1100},
      {ADF2_DUAL, "sim/cockpit/radios/adf2_freq_hz", 195, 0, 1, 196},
      // From 1000 kHz the coarse knob keeps the hundreds within 1000..1799.
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 1750, 1, 0, 1050},
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 1050, -1, 0, 1750},
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 1799, 1, 1, 1000},
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", 1050, 2, -1, 1249},
      // A MHz group beyond the band stays under the fine knob.
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", 13700, 0, 1, 13702},
      {NAV1_ACTIVE, "sim/cockpit/radios/nav1_freq_hz", 11800, 0, 1, 11805},
      {COM2_STANDBY, "sim/cockpit/radios/com2_stdby_freq_hz", 0, 0, 1, 2},
      // Rows of the fine knob alone: a coarse turn changes nothing.
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 0, 1, 0, 0},
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", 123.6, -2, 0, 123.6f},
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", 0.0, 1, 0, 0.0f},
      {ELEV_TRIM, "sim/flightmodel/controls/elv_trim", 0.8, 1, 0, 0.8f},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", 5050, 4, 0, 5050},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", 35.5, 1, 0, 35.5f},
  };
  for (const TuneCase& c : cases) TuneAndCheck(c);
}

TEST_F(TuneTest, TuneRefreshesTheText) {
  Set("sim/cockpit/radios/com1_freq_hz", 11800);
  DisplayValue com;
  ASSERT_TRUE(bindDisplayFunction(com, COM1_ACTIVE));
  com.tune(0, 1);
  // The display keeps two decimals, so the 118.025 channel reads 118.02.
  EXPECT_STREQ(com.text(), "118.02");

  DisplayValue height;
  ASSERT_TRUE(bindDisplayFunction(height, DECISION_HEIGHT));
  // Changed after binding, so the text is out of date until tune() reads the variable again.
  Set("sim/cockpit/misc/radio_altimeter_minimum", 250);
  height.tune(0, 1);  // nothing written, but the text follows the simulator
  EXPECT_STREQ(height.text(), " 250");
  // Set() above does not count as a write, so zero here means that tune() itself wrote nothing.
  EXPECT_EQ(xpsim::DatarefWriteCount("sim/cockpit/misc/radio_altimeter_minimum"), 0);
}

TEST_F(TuneTest, MachSpeedStepsInHundredths) {
  // This flag changes how the airspeed dataref is tuned: one fine step is 0.01 instead of 5, and
  // the text shows two decimals.
  Set("sim/cockpit/autopilot/airspeed_is_mach", 1);
  // The range is 0.00 to 3.00 and stops at both ends. A larger count is applied in one go: 0.5
  // with -10 gives 0.40.
  const struct {
    double start;
    int16_t fine;
    float expected;
    const char* text;
  } cases[] = {
      {0.78, 2, 0.80f, "  0.80"},
      {3.00, 1, 3.00f, "  3.00"},
      {0.00, -1, 0.00f, "  0.00"},
      {0.5, -10, 0.40f, "  0.40"},
  };
  for (const auto& c : cases) {
    Set("sim/cockpit/autopilot/airspeed", c.start);
    DisplayValue speed;
    ASSERT_TRUE(bindDisplayFunction(speed, AP_SPEED_ADJ));
    speed.tune(0, c.fine);
    EXPECT_FLOAT_EQ(static_cast<float>(Get("sim/cockpit/autopilot/airspeed")), c.expected)
        << c.start;
    EXPECT_STREQ(speed.text(), c.text);
  }
}

TEST_F(TuneTest, DisplayBrightnessClampsTheSharedLevel) {
  // Levels run from 1 to 15 and clamp: 15 with -20 would be -5 and ends at 1, so the knob can't
  // reach 0.
  const struct {
    int start;
    int16_t fine;
    int expected;
    const char* text;
  } cases[] = {{15, 1, 15, "  15"}, {1, -1, 1, "   1"}, {8, 3, 11, "  11"}, {15, -20, 1, "   1"}};
  // One binding serves all rows, so tune() has to pick up a level that was changed from outside
  // since the last call.
  DisplayValue brightness;
  ASSERT_TRUE(bindDisplayFunction(brightness, DISP_BRIGHTNESS));
  for (const auto& c : cases) {
    setSharedBrightnessLevel(c.start);
    brightness.tune(0, c.fine);
    EXPECT_EQ(sharedBrightnessLevel(), c.expected) << c.start << " " << c.fine;
    EXPECT_STREQ(brightness.text(), c.text);
  }
  // The level outlives this test's display value, so it is put back to 15 for whatever runs next.
  setSharedBrightnessLevel(15);
}

// Knob counts and simulator values at their limits neither overflow nor write values the
// dataref cannot hold.
TEST_F(TuneTest, ExtremesStayDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    FunctionId id;
    const char* path;
    // Selects the list of start values and the checks: integer datarefs get the 32-bit limits,
    // float ones also get infinities and NaN.
    bool isInt;
  } cases[] = {
      {COM1_ACTIVE, "sim/cockpit/radios/com1_freq_hz", true},
      {NAV1_ACTIVE, "sim/cockpit/radios/nav1_freq_hz", true},
      {ADF1_ACTIVE, "sim/cockpit/radios/adf1_freq_hz", true},
      {XPDR, "sim/cockpit/radios/transponder_code", true},
      {AP_HEADING_ADJ, "sim/cockpit/autopilot/heading_mag", false},
      {AP_SPEED_ADJ, "sim/cockpit/autopilot/airspeed", false},
      {AP_ALTITUDE_ADJ, "sim/cockpit/autopilot/altitude", false},
      {AP_VERT_SPEED_ADJ, "sim/cockpit/autopilot/vertical_velocity", false},
      {ALTIMETER, "sim/cockpit/misc/barometer_setting", false},
      {COCKPIT_LTS, "sim/cockpit/electrical/cockpit_lights", false},
      {EFIS_ND_RANGE_SEL, "sim/cockpit/switches/EFIS_map_range_selector", true},
      {ELEV_TRIM, "sim/flightmodel/controls/elv_trim", false},
  };
  // 3.4e38 lies just below the largest float, about 3.4028e38, so scaling it to hundredths or
  // thousandths in float would overflow.
  const double floats[] = {1e9, -1e9, 3.4e38, -3.4e38, inf, -inf, std::nan("")};
  const double ints[] = {2147483647.0, -2147483648.0, 1e9, -1e9};
  // The limits of int16_t, used for both knobs in all four combinations.
  const int16_t steps[] = {32767, -32768};
  // Airspeed has a separate Mach scale, so everything runs once with the flag off and once with it
  // on.
  for (int mach : {0, 1}) {
    Set("sim/cockpit/autopilot/airspeed_is_mach", mach);
    for (const auto& c : cases) {
      const double* values = c.isInt ? ints : floats;
      // The pointer above carries no length, so these counts must be kept in step with the two
      // arrays: four integers and seven floats.
      const int count = c.isInt ? 4 : 7;
      for (int i = 0; i < count; ++i) {
        for (int16_t coarse : steps) {
          for (int16_t fine : steps) {
            // The start value is set again for every combination, because the previous tune() may
            // have moved it.
            Set(c.path, values[i]);
            DisplayValue value;
            ASSERT_TRUE(bindDisplayFunction(value, c.id));
            value.tune(coarse, fine);
            const double written = Get(c.path);
            if (c.isInt) {
              EXPECT_GE(written, -2147483648.0) << functionName(c.id);
              EXPECT_LE(written, 2147483647.0) << functionName(c.id);
            } else if (!std::isinf(values[i])) {
              // Also reached for a NaN start, since isinf() is false for NaN: tuning from NaN must
              // leave a real number behind. Infinite starts skip this check and only have their
              // text examined.
              EXPECT_FALSE(std::isnan(written)) << functionName(c.id) << " from " << values[i];
            }
            // strnlen() returns the full size when it finds no terminator, so a smaller result
            // proves the text ends inside its buffer even for huge values.
            EXPECT_LT(strnlen(value.text(), kDisplayTextSize), kDisplayTextSize);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace xpov
