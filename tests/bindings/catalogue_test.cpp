#include "bindings/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace xpov {
namespace {

struct LookupCase {
  const char* text;
  int expected;
};

TEST(Catalogue, LookupFunctionId) {
  const LookupCase cases[] = {
      // Exact names, first, last and each family's edges.
      {"NADA", NADA},
      {"ADF1_ACTIVE", 1},
      {"COM1_ACTIVE", 9},
      {"MAP_RANGE", 38},
      {"MAX_AVIONIC", 39},
      {"AP_NAV2_HOLD", 40},
      {"ENG_2_START", 123},
      {"ENG_ALL_INVERTER", 166},
      {"AUTO_BRAKE", 182},
      {"MAX_SUBSYSTEM", 183},
      {"FLAPS", 184},
      {"ENG_ALL_PROP_PITCH", 211},
      // Names that once did nothing, after the levers; files that hold them keep them.
      {"AP_FLCH", 212},
      {"PANEL_BRIGHT_INCR", 219},
      {"WATER_RUDDER", 221},
      // Nothing that is not a catalogue name, and names are case-sensitive.
      {"", NADA},
      {"GPS_BTN_MENU", NADA},
      {"AP_NAV_COURSE", NADA},
      {"com1_active", NADA},
      {"Com1_Active", NADA},
      {"COM1_ACTIVE ", NADA},
      {" COM1_ACTIVE", NADA},
      {"FLAPS_", NADA},
      // Aliases, anywhere in the text.
      {"_FUNC_COM1_ACTIVE", 9},
      {"_FUNC_MAP_RANGE", 38},
      {"OVRDU_2_FUNC_NAV1_DUAL", 20},
      {"OVR8_1_FUNC_COM1_ACTIVE", 9},
      {"OVR1_12_FUNC_XPDR", 24},
      {"xyz_FUNC_OBS1", 25},
      {"_FUNC_OBS1 trailing text", 25},
      {"OVR8_1_FUNC_DECISION_HEIGHT", 37},
      // First match in id order wins: id 1's alias beats id 9's, and a prefix alias
      // (ADF1_ACTIVE inside ..._ACTIVEX) still matches.
      {"_FUNC_COM1_ACTIVE_FUNC_ADF1_ACTIVE", 1},
      {"_FUNC_ADF1_ACTIVE_FUNC_COM1_ACTIVE", 1},
      {"_FUNC_ADF1_ACTIVEX", 1},
      // Only display functions have aliases.
      {"OVR8_1_FUNC_BATTERY_MASTER", NADA},
      {"_FUNC_NADA", NADA},
      {"_FUNC_MAX_AVIONIC", NADA},
      {"_FUNC_FUNC_INST", NADA},
      {"_func_com1_active", NADA},
  };
  for (const LookupCase& c : cases)
    EXPECT_EQ(lookupFunctionId(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(lookupFunctionId(nullptr), NADA);
}

TEST(Catalogue, LongTextsAreScannedWhole) {
  std::string text(5000, 'x');
  EXPECT_EQ(lookupFunctionId(text.c_str()), NADA);
  // The alias starts at offset 5000, so a lookup that searched only a bounded part of the text
  // would still return NADA.
  text += "_FUNC_ALTIMETER";
  EXPECT_EQ(lookupFunctionId(text.c_str()), ALTIMETER);
}

TEST(Catalogue, RowsAreInIdOrderWithUniqueWellFormedNames) {
  std::set<std::string> names;
  for (int id = 0; id < kFunctionCount; ++id) {
    const FunctionRow& row = kFunctionCatalogue[id];
    EXPECT_EQ(row.id, id);
    ASSERT_NE(row.name, nullptr);
    ASSERT_GT(std::strlen(row.name), 0u);
    for (const char* p = row.name; *p; ++p)
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(*p)) ||
                  std::isdigit(static_cast<unsigned char>(*p)) || *p == '_')
          << row.name;
    EXPECT_EQ(std::strstr(row.name, "_FUNC_"), nullptr) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate " << row.name;
    // Every name finds its own row: nothing earlier shadows it.
    EXPECT_EQ(lookupFunctionId(row.name), id) << row.name;
    EXPECT_STREQ(functionName(id), row.name);
    if (isDisplayFunction(id)) {
      ASSERT_NE(row.alias, nullptr);
      EXPECT_EQ(std::string(row.alias), std::string("_FUNC_") + row.name);
      // The value the settings schema writes for a radio button finds the same id.
      std::string value = std::string("OVR8_3") + row.alias;
      EXPECT_EQ(lookupFunctionId(value.c_str()), id) << value;
    } else {
      EXPECT_EQ(row.alias, nullptr) << row.name;
    }
  }
  EXPECT_EQ(kFunctionCount, 222);
}

TEST(Catalogue, NameOfIdOutsideTableIsEmpty) {
  EXPECT_STREQ(functionName(-1), "");
  EXPECT_STREQ(functionName(kFunctionCount), "");
  EXPECT_STREQ(functionName(0), "NADA");
}

TEST(Catalogue, RangePredicates) {
  struct Case {
    int id;
    bool display, switchFn, lever;
  };
  const Case cases[] = {
      {-1, false, false, false}, {0, false, false, false},   {1, true, false, false},
      {38, true, false, false},  {39, false, false, false},  {40, false, true, false},
      {182, false, true, false}, {183, false, false, false}, {184, false, false, true},
      {211, false, false, true}, {212, false, true, false},  {221, false, true, false},
      {222, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDisplayFunction(c.id), c.display) << c.id;
    EXPECT_EQ(isSwitchFunction(c.id), c.switchFn) << c.id;
    EXPECT_EQ(isLeverFunction(c.id), c.lever) << c.id;
  }
}

TEST(Catalogue, EngineRunsAreEightEnginesThenAll) {
  // Each run takes nine consecutive ids: engine n sits at first + n - 1, so engine 8 is at first +
  // 7 and the row for all engines at first + 8.
  const int firsts[] = {ENG_1_FUEL_RUN_CUTOFF, ENG_1_START,     ENG_1_FUEL_PUMP,
                        ENG_1_IGNITER,         ENG_1_GENERATOR, ENG_1_INVERTER,
                        ENG_1_THROTTLE,        ENG_1_MIXTURE,   ENG_1_PROP_PITCH};
  for (int first : firsts) {
    for (int n = 1; n <= 8; ++n) {
      std::string prefix = "ENG_" + std::to_string(n) + "_";
      EXPECT_EQ(std::string(functionName(first + n - 1)).rfind(prefix, 0), 0u)
          << functionName(first + n - 1);
    }
    EXPECT_EQ(std::string(functionName(first + 8)).rfind("ENG_ALL_", 0), 0u);
  }
}

// Suggestions for a mistyped name: close ones only, nearest first, ties in catalogue order.
TEST(Catalogue, NearestFunctionNames) {
  struct Case {
    const char* typed;
    std::string expected;  // the suggestions, blank-separated
  };
  const Case cases[] = {
      {"landing_lts", "LANDING_LTS"},              // letter case only
      {"Landing-Lts", "LANDING_LTS"},              // and '-' for '_'
      {"LANDING_LIGHTS", "LANDING_LTS"},           // three edits in a long name
      {"LANDNIG_LTS", "LANDING_LTS"},              // two letters swapped: one edit
      {"XPRD", "XPDR"},
      {"ENG_9_START", "ENG_1_START ENG_2_START ENG_3_START"},  // ties, at most three
      {"COM1_ACTIVE", "COM1_ACTIVE"},              // a name is its own nearest
      {"STROBE", ""},                              // too far from STROBE_LTS
      {"FOO", ""},
      {"", ""},
      {"MAX_AVIONIC", ""},                         // range markers are never suggested
      {"NADAA", ""},
      {"AP_LNAV_AP_LNAV_AP_LNAV_AP_LNAV_AP_LNAV_AP_LNAV_AP_LNAV", ""},  // longer than any
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const char* out[3];
    const int n = nearestFunctionNames(c.typed, out, 3);
    std::string got;
    for (int i = 0; i < n; ++i) got += (i ? " " : "") + std::string(out[i]);
    EXPECT_EQ(got, c.expected);
  }
  const char* one[1];
  EXPECT_EQ(nearestFunctionNames("ENG_9_START", one, 1), 1);
  EXPECT_STREQ(one[0], "ENG_1_START");
  EXPECT_EQ(nearestFunctionNames(nullptr, one, 1), 0);
  // Any list: short names allow one edit.
  const char* const tokens[] = {"OVB8", "OVS8", "OVR1"};
  const char* out[3];
  EXPECT_EQ(nearestNames("OVB9", tokens, 3, out, 3), 1);
  EXPECT_STREQ(out[0], "OVB8");
  EXPECT_EQ(nearestNames("OVX9", tokens, 3, out, 3), 0);
}

}  // namespace
}  // namespace xpov
