// How a unit's section is read: number keys.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/scoped_locale.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "settings/unit_settings.h"
#include "xpsim/sim.h"

using namespace xpov;

// Checks how number keys are read from a section, which complaint a bad value brings, and where an
// inline comment begins. The reading tests write an XPOV.ini, open it as a SettingsFile, find the
// section and pass it to ReadNumberKey; the others hand strings straight to the functions. A
// minimum of 1 with a maximum of 0 stands for no range throughout.
TEST(UnitSettings, NumberKeysAreLeadingNumbersClampedWhenARangeIsGiven) {
  xpsim::Reset();
  std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary)
      << "[S]\nA=7 turns\nB=-3\nC=2.75\nD=x\nE=1e40\n";
  struct Case {
    const char* key;
    bool whole;
    float min, max;
    float expected;
  };
  // Text that is no number reads as 0, which a range of 1 to 10 lifts to 1; the default serves a
  // missing key alone. A whole number is cut, not rounded, so 2.75 gives 2. 1e40 does not fit a
  // float and is held at 1e30.
  const Case cases[] = {
      {"A", true, 1, 10, 7},       {"B", true, 1, 10, 1},     {"C", true, 1, 10, 2},
      {"C", false, 1, 0, 2.75f},   {"D", false, 1, 0, 0},     {"D", true, 1, 10, 1},
      {"E", false, 1, 0, 1e30f},   {"Missing", false, 1, 0, -1.5f},
  };
  const SettingsFile file("XPOV.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FLOAT_EQ(ReadNumberKey(file.Find("S"), c.key, "-1.5", c.whole, c.min, c.max), c.expected);
  }
}

// Stored fractions (the quadrant's THROTTLE_BETA, REVERSER_POWER) keep their point when
// another plugin has switched the process to a comma locale.
TEST(UnitSettings, NumberKeysReadThePointInACommaLocale) {
  xpsim::Reset();
  std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary)
      << "[OVTL6_1]\nTHROTTLE_BETA=-0.75\nREVERSER_POWER=0.5\n";
  // With a comma as the decimal point, the C library's own parsing would stop at the point and
  // take -0.75 for zero.
  xpov::testing::ScopedLocale comma("de_DE", "UTF-8");
  ASSERT_TRUE(comma.active());
  const SettingsFile file("XPOV.ini");
  const SettingsFile::Section section = file.Find("OVTL6_1");
  EXPECT_FLOAT_EQ(ReadNumberKey(section, "THROTTLE_BETA", "-1.0", false, 1, 0), -0.75f);
  EXPECT_FLOAT_EQ(ReadNumberKey(section, "REVERSER_POWER", "1.0", false, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(ReadNumberKey(section, "Missing", "-1.5", false, 1, 0), -1.5f);
}

// What the load says about a number key's value, and what it says is used is what
// ReadNumberKey reads.
TEST(UnitSettings, NumberValueProblemSaysWhatIsUsed) {
  struct Case {
    const char* value;
    bool whole;
    float min, max;
    const char* problem;
  };
  // The number named as used has to agree with the reader's rules: "3.5" gives 3, and "0,5" ends
  // at the comma and gives 0. One value can have two problems: "30 # fast" is reported for its
  // comment and its range.
  const Case cases[] = {
      {"7", true, 1, 10, ""},
      {"10", true, 1, 10, ""},
      {"-0.75", false, 1, 0, ""},
      {"1e0", false, 1, 0, ""},
      {"+.5", false, 1, 0, ""},
      {"15", true, 1, 10, "out of range 1 to 10; 10 used"},
      {"0", true, 1, 10, "out of range 1 to 10; 1 used"},
      {"fast", true, 1, 10, "not a number; 1 used"},
      {"", true, 1, 10, "no number; 1 used"},
      {"3.5", true, 1, 10, "not a whole number; 3 used"},
      {"7 turns", true, 1, 10, "the text behind the number is not read; 7 used"},
      {"3 ; slow", true, 1, 10,
       "a comment is not allowed behind a value, only on a line of its own; 3 used"},
      {"30 # fast", true, 1, 10,
       "a comment is not allowed behind a value, only on a line of its own, out of range 1 "
       "to 10; 10 used"},
      {"0,5", false, 1, 0, "the decimal point is '.'; 0.00 used"},
      {"abc", false, 1, 0, "not a number; 0.00 used, not the default -1.0"},
      {"-", false, 1, 0, "not a number; 0.00 used, not the default -1.0"},
  };
  xpsim::Reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumberValueProblem(c.value, c.whole ? "1" : "-1.0", c.whole, c.min, c.max),
              c.problem);
  }
  // A null value brings no complaint, while an empty one is reported as having no number.
  EXPECT_EQ(NumberValueProblem(nullptr, "1", true, 1, 10), "");
}

TEST(UnitSettings, InlineCommentIsTheFirstSemicolonOrHash) {
  EXPECT_EQ(InlineComment("LANDING_LTS"), nullptr);
  const char* value = "LANDING_LTS ; strobes # x";
  // "LANDING_LTS " is 12 characters long, so the semicolon sits at offset 12, ahead of the hash.
  EXPECT_EQ(InlineComment(value), value + 12);
  const char* hash = "A#B;C";
  EXPECT_EQ(InlineComment(hash), hash + 1);
  EXPECT_EQ(InlineComment(nullptr), nullptr);
}
