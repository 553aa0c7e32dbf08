// The fixed table of function ids and names. Settings store names, the assignment window
// offers them, the binding factory turns an id into what a control does.
#pragma once

namespace xpov {

// One row per function, in id order. D rows are display functions and carry the alias
// "_FUNC_" + name, which radio-selection values ("OVR8_2_FUNC_COM1_ACTIVE") contain.
// An id is its row's position; names, not ids, are what settings keep.
#define XPOV_FUNCTION_ROWS(D, F) \
  F(NADA) \
  D(ADF1_ACTIVE) D(ADF1_STANDBY) D(ADF1_DUAL) D(ADF1_CARD) \
  D(ADF2_ACTIVE) D(ADF2_STANDBY) D(ADF2_DUAL) D(ADF2_CARD) \
  D(COM1_ACTIVE) D(COM1_STANDBY) D(COM1_DUAL) D(COM2_ACTIVE) \
  D(COM2_STANDBY) D(COM2_DUAL) D(DME_ACTIVE) D(DME_STANDBY) \
  D(DME_DUAL) D(NAV1_ACTIVE) D(NAV1_STANDBY) D(NAV1_DUAL) \
  D(NAV2_ACTIVE) D(NAV2_STANDBY) D(NAV2_DUAL) D(XPDR) \
  D(OBS1) D(OBS2) D(AP_HEADING_ADJ) D(AP_NAV_COURSE_ADJ) \
  D(AP_SPEED_ADJ) D(AP_ALTITUDE_ADJ) D(AP_VERT_SPEED_ADJ) D(ALTIMETER) \
  D(COCKPIT_LTS) D(DISP_BRIGHTNESS) D(HUD_BRIGHTNESS) D(INST_BRIGHTNESS) \
  D(DECISION_HEIGHT) D(MAP_RANGE) \
  F(MAX_AVIONIC) \
  F(AP_NAV2_HOLD) F(FUNC_INST) F(FUNC_AP) F(SPEED_BRAKE) \
  F(AP_MASTER) F(AP_DISENGAGE) F(AP_FLIGHT_DIR) F(AP_AUTOTHROTTLE) \
  F(AP_LNAV) F(AP_VNAV) F(AP_ALT_HOLD) F(AP_APPR_HOLD) \
  F(AP_IAS_HOLD) F(AP_IAS_MACH_SEL) F(AP_BC_HOLD) F(AP_GPS_HOLD) \
  F(AP_HDG_HOLD) F(AP_NAV1_HOLD) F(AP_VS_HOLD) F(AP_WING_LEVELER) \
  F(EFIS_ND_MODE_SEL) F(EFIS_ND_RANGE_SEL) F(EFIS_SYM_WXR) F(EFIS_SYM_TCAS) \
  F(EFIS_SYM_ARPT) F(EFIS_SYM_WPT) F(EFIS_SYM_VOR) F(EFIS_SYM_NDB) \
  F(EFIS_ND_RANGE_10NM) F(EFIS_ND_RANGE_20NM) F(EFIS_ND_RANGE_40NM) F(EFIS_ND_RANGE_80NM) \
  F(EFIS_ND_RANGE_160NM) F(EFIS_ND_RANGE_320NM) F(EFIS_ND_RANGE_640NM) F(EICAS_DSP_ENG) \
  F(EICAS_DSP_FUEL) F(EICAS_DSP_STAT) F(EICAS_DSP_HYD) F(EICAS_DSP_FAIL) \
  F(AUDPNL_NAV1_IDENT) F(AUDPNL_NAV2_IDENT) F(AUDPNL_MKR_IDENT) F(AUDPNL_ADF_IDENT) \
  F(AUDPNL_ADF2_IDENT) F(AUDPNL_DME_IDENT) F(COM1_NAV1_TOGGLE) F(COM2_NAV2_TOGGLE) \
  F(COM1_COM2_TOGGLE) F(NAV1_NAV2_TOGGLE) F(ADF_XPDR_TOGGLE) F(XPDR_IDENT) \
  F(XPDR_VFR_SET) F(XPDR_STBY) F(BATTERY_MASTER) F(AVIONICS_MASTER) \
  F(PANEL_LTS) F(STROBE_LTS) F(LANDING_LTS) F(NAV_LTS) \
  F(BEACON_LTS) F(TAXI_LTS) F(DE_ICE) F(PITOT_HEAT) \
  F(HUD_POWER) F(DUMP_FUEL) F(AP_YAW_DAMPER) F(AUTO_FEATHER) \
  F(PROP_SYNC) F(DRAG_CHUTE) F(ARRESTOR_HOOK) F(FUEL_FEED) \
  F(FUEL_TRANSFER_TO) F(ENG_1_FUEL_RUN_CUTOFF) F(ENG_2_FUEL_RUN_CUTOFF) F(ENG_3_FUEL_RUN_CUTOFF) \
  F(ENG_4_FUEL_RUN_CUTOFF) F(ENG_5_FUEL_RUN_CUTOFF) F(ENG_6_FUEL_RUN_CUTOFF) F(ENG_7_FUEL_RUN_CUTOFF) \
  F(ENG_8_FUEL_RUN_CUTOFF) F(ENG_ALL_FUEL_RUN_CUTOFF) F(ENG_1_START) F(ENG_2_START) \
  F(ENG_3_START) F(ENG_4_START) F(ENG_5_START) F(ENG_6_START) \
  F(ENG_7_START) F(ENG_8_START) F(ENG_ALL_START) F(ENG_1_FUEL_PUMP) \
  F(ENG_2_FUEL_PUMP) F(ENG_3_FUEL_PUMP) F(ENG_4_FUEL_PUMP) F(ENG_5_FUEL_PUMP) \
  F(ENG_6_FUEL_PUMP) F(ENG_7_FUEL_PUMP) F(ENG_8_FUEL_PUMP) F(ENG_ALL_FUEL_PUMP) \
  F(ENG_1_IGNITER) F(ENG_2_IGNITER) F(ENG_3_IGNITER) F(ENG_4_IGNITER) \
  F(ENG_5_IGNITER) F(ENG_6_IGNITER) F(ENG_7_IGNITER) F(ENG_8_IGNITER) \
  F(ENG_ALL_IGNITER) F(ENG_1_GENERATOR) F(ENG_2_GENERATOR) F(ENG_3_GENERATOR) \
  F(ENG_4_GENERATOR) F(ENG_5_GENERATOR) F(ENG_6_GENERATOR) F(ENG_7_GENERATOR) \
  F(ENG_8_GENERATOR) F(ENG_ALL_GENERATOR) F(ENG_1_INVERTER) F(ENG_2_INVERTER) \
  F(ENG_3_INVERTER) F(ENG_4_INVERTER) F(ENG_5_INVERTER) F(ENG_6_INVERTER) \
  F(ENG_7_INVERTER) F(ENG_8_INVERTER) F(ENG_ALL_INVERTER) F(FLAPS_UP_DOWN) \
  F(FLAPS_EXTEND_1) F(FLAPS_RETRACT_1) F(ELEV_TRIM) F(ELEV_TRIM_NOSE_UP) \
  F(ELEV_TRIM_NOSE_DOWN) F(AILERON_TRIM) F(AILERON_TRIM_LEFT) F(AILERON_TRIM_RIGHT) \
  F(RUDDER_TRIM) F(RUDDER_TRIM_LEFT) F(RUDDER_TRIM_RIGHT) F(ROTOR_TRIM) \
  F(LANDING_GEAR) F(PARKING_BRAKE) F(AUTO_BRAKE) \
  F(MAX_SUBSYSTEM) \
  F(FLAPS) F(ENG_1_THROTTLE) F(ENG_2_THROTTLE) F(ENG_3_THROTTLE) \
  F(ENG_4_THROTTLE) F(ENG_5_THROTTLE) F(ENG_6_THROTTLE) F(ENG_7_THROTTLE) \
  F(ENG_8_THROTTLE) F(ENG_ALL_THROTTLE) F(ENG_1_MIXTURE) F(ENG_2_MIXTURE) \
  F(ENG_3_MIXTURE) F(ENG_4_MIXTURE) F(ENG_5_MIXTURE) F(ENG_6_MIXTURE) \
  F(ENG_7_MIXTURE) F(ENG_8_MIXTURE) F(ENG_ALL_MIXTURE) F(ENG_1_PROP_PITCH) \
  F(ENG_2_PROP_PITCH) F(ENG_3_PROP_PITCH) F(ENG_4_PROP_PITCH) F(ENG_5_PROP_PITCH) \
  F(ENG_6_PROP_PITCH) F(ENG_7_PROP_PITCH) F(ENG_8_PROP_PITCH) F(ENG_ALL_PROP_PITCH) \
  F(AP_FLCH) F(AP_TO_GA) F(AP_THRUST_N1) F(ALTERNATOR_MASTER) \
  F(FUEL_PUMP) F(XPDR_TEST) F(PANEL_BRIGHT_DECR) F(PANEL_BRIGHT_INCR) \
  F(EFIS_MAP_MODE) F(WATER_RUDDER)

#define XPOV_FUNCTION_ENUM_ROW(name) name,
enum FunctionId : int { XPOV_FUNCTION_ROWS(XPOV_FUNCTION_ENUM_ROW, XPOV_FUNCTION_ENUM_ROW) };
#undef XPOV_FUNCTION_ENUM_ROW

constexpr int kFunctionCount = WATER_RUDDER + 1;
// The function id custom targets carry: beyond the catalogue, never stored.
constexpr int kCustomFunction = kFunctionCount;
static_assert(kFunctionCount == 222 && MAX_AVIONIC == 39 && MAX_SUBSYSTEM == 183 &&
              ENG_ALL_PROP_PITCH == 211);

struct FunctionRow {
  const char* name;
  const char* alias;  // null for rows without one
  int id;
};

// All rows, index == id.
extern const FunctionRow kFunctionCatalogue[kFunctionCount];

// The id a stored or chosen text stands for: the first row, in id order, whose name equals
// the text exactly or whose alias the text contains. NADA when nothing matches (or null).
FunctionId lookupFunctionId(const char* text);

// The row's name; "" for ids outside the table.
const char* functionName(int id);

// For explaining a mistyped name, never for looking one up: the names of the list nearest
// to text, letter case aside and '-' or ' ' taken as '_', at most one edit (a letter
// added, dropped, changed, or two swapped) in three letters of the name, and at most three
// edits. Fills out with up to maxCount of the nearest, ties in list order; the count.
int nearestNames(const char* text, const char* const* names, int nameCount, const char** out,
                 int maxCount);

// The same over the catalogue's functions (NADA and the range markers aside).
int nearestFunctionNames(const char* text, const char** out, int maxCount);

constexpr bool isDisplayFunction(int id) { return id >= ADF1_ACTIVE && id < MAX_AVIONIC; }
// Switch functions added after the levers (AP_FLCH on) count as switch functions.
constexpr bool isSwitchFunction(int id) {
  return (id > MAX_AVIONIC && id < MAX_SUBSYSTEM) || (id >= AP_FLCH && id < kFunctionCount);
}
constexpr bool isLeverFunction(int id) { return id > MAX_SUBSYSTEM && id <= ENG_ALL_PROP_PITCH; }

}  // namespace xpov
