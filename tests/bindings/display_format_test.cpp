#include "bindings/display_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/scoped_locale.h"
#include "bindings/display_format_reference.h"

namespace xpov {
namespace {

using F = DisplayFormat;

// The raw value and the text it must give. With SpeedOrMach, isMach decides the reading: 0.78 is "
// 0.78" as Mach but truncates to "  000" in knots.
struct FormatCase {
  F format;
  double v;
  bool isMach;
  const char* text;
};

TEST(DisplayFormat, TextForValue) {
  // Ten times this float is about 6.4999998, which rounds to 6, whereas 0.75f is exact and its 7.5
  // goes up to 8.
  const float kLight065 = 0.65f;  // stored just below 0.65
  // Digit counts are minimum widths: 1350 keeps its fourth digit under ThreeDigits, and the minus
  // sign of -700 takes one of the five places. A frequency is truncated first, so 11805.9 becomes
  // 11805 and shows as 118 and 05. A map range is 10 * 2^n, so selector 6 gives 640.
  const FormatCase cases[] = {
      // Frequencies in 10 kHz units.
      {F::Frequency, 11850, false, "118.50"},
      {F::Frequency, 13697, false, "136.97"},
      {F::Frequency, 10800, false, "108.00"},
      {F::Frequency, 0, false, "000.00"},  // unpublished dataref
      {F::Frequency, 11805.9, false, "118.05"},  // truncated, not rounded
      // Transponder.
      {F::FourDigits, 1200, false, "1200"},
      {F::FourDigits, 7, false, "0007"},
      // ADF, courses, cardinal direction.
      {F::ThreeDigits, 350, false, " 350"},
      {F::ThreeDigits, 5.9, false, " 005"},
      {F::ThreeDigits, 0, false, " 000"},
      {F::ThreeDigits, 1350, false, " 1350"},
      // Autopilot speed in knots and as Mach.
      {F::SpeedOrMach, 250, false, "  250"},
      {F::SpeedOrMach, 0, false, "  000"},
      {F::SpeedOrMach, 0.78f, true, "  0.78"},
      {F::SpeedOrMach, 0.78f, false, "  000"},
      // Altitude and vertical speed.
      {F::FiveDigits, 5000, false, "05000"},
      {F::FiveDigits, -700, false, "-0700"},
      {F::FiveDigits, 35000, false, "35000"},
      // Barometer.
      {F::Pressure, 29.92f, false, " 29.92"},
      {F::Pressure, 1013.25, false, " 1013.25"},
      // Light levels: tenths, rounded from the single-precision value.
      {F::Tenths, 0.7f, false, "7"},
      {F::Tenths, 0.75f, false, "8"},
      {F::Tenths, kLight065, false, "6"},
      {F::Tenths, 1.0f, false, "10"},
      {F::Tenths, 0.0f, false, "0"},
      // Map range selector.
      {F::MapRange, 0, false, "10"},
      {F::MapRange, 1, false, "20"},
      {F::MapRange, 6, false, "640"},
      {F::MapRange, 26, false, "671088640"},
      {F::MapRange, 32, false, "10"},   // mod 32
      {F::MapRange, -1, false, "10"},   // a negative selector shows the smallest range
      // Plain integers.
      {F::Integer, 3, false, " 3"},
      {F::Integer, -2.7, false, " -2"},
  };
  for (const FormatCase& c : cases) {
    // The preset text fills the buffer and matches no expected text, so a format that writes
    // nothing is caught.
    char text[kDisplayTextSize] = "unchanged";
    EXPECT_TRUE(formatDisplayText(c.format, c.v, c.isMach, 15, text, sizeof text));
    EXPECT_STREQ(text, c.text) << "format " << static_cast<int>(c.format) << " value " << c.v;
  }
}

TEST(DisplayFormat, BrightnessShowsTheSharedLevel) {
  char text[kDisplayTextSize] = {};
  // The value 123.0 must have no effect: the text comes from the level argument, padded to four
  // characters.
  EXPECT_TRUE(formatDisplayText(F::DeviceBrightness, 123.0, false, 15, text, sizeof text));
  EXPECT_STREQ(text, "  15");
  EXPECT_TRUE(formatDisplayText(F::DeviceBrightness, 0.0, false, 3, text, sizeof text));
  EXPECT_STREQ(text, "   3");
}

TEST(DisplayFormat, HiddenAndUnknownKindsLeaveTheTextAlone) {
  for (int kind : {10, 11, 12, 13, -1}) {
    char text[kDisplayTextSize] = "keep";
    EXPECT_FALSE(formatDisplayText(static_cast<F>(kind), 0.25, false, 15, text, sizeof text));
    EXPECT_STREQ(text, "keep") << kind;
  }
}

// Whatever a dataref holds, the text fits its ten bytes and the bytes after it stay put.
TEST(DisplayFormat, ExtremeValuesFitTheBuffer) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {1e9, -1e9, 1e30, -1e30, inf, -inf, nan, 2147483647.0,
                           -2147483648.0, 3.4e38, -3.4e38};
  const F formats[] = {F::Integer,     F::ThreeDigits, F::FourDigits, F::FiveDigits,
                       F::Frequency,   F::SpeedOrMach, F::Tenths,     F::MapRange,
                       F::Pressure,    F::DeviceBrightness};
  for (F format : formats) {
    for (bool mach : {false, true}) {
      for (double v : values) {
        // The six extra bytes are a guard area. The call is told only kDisplayTextSize, so a write
        // into them is an overrun.
        char buffer[kDisplayTextSize + 6];
        memset(buffer, '#', sizeof buffer);
        formatDisplayText(format, v, mach, 15, buffer, kDisplayTextSize);
        // strnlen returns the limit itself when it finds no terminator, so a smaller result proves
        // that the text ends inside its buffer.
        EXPECT_LT(strnlen(buffer, kDisplayTextSize), kDisplayTextSize)
            << "format " << static_cast<int>(format) << " value " << v;
        for (size_t i = kDisplayTextSize; i < sizeof buffer; ++i) {
          ASSERT_EQ(buffer[i], '#') << "format " << static_cast<int>(format) << " value " << v;
        }
      }
    }
  }
}

TEST(DisplayFormat, OutOfRangeValuesSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values saturate to int before they are printed, and the text is then cut. For -1e12 the
  // frequency is INT_MIN, whose whole part -21474836 already fills nine characters, so the point
  // and hundredths drop off. For 1e30 the map selector is INT_MAX, which is 31 mod 32.
  const FormatCase cases[] = {
      {F::Integer, nan, false, " 0"},
      {F::FourDigits, 1e12, false, "214748364"},  // INT_MAX, cut to nine characters
      {F::Frequency, -1e12, false, "-21474836"},
      {F::Frequency, nan, false, "000.00"},
      {F::Tenths, 1e30, false, "214748364"},
      {F::MapRange, 1e30, false, "214748364"},  // 10 * 2^31 computed wide, then cut
  };
  for (const FormatCase& c : cases) {
    char text[kDisplayTextSize] = {};
    formatDisplayText(c.format, c.v, c.isMach, 15, text, sizeof text);
    EXPECT_STREQ(text, c.text) << "format " << static_cast<int>(c.format);
  }
}

// The formatter against what snprintf printed, byte for byte and cut alike, over every
// format and the values that take printf's corners: NaN, infinities, signed zeros,
// negatives, hundredths that tie or sit a hair off a tie, the widest ints, subnormals.
TEST(DisplayFormat, MatchesThePrintfTextsForEveryFormat) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {
      0.0, -0.0, 1.0, -1.0, 7.0, 99.0, 100.0, 101.0, -99.0, -100.0, -150.0, 11850.0, 13697.0,
      -700.0, 35000.0, 123456.0, 0.78f, 0.785, 0.005, 0.015, 0.125, 0.375, 2.675, 1.005,
      -0.001, -0.005, -0.125, 29.92f, 29.995, 1013.25, 9.995, 99.995, 0.65f, 0.75f, 2.5, -2.5,
      5.9, -2.7, 1e-300, 4.9e-324, -4.9e-324, 2147483647.0, -2147483648.0, 2147483648.0,
      1e9, -1e9, 999999999999999.0, 1e15, -1e15, 1e30, -1e30, 3.4e38, inf, -inf, nan, -nan,
  };
  const DisplayFormat formats[] = {F::Integer,     F::ThreeDigits, F::FourDigits, F::FiveDigits,
                                   F::Frequency,   F::SpeedOrMach, F::Tenths,     F::MapRange,
                                   F::Pressure,    F::DeviceBrightness, F::Hidden};
  for (F format : formats) {
    for (bool mach : {false, true}) {
      for (double v : values) {
        for (size_t size : {kDisplayTextSize, size_t{1}, size_t{3}, size_t{6}, size_t{40}}) {
          char want[64], got[64];
          memset(want, '#', sizeof want);
          memset(got, '#', sizeof got);
          const bool wrote = testing::ReferenceDisplayText(format, v, mach, 7, want, size);
          EXPECT_EQ(formatDisplayText(format, v, mach, 7, got, size), wrote);
          EXPECT_EQ(memcmp(want, got, sizeof want), 0)
              << "format " << static_cast<int>(format) << " mach " << mach << " value " << v
              << " size " << size << ": '" << std::string(want, strnlen(want, size)) << "' vs '"
              << std::string(got, strnlen(got, size)) << "'";
        }
      }
    }
  }
}

