// Radio-selection values as the settings hold them: which family, which unit.
#include <gtest/gtest.h>

#include "bindings/radio_families.h"

using namespace xpov;

TEST(RadioFamilies, ParseRadioTargetTakesTheNumberRightBehindTheToken) {
  struct Case {
    const char* value;
    bool parsed;
    int model;
    int unit;
  };
  const Case cases[] = {
      {"OVR1_2_FUNC_COM2_STANDBY", true, 0, 1},
      {"OVR8_1_FUNC_COM1_ACTIVE", true, 1, 0},
      {"OVRDU_16_FUNC_NAV1_DUAL", true, 2, 15},
      {"OVR8_0_FUNC_COM1_ACTIVE", true, 1, -1},  // no such unit: the binding finds none
      {"OVR8__FUNC_COM1_ACTIVE", true, 1, -1},
      {"OVR1_", true, 0, -1},
      {"xOVR1_3_FUNC_XPDR", true, 0, -1},  // found, but the number is read from the start
      {"OVRDU_99999999999999_FUNC_XPDR", true, 2, 2147483646},
      {"COM1_ACTIVE", false, 7, 7},
      {"OVB8_1_FUNC_COM1_ACTIVE", false, 7, 7},
      {"", false, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int model = 7, unit = 7;
    EXPECT_EQ(ParseRadioTarget(c.value, &model, &unit), c.parsed);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(unit, c.unit);
  }
  int model = 7, unit = 7;
  EXPECT_FALSE(ParseRadioTarget(nullptr, &model, &unit));
}
