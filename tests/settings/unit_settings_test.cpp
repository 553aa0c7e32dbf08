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
  xpov::testing::ScopedLocale comma("de_DE", "UTF-8");
  ASSERT_TRUE(comma.active());
  const SettingsFile file("XPOV.ini");
  const SettingsFile::Section section = file.Find("OVTL6_1");
  EXPECT_FLOAT_EQ(ReadNumberKey(section, "THROTTLE_BETA", "-1.0", false, 1, 0), -0.75f);
  EXPECT_FLOAT_EQ(ReadNumberKey(section, "REVERSER_POWER", "1.0", false, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(ReadNumberKey(section, "Missing", "-1.5", false, 1, 0), -1.5f);
}
