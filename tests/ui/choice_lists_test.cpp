// The choice lists item by item and in order, the radio-selection values of connected
// radios, and the lookups the pages make. The expected lists are written out here again,
// not taken from the code under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/catalogue.h"
#include "controllers/collections.h"
#include "ui/choice_lists.h"
#include "ui/popup_menu.h"
#include "xpsim/sim.h"

namespace xpov {
namespace {

using Items = std::vector<std::string>;

// SplitItems hands out views into list, so each item is copied into a string of its own. Callers
// can then pass the temporary from ChoiceListText and keep the result after it is gone, and can
// compare it with the expected Items directly.
Items Split(const std::string& list) {
  Items out;
  for (std::string_view item : SplitItems(list)) out.emplace_back(item);
  return out;
}

// The button list as it stands with no radio connected. Later tests rely on its positions:
// XPDR_VFR_SET is item 95, so the first radio value is item 96. Adding or removing a name here
// also moves the literal item count, the 1369 and 4168 characters, and the indices looked up
// further down.
const Items kButton = {
    "No Selection", "AP_MASTER", "AP_DISENGAGE", "AP_FLIGHT_DIR", "AP_AUTOTHROTTLE", "AP_LNAV",
    "AP_VNAV", "AP_ALT_HOLD", "AP_APPR_HOLD", "AP_IAS_HOLD", "AP_IAS_MACH_SEL", "AP_BC_HOLD",
    "AP_FLCH", "AP_GPS_HOLD", "AP_HDG_HOLD", "AP_NAV1_HOLD", "AP_NAV2_HOLD", "AP_TO_GA",
    "AP_THRUST_N1", "AP_VS_HOLD", "AP_WING_LEVELER", "AP_YAW_DAMPER", "AUDPNL_NAV1_IDENT",
    "AUDPNL_NAV2_IDENT", "AUDPNL_MKR_IDENT", "AUDPNL_ADF_IDENT", "AUDPNL_ADF2_IDENT",
    "AUDPNL_DME_IDENT", "EFIS_MAP_MODE", "EFIS_SYM_WXR", "EFIS_SYM_TCAS", "EFIS_SYM_ARPT",
    "EFIS_SYM_WPT", "EFIS_SYM_VOR", "EFIS_SYM_NDB", "EFIS_ND_RANGE_10NM", "EFIS_ND_RANGE_20NM",
    "EFIS_ND_RANGE_40NM", "EFIS_ND_RANGE_80NM", "EFIS_ND_RANGE_160NM", "EFIS_ND_RANGE_320NM",
    "EFIS_ND_RANGE_640NM", "EICAS_DSP_ENG", "EICAS_DSP_FUEL", "EICAS_DSP_STAT", "EICAS_DSP_HYD",
    "EICAS_DSP_FAIL", "ENG_1_FUEL_RUN_CUTOFF", "ENG_1_INVERTER", "ENG_1_START",
    "ENG_2_FUEL_RUN_CUTOFF", "ENG_2_INVERTER", "ENG_2_START", "ENG_3_FUEL_RUN_CUTOFF",
    "ENG_3_INVERTER", "ENG_3_START", "ENG_4_FUEL_RUN_CUTOFF", "ENG_4_INVERTER", "ENG_4_START",
    "ENG_5_FUEL_RUN_CUTOFF", "ENG_5_INVERTER", "ENG_5_START", "ENG_6_FUEL_RUN_CUTOFF",
    "ENG_6_INVERTER", "ENG_6_START", "ENG_7_FUEL_RUN_CUTOFF", "ENG_7_INVERTER", "ENG_7_START",
    "ENG_8_FUEL_RUN_CUTOFF", "ENG_8_INVERTER", "ENG_8_START", "BATTERY_MASTER",
    "ALTERNATOR_MASTER", "AVIONICS_MASTER", "PANEL_BRIGHT_DECR", "PANEL_BRIGHT_INCR",
    "PANEL_LTS", "STROBE_LTS", "LANDING_LTS", "NAV_LTS", "BEACON_LTS", "TAXI_LTS", "DE_ICE",
    "PITOT_HEAT", "HUD_POWER", "FUEL_PUMP", "DUMP_FUEL", "SPEED_BRAKE", "AUTO_FEATHER",
    "PARKING_BRAKE", "PROP_SYNC", "ARRESTOR_HOOK", "DRAG_CHUTE", "XPDR_IDENT", "XPDR_TEST",
    "XPDR_VFR_SET"};

// Fifteen names fewer than kButton: no EFIS_MAP_MODE, ND ranges, EICAS pages, ARRESTOR_HOOK or
// DRAG_CHUTE. The order differs as well, with EFIS_SYM_TCAS last of the EFIS names and FUEL_PUMP
// right after AVIONICS_MASTER, so this list cannot be had by filtering the other.
const Items kSwitch = {
    "No Selection", "AP_MASTER", "AP_DISENGAGE", "AP_FLIGHT_DIR", "AP_AUTOTHROTTLE", "AP_LNAV",
    "AP_VNAV", "AP_ALT_HOLD", "AP_APPR_HOLD", "AP_IAS_HOLD", "AP_IAS_MACH_SEL", "AP_BC_HOLD",
    "AP_FLCH", "AP_GPS_HOLD", "AP_HDG_HOLD", "AP_NAV1_HOLD", "AP_NAV2_HOLD", "AP_TO_GA",
    "AP_THRUST_N1", "AP_VS_HOLD", "AP_WING_LEVELER", "AP_YAW_DAMPER", "AUDPNL_NAV1_IDENT",
    "AUDPNL_NAV2_IDENT", "AUDPNL_MKR_IDENT", "AUDPNL_ADF_IDENT", "AUDPNL_ADF2_IDENT",
    "AUDPNL_DME_IDENT", "EFIS_SYM_WXR", "EFIS_SYM_ARPT", "EFIS_SYM_WPT", "EFIS_SYM_VOR",
    "EFIS_SYM_NDB", "EFIS_SYM_TCAS" /* offered as EFIS_SYM_TFC, a name of nothing */,
    "ENG_1_FUEL_RUN_CUTOFF", "ENG_1_INVERTER", "ENG_1_START", "ENG_2_FUEL_RUN_CUTOFF",
    "ENG_2_INVERTER", "ENG_2_START", "ENG_3_FUEL_RUN_CUTOFF", "ENG_3_INVERTER", "ENG_3_START",
    "ENG_4_FUEL_RUN_CUTOFF", "ENG_4_INVERTER", "ENG_4_START", "ENG_5_FUEL_RUN_CUTOFF",
    "ENG_5_INVERTER", "ENG_5_START", "ENG_6_FUEL_RUN_CUTOFF", "ENG_6_INVERTER", "ENG_6_START",
    "ENG_7_FUEL_RUN_CUTOFF", "ENG_7_INVERTER", "ENG_7_START", "ENG_8_FUEL_RUN_CUTOFF",
    "ENG_8_INVERTER", "ENG_8_START", "BATTERY_MASTER", "ALTERNATOR_MASTER", "AVIONICS_MASTER",
    "FUEL_PUMP", "PANEL_BRIGHT_DECR", "PANEL_BRIGHT_INCR", "PANEL_LTS", "STROBE_LTS",
    "LANDING_LTS", "NAV_LTS", "BEACON_LTS", "TAXI_LTS", "DE_ICE", "PITOT_HEAT", "HUD_POWER",
    "DUMP_FUEL", "SPEED_BRAKE", "AUTO_FEATHER", "PARKING_BRAKE", "PROP_SYNC", "XPDR_IDENT",
    "XPDR_TEST", "XPDR_VFR_SET"};

// Active and standby frequencies are separate choices here, two names per radio, where the dual
// list below has one _DUAL name for the pair.
const Items kRadioEncoder = {
    "No Selection", "ADF1_CARD", "ADF2_CARD", "AILERON_TRIM", "ALTIMETER", "AP_ALTITUDE_ADJ",
    "AP_NAV_COURSE_ADJ" /* offered as AP_NAV_COURSE, a name of nothing */, "AP_HEADING_ADJ",
    "AP_SPEED_ADJ", "AP_VERT_SPEED_ADJ", "ADF1_ACTIVE", "ADF1_STANDBY", "ADF2_ACTIVE",
    "ADF2_STANDBY", "COCKPIT_LTS", "COM1_ACTIVE", "COM1_STANDBY", "COM2_ACTIVE", "COM2_STANDBY",
    "DECISION_HEIGHT", "DME_ACTIVE", "DME_STANDBY", "ELEV_TRIM", "DISP_BRIGHTNESS",
    "HUD_BRIGHTNESS", "INST_BRIGHTNESS", "NAV1_ACTIVE", "NAV1_STANDBY", "NAV2_ACTIVE",
    "NAV2_STANDBY", "OBS1", "OBS2", "ROTOR_TRIM", "RUDDER_TRIM", "XPDR"};

// Seven _DUAL names replace the fourteen active and standby ones, and the four trims are absent:
// 35 - 7 - 4 leaves the 24 items checked below.
const Items kDualRadioEncoder = {
    "No Selection", "ADF1_CARD", "ADF2_CARD", "ALTIMETER", "AP_ALTITUDE_ADJ",
    "AP_NAV_COURSE_ADJ", "AP_HEADING_ADJ", "AP_SPEED_ADJ", "AP_VERT_SPEED_ADJ", "ADF1_DUAL",
    "ADF2_DUAL", "COM1_DUAL", "COM2_DUAL", "DME_DUAL", "NAV1_DUAL", "NAV2_DUAL", "COCKPIT_LTS",
    "DISP_BRIGHTNESS", "HUD_BRIGHTNESS", "INST_BRIGHTNESS", "OBS1", "OBS2", "DECISION_HEIGHT",
    "XPDR"};

// Item order matters to the prefix lookups below: AP_SPEED_ADJ is item 8 and OBS1 comes before
// OBS2 at item 21.
const Items kPanelEncoder = {
    "No Selection", "ADF1_CARD", "ADF2_CARD", "AILERON_TRIM", "ALTIMETER", "AP_ALTITUDE_ADJ",
    "AP_NAV_COURSE_ADJ", "AP_HEADING_ADJ", "AP_SPEED_ADJ", "AP_VERT_SPEED_ADJ", "AUTO_BRAKE",
    "COCKPIT_LTS", "DECISION_HEIGHT", "DISP_BRIGHTNESS", "EFIS_ND_MODE_SEL",
    "EFIS_ND_RANGE_SEL", "ELEV_TRIM", "FUEL_FEED", "FUEL_TRANSFER_TO", "HUD_BRIGHTNESS",
    "INST_BRIGHTNESS", "OBS1", "OBS2", "ROTOR_TRIM", "RUDDER_TRIM"};

// Three names for each of eight engines, then FLAPS and SPEED_BRAKE; with "No Selection" that
// makes 3 * 8 + 3 = 27 items.
const Items kLever = {
    "No Selection", "ENG_1_THROTTLE", "ENG_1_MIXTURE", "ENG_1_PROP_PITCH", "ENG_2_THROTTLE",
    "ENG_2_MIXTURE", "ENG_2_PROP_PITCH", "ENG_3_THROTTLE", "ENG_3_MIXTURE", "ENG_3_PROP_PITCH",
    "ENG_4_THROTTLE", "ENG_4_MIXTURE", "ENG_4_PROP_PITCH", "ENG_5_THROTTLE", "ENG_5_MIXTURE",
    "ENG_5_PROP_PITCH", "ENG_6_THROTTLE", "ENG_6_MIXTURE", "ENG_6_PROP_PITCH", "ENG_7_THROTTLE",
    "ENG_7_MIXTURE", "ENG_7_PROP_PITCH", "ENG_8_THROTTLE", "ENG_8_MIXTURE", "ENG_8_PROP_PITCH",
    "FLAPS", "SPEED_BRAKE"};

// The values one connected radio adds to the button list, in order, such as
// OVR8_1_FUNC_COM1_ACTIVE for token OVR8 and unit 1. OVRDU gives 7 values and the other tokens 13.
// With the ";" after each, a one-digit OVRDU unit takes 7 * 13 + 58 + 7 = 156 characters and an
// OVR1 or OVR8 unit 13 * 12 + 142 + 13 = 311.
Items RadioValues(const std::string& token, int unit) {
  const bool dual = token == "OVRDU";
  const Items dualFunctions = {"COM1_DUAL", "COM2_DUAL", "NAV1_DUAL", "NAV2_DUAL",
                               "ADF1_DUAL", "ADF2_DUAL", "XPDR"};
  const Items functions = {"COM1_ACTIVE", "COM1_STANDBY", "COM2_ACTIVE", "COM2_STANDBY",
                           "NAV1_ACTIVE", "NAV1_STANDBY", "NAV2_ACTIVE", "NAV2_STANDBY",
                           "ADF1_ACTIVE", "ADF1_STANDBY", "ADF2_ACTIVE", "ADF2_STANDBY",
                           "XPDR"};
  Items out;
  for (const std::string& f : dual ? dualFunctions : functions)
    out.push_back(token + "_" + std::to_string(unit) + "_FUNC_" + f);
  return out;
}

// The unit counts live outside the fixture, so they are set to zero before each test and again
// after it; a radio left connected would lengthen the button list of whatever test runs next.
class ChoiceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xpsim::Reset();
    Connect(0, 0, 0);
  }
  void TearDown() override { Connect(0, 0, 0); }
  // Sets all three counts on every call, so a case cannot inherit units from the case before it.
  static void Connect(int rdu, int r1, int r8) {
    ResizeControllers(OVDEV_MODEL_RDU, rdu);
    ResizeControllers(OVDEV_MODEL_R1, r1);
    ResizeControllers(OVDEV_MODEL_R8, r8);
  }
};

