/*
 * Supplies the items of the assignment popups as one text and translates between a stored value
 * and an item's position in such a text. ChoiceListText finds the list's row in kLists and joins
 * its fixed names with, where the row asks for them, values for the radios connected at that
 * moment. FindChoiceIndex, ChoiceText and ChoiceCount work on the text they are given, not on the
 * tables, so an index holds only for the text it was taken from.
 */
#include "ui/choice_lists.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "bindings/radio_families.h"
#include "controllers/collections.h"
#include "controllers/model_table.h"
#include "ui/popup_menu.h"

namespace xpov {

namespace {

// Every name is a catalogue function; AP_FLCH, AP_TO_GA, AP_THRUST_N1, EFIS_MAP_MODE,
// ALTERNATOR_MASTER, PANEL_BRIGHT_DECR/INCR, FUEL_PUMP, XPDR_TEST and WATER_RUDDER came
// later than the rest and stay where users have always found them.
constexpr const char* kButtonNames[] = {
    "AP_MASTER", "AP_DISENGAGE", "AP_FLIGHT_DIR", "AP_AUTOTHROTTLE", "AP_LNAV", "AP_VNAV",
    "AP_ALT_HOLD", "AP_APPR_HOLD", "AP_IAS_HOLD", "AP_IAS_MACH_SEL", "AP_BC_HOLD", "AP_FLCH",
    "AP_GPS_HOLD", "AP_HDG_HOLD", "AP_NAV1_HOLD", "AP_NAV2_HOLD", "AP_TO_GA", "AP_THRUST_N1",
    "AP_VS_HOLD", "AP_WING_LEVELER", "AP_YAW_DAMPER", "AUDPNL_NAV1_IDENT", "AUDPNL_NAV2_IDENT",
    "AUDPNL_MKR_IDENT", "AUDPNL_ADF_IDENT", "AUDPNL_ADF2_IDENT", "AUDPNL_DME_IDENT",
    "EFIS_MAP_MODE", "EFIS_SYM_WXR", "EFIS_SYM_TCAS", "EFIS_SYM_ARPT", "EFIS_SYM_WPT",
    "EFIS_SYM_VOR", "EFIS_SYM_NDB", "EFIS_ND_RANGE_10NM", "EFIS_ND_RANGE_20NM",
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
    "XPDR_VFR_SET",
};

// EFIS_SYM_TCAS where this list once offered EFIS_SYM_TFC, a name no function has.
constexpr const char* kSwitchNames[] = {
    "AP_MASTER", "AP_DISENGAGE", "AP_FLIGHT_DIR", "AP_AUTOTHROTTLE", "AP_LNAV", "AP_VNAV",
    "AP_ALT_HOLD", "AP_APPR_HOLD", "AP_IAS_HOLD", "AP_IAS_MACH_SEL", "AP_BC_HOLD", "AP_FLCH",
    "AP_GPS_HOLD", "AP_HDG_HOLD", "AP_NAV1_HOLD", "AP_NAV2_HOLD", "AP_TO_GA", "AP_THRUST_N1",
    "AP_VS_HOLD", "AP_WING_LEVELER", "AP_YAW_DAMPER", "AUDPNL_NAV1_IDENT", "AUDPNL_NAV2_IDENT",
    "AUDPNL_MKR_IDENT", "AUDPNL_ADF_IDENT", "AUDPNL_ADF2_IDENT", "AUDPNL_DME_IDENT",
    "EFIS_SYM_WXR", "EFIS_SYM_ARPT", "EFIS_SYM_WPT", "EFIS_SYM_VOR", "EFIS_SYM_NDB",
    "EFIS_SYM_TCAS", "ENG_1_FUEL_RUN_CUTOFF", "ENG_1_INVERTER", "ENG_1_START",
    "ENG_2_FUEL_RUN_CUTOFF", "ENG_2_INVERTER", "ENG_2_START", "ENG_3_FUEL_RUN_CUTOFF",
    "ENG_3_INVERTER", "ENG_3_START", "ENG_4_FUEL_RUN_CUTOFF", "ENG_4_INVERTER", "ENG_4_START",
    "ENG_5_FUEL_RUN_CUTOFF", "ENG_5_INVERTER", "ENG_5_START", "ENG_6_FUEL_RUN_CUTOFF",
    "ENG_6_INVERTER", "ENG_6_START", "ENG_7_FUEL_RUN_CUTOFF", "ENG_7_INVERTER", "ENG_7_START",
    "ENG_8_FUEL_RUN_CUTOFF", "ENG_8_INVERTER", "ENG_8_START", "BATTERY_MASTER",
    "ALTERNATOR_MASTER", "AVIONICS_MASTER", "FUEL_PUMP", "PANEL_BRIGHT_DECR",
    "PANEL_BRIGHT_INCR", "PANEL_LTS", "STROBE_LTS", "LANDING_LTS", "NAV_LTS", "BEACON_LTS",
    "TAXI_LTS", "DE_ICE", "PITOT_HEAT", "HUD_POWER", "DUMP_FUEL", "SPEED_BRAKE", "AUTO_FEATHER",
    "PARKING_BRAKE", "PROP_SYNC", "XPDR_IDENT", "XPDR_TEST", "XPDR_VFR_SET",
};

// AP_NAV_COURSE_ADJ where this list once offered AP_NAV_COURSE, a name no function has.
constexpr const char* kRadioEncoderNames[] = {
    "ADF1_CARD", "ADF2_CARD", "AILERON_TRIM", "ALTIMETER", "AP_ALTITUDE_ADJ",
    "AP_NAV_COURSE_ADJ", "AP_HEADING_ADJ", "AP_SPEED_ADJ", "AP_VERT_SPEED_ADJ", "ADF1_ACTIVE",
    "ADF1_STANDBY", "ADF2_ACTIVE", "ADF2_STANDBY", "COCKPIT_LTS", "COM1_ACTIVE", "COM1_STANDBY",
    "COM2_ACTIVE", "COM2_STANDBY", "DECISION_HEIGHT", "DME_ACTIVE", "DME_STANDBY", "ELEV_TRIM",
    "DISP_BRIGHTNESS", "HUD_BRIGHTNESS", "INST_BRIGHTNESS", "NAV1_ACTIVE", "NAV1_STANDBY",
    "NAV2_ACTIVE", "NAV2_STANDBY", "OBS1", "OBS2", "ROTOR_TRIM", "RUDDER_TRIM", "XPDR",
};

// Against the radio encoder list above, each ACTIVE and STANDBY pair is one _DUAL name here, and
// the four trims are absent.
constexpr const char* kDualRadioEncoderNames[] = {
    "ADF1_CARD", "ADF2_CARD", "ALTIMETER", "AP_ALTITUDE_ADJ", "AP_NAV_COURSE_ADJ",
    "AP_HEADING_ADJ", "AP_SPEED_ADJ", "AP_VERT_SPEED_ADJ", "ADF1_DUAL", "ADF2_DUAL",
    "COM1_DUAL", "COM2_DUAL", "DME_DUAL", "NAV1_DUAL", "NAV2_DUAL", "COCKPIT_LTS",
    "DISP_BRIGHTNESS", "HUD_BRIGHTNESS", "INST_BRIGHTNESS", "OBS1", "OBS2", "DECISION_HEIGHT",
    "XPDR",
};

// Offers no radio frequencies and no transponder code, but has AUTO_BRAKE, the EFIS_ND selectors
// and the fuel selectors that the radio lists lack.
constexpr const char* kPanelEncoderNames[] = {
    "ADF1_CARD", "ADF2_CARD", "AILERON_TRIM", "ALTIMETER", "AP_ALTITUDE_ADJ",
    "AP_NAV_COURSE_ADJ", "AP_HEADING_ADJ", "AP_SPEED_ADJ", "AP_VERT_SPEED_ADJ", "AUTO_BRAKE",
    "COCKPIT_LTS", "DECISION_HEIGHT", "DISP_BRIGHTNESS", "EFIS_ND_MODE_SEL",
    "EFIS_ND_RANGE_SEL", "ELEV_TRIM", "FUEL_FEED", "FUEL_TRANSFER_TO", "HUD_BRIGHTNESS",
    "INST_BRIGHTNESS", "OBS1", "OBS2", "ROTOR_TRIM", "RUDDER_TRIM",
};

// Three names per engine for engines 1 to 8, then two more. With "No Selection" at 0,
// ENG_n_THROTTLE sits at 3 * (n - 1) + 1, so ENG_4_THROTTLE is item 10 and SPEED_BRAKE item 26.
constexpr const char* kLeverNames[] = {
    "ENG_1_THROTTLE", "ENG_1_MIXTURE", "ENG_1_PROP_PITCH", "ENG_2_THROTTLE", "ENG_2_MIXTURE",
    "ENG_2_PROP_PITCH", "ENG_3_THROTTLE", "ENG_3_MIXTURE", "ENG_3_PROP_PITCH", "ENG_4_THROTTLE",
    "ENG_4_MIXTURE", "ENG_4_PROP_PITCH", "ENG_5_THROTTLE", "ENG_5_MIXTURE", "ENG_5_PROP_PITCH",
    "ENG_6_THROTTLE", "ENG_6_MIXTURE", "ENG_6_PROP_PITCH", "ENG_7_THROTTLE", "ENG_7_MIXTURE",
    "ENG_7_PROP_PITCH", "ENG_8_THROTTLE", "ENG_8_MIXTURE", "ENG_8_PROP_PITCH", "FLAPS",
    "SPEED_BRAKE",
};

// This list and the next two get no "No Selection" in kLists, so index 0 is a real function.
// FindChoiceIndex gives 0 for a value it does not find, which makes the first name its answer
// then.
constexpr const char* kWheelNames[] = {"AILERON_TRIM", "ELEV_TRIM", "ROTOR_TRIM", "RUDDER_TRIM"};
constexpr const char* kGearLeverNames[] = {"LANDING_GEAR", "WATER_RUDDER"};
constexpr const char* kFlapSwitchNames[] = {"FLAPS_UP_DOWN"};

struct ListRow {
  ChoiceList list;
  bool noSelection;  // starts with "No Selection"
  const char* const* names;
  int count;
  bool radioValues;  // followed by the connected radios' selection values
};

// Gives the array and its length together so that the two cannot drift apart; std::size rejects a
// bare pointer.
#define XPOV_NAMES(names) names, static_cast<int>(std::size(names))
// Only the button list asks for radio values. The None row has neither names nor radios, so its
// text is just "No Selection;".
constexpr ListRow kLists[] = {
    {ChoiceList::None, true, nullptr, 0, false},
    {ChoiceList::Button, true, XPOV_NAMES(kButtonNames), true},
    {ChoiceList::Switch, true, XPOV_NAMES(kSwitchNames), false},
    {ChoiceList::RadioEncoder, true, XPOV_NAMES(kRadioEncoderNames), false},
    {ChoiceList::DualRadioEncoder, true, XPOV_NAMES(kDualRadioEncoderNames), false},
    {ChoiceList::PanelEncoder, true, XPOV_NAMES(kPanelEncoderNames), false},
    {ChoiceList::Lever, true, XPOV_NAMES(kLeverNames), false},
    {ChoiceList::Wheel, false, XPOV_NAMES(kWheelNames), false},
    {ChoiceList::GearLever, false, XPOV_NAMES(kGearLeverNames), false},
    {ChoiceList::FlapSwitch, false, XPOV_NAMES(kFlapSwitchNames), false},
};
#undef XPOV_NAMES

// Evaluated by the compiler: the loop catches swapped rows, the size comparison an extra one at
// the end. With too few rows the loop would read past the array, which a constant expression may
// not do, so that stops the build as well.
constexpr bool ListsInOrder() {
  for (int i = 0; i < kChoiceLists; ++i)
    if (static_cast<int>(kLists[i].list) != i) return false;
  return std::size(kLists) == kChoiceLists;
}
static_assert(ListsInOrder(), "one row per list, in the enum's order");

// These go behind "_FUNC_" in a radio-selection value. DME is on the radio encoder lists but not
// among these or the functions below.
constexpr const char* kDualRadioFunctions[] = {"COM1_DUAL", "COM2_DUAL", "NAV1_DUAL",
                                               "NAV2_DUAL", "ADF1_DUAL", "ADF2_DUAL", "XPDR"};
constexpr const char* kRadioFunctions[] = {
    "COM1_ACTIVE", "COM1_STANDBY", "COM2_ACTIVE", "COM2_STANDBY", "NAV1_ACTIVE",
    "NAV1_STANDBY", "NAV2_ACTIVE", "NAV2_STANDBY", "ADF1_ACTIVE", "ADF1_STANDBY",
    "ADF2_ACTIVE", "ADF2_STANDBY", "XPDR"};


// The ';' ends an item rather than parting two, so pieces can be appended in turn without checking
// for the first or last. An item must not contain ';' itself.
void Append(std::string& list, std::string_view item) {
  list += item;
  list += ';';
}

// N comes from the array, so both function lists fit without a separate count. Units are written
// from 1, while ParseRadioTarget gives them from 0. Two connected OV-R8 add 2 * 13 = 26 items,
// from OVR8_1_FUNC_COM1_ACTIVE to OVR8_2_FUNC_XPDR; a family with none connected adds nothing.
template <size_t N>
void AppendFamilyValues(std::string& list, const RadioFamily& family,
                        const char* const (&functions)[N]) {
  const std::string token = family.token;
  for (int unit = 1; unit <= ControllerCount(family.modelCode); ++unit)
    for (const char* f : functions) Append(list, token + "_" + std::to_string(unit) + "_FUNC_" + f);
}

// The dual radios first (the OV-RDU), unlike the unit list.
void AppendRadioValues(std::string& list) {
  // Two passes over the same table put the dual families first, whatever order the table has.
  for (const RadioFamily& family : kRadioFamilies)
    if (family.display == RadioDisplay::Dual) AppendFamilyValues(list, family, kDualRadioFunctions);
  for (const RadioFamily& family : kRadioFamilies)
    if (family.display == RadioDisplay::Single) AppendFamilyValues(list, family, kRadioFunctions);
}

bool SameLetters(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a mere prefix is not equal. tolower takes
  // only unsigned char values and EOF, and a plain char may be negative, hence the casts.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string ChoiceListText(ChoiceList list) {
  std::string text;
  for (const ListRow& row : kLists) {
    if (row.list != list) continue;
    if (row.noSelection) Append(text, kNoSelection);
    for (int i = 0; i < row.count; ++i) Append(text, row.names[i]);
    // Radio values come last, so the positions of the fixed names do not shift with the number of
    // connected radios.
    if (row.radioValues) AppendRadioValues(text);
  }
  return text;
}

// The first item that starts with value wins, letter case ignored. A stored AP_NAV_COURSE thus
// finds AP_NAV_COURSE_ADJ, item 6 of the radio encoder list with "No Selection" as 0. The result
// is 0 for an empty value and also when nothing matches, so a caller that must tell a miss from a
// hit on the first item has to compare the item's text.
int FindChoiceIndex(std::string_view list, std::string_view value) {
  const std::vector<std::string_view> items = SplitItems(list);
  for (size_t i = 0; i < items.size(); ++i)
    if (value.size() <= items[i].size() && SameLetters(items[i].substr(0, value.size()), value))
      return static_cast<int>(i);
  return 0;
}

// An index outside the list gives nullopt rather than an empty string. The item is copied, so the
// result does not depend on how long the caller's text lives.
std::optional<std::string> ChoiceText(std::string_view list, int index) {
  const std::vector<std::string_view> items = SplitItems(list);
  if (index < 0 || index >= static_cast<int>(items.size())) return std::nullopt;
  return std::string(items[static_cast<size_t>(index)]);
}

// Splits the text just as ChoiceText does, so the indexes valid there run from 0 to this count
// less one.
int ChoiceCount(std::string_view list) { return static_cast<int>(SplitItems(list).size()); }

}  // namespace xpov