// The hundredths round the exact binary value, ties to even, as the C library does.
TEST(DisplayFormat, HundredthsRoundAsPrintfDoes) {
  const FormatCase cases[] = {
      {F::Pressure, 0.125, false, " 0.12"},   // a true tie: to even
      {F::Pressure, 0.375, false, " 0.38"},
      {F::Pressure, 2.675, false, " 2.67"},   // stored just below the tie
      {F::Pressure, 1.005, false, " 1.00"},
      {F::Pressure, 29.995, false, " 30.00"},  // carries into the units (29.995 stored above)
      {F::Pressure, -0.001, false, " -0.00"},
      {F::Pressure, -0.0, false, " -0.00"},
      {F::SpeedOrMach, 0.785, true, "  0.79"},
      {F::SpeedOrMach, 9.999, true, "  10.00"},
  };
  for (const FormatCase& c : cases) {
    char text[kDisplayTextSize] = {};
    EXPECT_TRUE(formatDisplayText(c.format, c.v, c.isMach, 15, text, sizeof text));
    EXPECT_STREQ(text, c.text) << c.v;
  }
}

struct ParseCase {
  F format;
  const char* text;
  double value;
};

TEST(DisplayFormat, ValueForText) {
  // "118.50" is read as 118 * 100 + 50. "640" is 10 * 2^6 and gives selector 6, while ranges of
  // zero or less give 0. Text without a number, such as "x", still counts as handled and yields 0.
  const ParseCase cases[] = {
      {F::Frequency, "118.50", 11850},
      {F::Frequency, "136.97", 13697},
      {F::Frequency, "000.00", 0},
      {F::Frequency, "118", 11800},      // no fifth character: no hundredths
      {F::Frequency, "1", 100},
      {F::Frequency, "", 0},
      {F::FourDigits, "0007", 7},
      {F::ThreeDigits, " 350", 350},
      {F::FiveDigits, "-0700", -700},
      {F::Integer, " 3", 3},
      {F::Integer, "  12ab", 12},
      {F::Integer, "x", 0},
      {F::Integer, "99999999999999", 2147483647},  // saturates instead of overflowing
      {F::Integer, "-99999999999999", -2147483648.0},
      {F::SpeedOrMach, "  0.78", 0.78},
      {F::SpeedOrMach, "  250", 250},
      {F::Pressure, " 29.92", 29.92},
      {F::Tenths, "7", 0.7},
      {F::Tenths, "10", 1.0},
      {F::MapRange, "640", 6},
      {F::MapRange, "10", 0},
      {F::MapRange, "20", 1},
      {F::MapRange, "0", 0},
      {F::MapRange, "-5", 0},
  };
  for (const ParseCase& c : cases) {
    // No case expects this start value, so a parse that returns true without storing a result
    // fails.
    double value = -12345;
    EXPECT_TRUE(parseDisplayText(c.format, c.text, &value)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << "format " << static_cast<int>(c.format) << " text '"
                                     << c.text << "'";
  }
}

TEST(DisplayFormat, KindsWithoutAWrittenValue) {
  double value = 5;
  EXPECT_FALSE(parseDisplayText(F::Hidden, "1", &value));
  EXPECT_FALSE(parseDisplayText(F::DeviceBrightness, "  15", &value));
  EXPECT_FALSE(parseDisplayText(static_cast<F>(11), "1", &value));
  EXPECT_EQ(value, 5);
}

// What refresh writes, commit reads back as the same value.
TEST(DisplayFormat, RoundTrip) {
  const struct {
    F format;
    double v;
  } cases[] = {
      {F::Frequency, 11850}, {F::Frequency, 10895},  {F::Frequency, 13697},
      {F::ThreeDigits, 350}, {F::FourDigits, 7},     {F::FiveDigits, -700},
      {F::Integer, 3},       {F::MapRange, 6},       {F::MapRange, 0},
      {F::Tenths, 0.7},      {F::Pressure, 29.92},
  };
  // The values must be ones their format can show in full: 0.75 in Tenths would show as "8" and
  // come back as 0.8.
  for (const auto& c : cases) {
    char text[kDisplayTextSize] = {};
    ASSERT_TRUE(formatDisplayText(c.format, c.v, false, 15, text, sizeof text));
    double back = 0;
    ASSERT_TRUE(parseDisplayText(c.format, text, &back));
    EXPECT_NEAR(back, c.v, 1e-9) << "format " << static_cast<int>(c.format) << " " << text;
  }
}

// Another plugin in the simulator's process may switch it to a locale whose decimal point
// is a comma: the displays still show a point, and their texts still read back.
TEST(DisplayFormat, ACommaLocaleChangesNoText) {
  testing::ScopedLocale comma("de_DE", "UTF-8");
  // Without this check, a host that lacks the locale would pass the test without trying a comma at
  // all.
  ASSERT_TRUE(comma.active());
  const FormatCase shown[] = {
      {F::SpeedOrMach, 0.78f, true, "  0.78"},
      {F::SpeedOrMach, 250, false, "  250"},
      {F::Pressure, 29.92f, false, " 29.92"},
      {F::Pressure, 1013.25, false, " 1013.25"},
      {F::Frequency, 11850, false, "118.50"},
  };
  for (const FormatCase& c : shown) {
    char text[kDisplayTextSize] = {};
    EXPECT_TRUE(formatDisplayText(c.format, c.v, c.isMach, 15, text, sizeof text));
    EXPECT_STREQ(text, c.text) << "format " << static_cast<int>(c.format) << " value " << c.v;
  }
  // Under this locale strtod would stop at the point and read " 29.92" as 29, and would take "
  // 30,01" as 30.01; the expected values rule out both.
  const ParseCase read[] = {
      {F::SpeedOrMach, "  0.78", 0.78},
      {F::Pressure, " 29.92", 29.92},
      {F::Pressure, " 30,01", 30},  // a comma ends the number, as in the "C" locale
      {F::Frequency, "118.50", 11850},
  };
  for (const ParseCase& c : read) {
    double value = -12345;
    EXPECT_TRUE(parseDisplayText(c.format, c.text, &value));
    EXPECT_DOUBLE_EQ(value, c.value) << "format " << static_cast<int>(c.format) << " text '"
                                     << c.text << "'";
  }
}

}  // namespace
}  // namespace xpov