TEST_F(ChoiceListTest, EveryListItemByItemInOrder) {
  struct Case {
    ChoiceList list;
    // A reference, so the named lists are not copied. The braced lists are temporaries, kept alive
    // as long as cases because Case is an aggregate initialized with braces; giving Case a
    // constructor would leave those references dangling.
    const Items& items;
  } cases[] = {
      {ChoiceList::Button, kButton},
      {ChoiceList::Switch, kSwitch},
      {ChoiceList::RadioEncoder, kRadioEncoder},
      {ChoiceList::DualRadioEncoder, kDualRadioEncoder},
      {ChoiceList::PanelEncoder, kPanelEncoder},
      {ChoiceList::Lever, kLever},
      {ChoiceList::None, {"No Selection"}},
      {ChoiceList::Wheel, {"AILERON_TRIM", "ELEV_TRIM", "ROTOR_TRIM", "RUDDER_TRIM"}},
      {ChoiceList::GearLever, {"LANDING_GEAR", "WATER_RUDDER"}},
      {ChoiceList::FlapSwitch, {"FLAPS_UP_DOWN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.list));
    const std::string text = ChoiceListText(c.list);
    EXPECT_EQ(Split(text), c.items);
    // The raw text is rebuilt from the items as well, because comparing split items alone would
    // not show whether the final ";" is there.
    std::string joined;
    for (const std::string& item : c.items) joined += item + ";";
    EXPECT_EQ(text, joined);  // a ";" after every item, the last included
    EXPECT_EQ(ChoiceCount(text), static_cast<int>(c.items.size()));
  }
  // The sizes guard the expected lists themselves: a name dropped from both the list under test
  // and its copy here would still compare equal above.
  EXPECT_EQ(kButton.size(), 96u);
  EXPECT_EQ(kSwitch.size(), 81u);
  EXPECT_EQ(kRadioEncoder.size(), 35u);
  EXPECT_EQ(kDualRadioEncoder.size(), 24u);
  EXPECT_EQ(kPanelEncoder.size(), 25u);
  EXPECT_EQ(kLever.size(), 27u);
}

// Every offered name works: a catalogue function.
TEST_F(ChoiceListTest, OfferedNamesAreFunctions) {
  // "No Selection" stands for the absence of a function, so it is exempt from the lookup.
  // ChoiceList::None is left out of the loop because it holds nothing else.
  const std::vector<std::string> kept = {"No Selection"};
  // One radio of each kind puts 7 + 13 + 13 = 33 radio values at the end of the button list, so
  // those names are looked up too.
  Connect(1, 1, 1);
  for (ChoiceList list : {ChoiceList::Button, ChoiceList::Switch, ChoiceList::RadioEncoder,
                          ChoiceList::DualRadioEncoder, ChoiceList::PanelEncoder,
                          ChoiceList::Lever, ChoiceList::Wheel, ChoiceList::GearLever,
                          ChoiceList::FlapSwitch}) {
    for (const std::string& item : Split(ChoiceListText(list))) {
      if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
      EXPECT_NE(lookupFunctionId(item.c_str()), NADA) << item << " in list " << static_cast<int>(list);
    }
  }
}

// Groups follow the model order OVRDU, OVR1, OVR8, with units ascending inside each, whatever mix
// is connected.
TEST_F(ChoiceListTest, ButtonListEndsWithTheConnectedRadiosRduFirst) {
  struct Case {
    int rdu, r1, r8;
    std::vector<std::pair<std::string, int>> groups;  // token and unit, in order
    // Characters in the whole text, separators included. Nine OVR1 units give 1369 + 9 * 311 =
    // 4168; the tenth adds 311 and one more digit in each of its 13 values.
    size_t length;
  } cases[] = {
      {0, 0, 0, {}, 1369},
      {0, 0, 1, {{"OVR8", 1}}, 1369 + 311},
      {1, 1, 0, {{"OVRDU", 1}, {"OVR1", 1}}, 1369 + 156 + 311},
      {2, 1, 2, {{"OVRDU", 1}, {"OVRDU", 2}, {"OVR1", 1}, {"OVR8", 1}, {"OVR8", 2}},
       1369 + 2 * 156 + 3 * 311},
      {0, 9, 0, {{"OVR1", 1}, {"OVR1", 2}, {"OVR1", 3}, {"OVR1", 4}, {"OVR1", 5},
                 {"OVR1", 6}, {"OVR1", 7}, {"OVR1", 8}, {"OVR1", 9}}, 4168},
      {0, 10, 0, {{"OVR1", 1}, {"OVR1", 2}, {"OVR1", 3}, {"OVR1", 4}, {"OVR1", 5},
                  {"OVR1", 6}, {"OVR1", 7}, {"OVR1", 8}, {"OVR1", 9}, {"OVR1", 10}},
       4168 + 311 + 13},  // a two-digit unit number is one character longer per value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rdu) + " " + std::to_string(c.r1) + " " + std::to_string(c.r8));
    Connect(c.rdu, c.r1, c.r8);
    // Starts from the full plain list, which proves that radio values are appended and leave the
    // indices of the ordinary names alone.
    Items expected = kButton;
    for (const auto& [token, unit] : c.groups) {
      const Items values = RadioValues(token, unit);
      expected.insert(expected.end(), values.begin(), values.end());
    }
    const std::string text = ChoiceListText(ChoiceList::Button);
    EXPECT_EQ(Split(text), expected);
    EXPECT_EQ(text.size(), c.length);
    // Each value selects its display function on its unit.
    for (size_t i = kButton.size(); i < expected.size(); ++i)
      EXPECT_TRUE(isDisplayFunction(lookupFunctionId(expected[i].c_str()))) << expected[i];
  }
  // The list follows the units connected at the time of the call, so the radio values are gone
  // once the counts are back to zero.
  Connect(0, 0, 0);
  const std::string none = ChoiceListText(ChoiceList::Button);
  EXPECT_TRUE(none.ends_with(";XPDR_IDENT;XPDR_TEST;XPDR_VFR_SET;"));
}

// With one radio of each kind connected, the switch and encoder lists must still equal their plain
// forms.
TEST_F(ChoiceListTest, OnlyButtonListsCarryRadioValues) {
  Connect(1, 1, 1);
  EXPECT_EQ(Split(ChoiceListText(ChoiceList::Switch)), kSwitch);
  EXPECT_EQ(Split(ChoiceListText(ChoiceList::RadioEncoder)), kRadioEncoder);
}

// An item matches when it begins with the whole stored value, not the other way round: AP_SPEED
// finds AP_SPEED_ADJ, while AP_MASTERS finds nothing. Without a match the index is 0, which is "No
// Selection" in most lists but AILERON_TRIM in the wheel list, so 0 alone does not tell a match
// from a miss.
TEST_F(ChoiceListTest, StoredValueSelectsTheFirstItemItBegins) {
  const std::string button = ChoiceListText(ChoiceList::Button);
  const std::string panel = ChoiceListText(ChoiceList::PanelEncoder);
  const std::string wheel = ChoiceListText(ChoiceList::Wheel);
  struct Case {
    const std::string& list;
    const char* value;
    int index;
  } cases[] = {
      {button, "", 0},
      {button, "AP_MASTER", 1},
      {button, "ap_master", 1},          // letter case ignored
      {button, "AP_DISENGAGE", 2},
      {button, "XPDR_VFR_SET", 95},
      {button, "NOT_A_FUNCTION", 0},
      {button, "No Selection", 0},
      {button, "AP_MASTER;AP_DIS", 0},   // never across an item's end
      {button, "AP_MASTERS", 0},
      {panel, "AP_SPEED", 8},            // AP_SPEED_ADJ, the first beginning so
      {panel, "obs", 21},
      {wheel, "", 0},                    // AILERON_TRIM
      {wheel, "ELEV_TRIM", 1},
      {wheel, "RUDDER", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(FindChoiceIndex(c.list, c.value), c.index) << c.value;
}

TEST_F(ChoiceListTest, ItemTextAtAnIndex) {
  Connect(1, 0, 0);
  const std::string button = ChoiceListText(ChoiceList::Button);
  struct Case {
    int index;
    // No value means the index lies outside the list, which differs from an empty item. With one
    // OVRDU the list has 96 + 7 = 103 items, so 102 is the last valid index and 103 the first one
    // past the end.
    std::optional<std::string> text;
  } cases[] = {
      {0, "No Selection"},
      {1, "AP_MASTER"},
      {95, "XPDR_VFR_SET"},
      {96, "OVRDU_1_FUNC_COM1_DUAL"},
      {102, "OVRDU_1_FUNC_XPDR"},
      {103, std::nullopt},
      {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ChoiceText(button, c.index), c.text) << c.index;
  // Two separators in a row enclose an empty item that keeps its place, so index 1 gives "" and B
  // stays at index 2.
  EXPECT_EQ(ChoiceText("A;;B", 1), "");
  EXPECT_EQ(ChoiceText(ChoiceListText(ChoiceList::Wheel), 0), "AILERON_TRIM");
}

}  // namespace
}  // namespace xpov
