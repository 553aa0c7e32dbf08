/*
 * Turns a function id into what a control does. The constexpr helpers fill a table in which a row
 * covers one id or a run of consecutive ids and names its dataref, key or command. bindFunction is
 * the entry point: it tries display functions first, then radio selection, then the table, and
 * clears the binding when nothing fits. For a table function, findSwitchRow picks the row and
 * buildSwitchRow translates it into calls on the SwitchBinding. Display values and groups live
 * here as static objects handed out by pointer, so controls with the same function share one.
 */
#include "bindings/binding_factory.h"

namespace xpov {

namespace {

constexpr DatarefValueType kInt = DatarefValueType::Int;
constexpr DatarefValueType kFloat = DatarefValueType::Float;
constexpr DatarefValueType kIntArray = DatarefValueType::IntArray;
constexpr DatarefValueType kFloatArray = DatarefValueType::FloatArray;

// On need not be 1 nor off 0: both are the raw values for the variable, as with XPDR_STBY, which
// uses 1 and 2.
constexpr SwitchRow dataref(int id, const char* path, float off, float on,
                            DatarefValueType type = kInt) {
  return {id, id, SwitchRowKind::Dataref, path, nullptr, off, on, type, 0, 0, false};
}
// Off and on stay 0 here because buildSwitchRow works the value out from the id's place in the
// run.
constexpr SwitchRow selector(int first, int last, const char* path) {
  return {first, last, SwitchRowKind::Selector, path, nullptr, 0, 0, kInt, 0, 0, false};
}
// Spans nine ids, so the catalogue must keep engines 1 to 8 and the "all" id consecutive and in
// that order.
constexpr SwitchRow engines(int first, const char* path, DatarefValueType type) {
  return {first, first + 8, SwitchRowKind::Engines, path, nullptr, 0, 1, type, 0, 0, false};
}
// buildSwitchRow passes only the on value of such a row, once for each path.
constexpr SwitchRow pair(int id, const char* path1, const char* path2) {
  return {id, id, SwitchRowKind::DatarefPair, path1, path2, 0, 1, kInt, 0, 0, false};
}
// The path field holds a command name here, not a dataref; the values and type are fillers that
// these kinds do not read.
constexpr SwitchRow named(int id, const char* command, SwitchRowKind kind = SwitchRowKind::NamedCommand) {
  return {id, id, kind, command, nullptr, 0, 0, kInt, 0, 0, false};
}
// Here id0 carries the number of array elements to write, not a key or command id, and the array's
// path goes into path2.
constexpr SwitchRow namedOrDataref(int id, const char* command, const char* path,
                                   int elements) {
  return {id, id, SwitchRowKind::NamedCommandSwitchDataref, command, path, 0, 1, kIntArray,
          elements, 0, false};
}
// Only CommandPair rows read id1; the other kinds built here use id0 alone.
constexpr SwitchRow ids(int id, SwitchRowKind kind, int id0, int id1 = 0,
                        bool actOnRelease = false) {
  return {id, id, kind, nullptr, nullptr, 0, 0, kInt, id0, id1, actOnRelease};
}

// Key and command ids are the simulator's own (XPLMCommandKeyStroke, XPLMCommandButton*).
constexpr int kKeyElevTrimDown = 71;
constexpr int kKeyElevTrimUp = 72;
constexpr int kKeyAutopilotGps = 13;
constexpr int kKeyTransponderIdent = 93;
constexpr int kCommandNone = 0;
constexpr int kCommandAllStarters = 1;
constexpr int kCommandFirstStarter = 2;  // engine n: n + 1
constexpr int kCommandFlapsUp = 47;
constexpr int kCommandFlapsDown = 48;
constexpr int kCommandAutopilotDisengage = 59;
// Compares the numbers above with the SDK's own enumerators at compile time, so a mismatch stops
// the build instead of sending the wrong key or command.
static_assert(kKeyAutopilotGps == xplm_key_otto_gps && kKeyElevTrimDown == xplm_key_elvtrimD &&
              kKeyElevTrimUp == xplm_key_elvtrimU && kKeyTransponderIdent == xplm_key_tranID);
static_assert(kCommandNone == xplm_joy_nothing && kCommandAllStarters == xplm_joy_start_all &&
              kCommandFirstStarter == xplm_joy_start_0 && kCommandFlapsUp == xplm_joy_flapsup &&
              kCommandFlapsDown == xplm_joy_flapsdn &&
              kCommandAutopilotDisengage == xplm_joy_ott_dis);

// Five rows below share this variable and differ only in the on value that picks the output.
constexpr const char* kAudioPanel = "sim/cockpit/switches/audio_panel_out";

}  // namespace

// The first row containing an id wins, so ranges must not overlap; apart from that the order is
// free. A switch function without a row here, such as FUEL_FEED, ends up with a cleared binding.
const SwitchRow kSwitchRows[] = {
    // Autopilot
    dataref(AP_NAV2_HOLD, "sim/cockpit/autopilot/approach_selector", 0, 21),
    dataref(AP_MASTER, "sim/cockpit/autopilot/autopilot_mode", 0, 2),
    dataref(AP_FLIGHT_DIR, "sim/cockpit/autopilot/autopilot_mode", 0, 1),
    dataref(AP_AUTOTHROTTLE, "xpov/autopilot/autothrottle", 0, 1),
    dataref(AP_LNAV, "xpov/autopilot/hnav", 0, 1),
    dataref(AP_VNAV, "xpov/autopilot/vnav", 0, 1),
    dataref(AP_ALT_HOLD, "xpov/autopilot/alt_hold", 0, 1),
    pair(AP_APPR_HOLD, "xpov/autopilot/hnav", "xpov/autopilot/vnav"),
    dataref(AP_IAS_HOLD, "xpov/autopilot/asi_hold", 0, 1),
    dataref(AP_IAS_MACH_SEL, "xpov/autopilot/asi_is_mach", 0, 1),
    dataref(AP_BC_HOLD, "sim/cockpit/autopilot/backcourse_on", 0, 1),
    // X-Plane lets no plugin write heading_mode, so GPS mode is toggled with the
    // simulator's own key and the LED reads the mode back (14: GPS).
    {AP_GPS_HOLD, AP_GPS_HOLD, SwitchRowKind::KeyReadBack, "sim/cockpit/autopilot/heading_mode",
     nullptr, 0, 14, kInt, kKeyAutopilotGps, 0, false},
    dataref(AP_HDG_HOLD, "xpov/autopilot/heading_hold", 0, 1),
    dataref(AP_NAV1_HOLD, "sim/cockpit/autopilot/approach_selector", 0, 20),
    dataref(AP_VS_HOLD, "xpov/autopilot/vvi_climb", 0, 1),
    dataref(AP_WING_LEVELER, "xpov/autopilot/wing_leveler", 0, 1),
    dataref(AP_YAW_DAMPER, "sim/cockpit/switches/yaw_damper_on", 0, 1),
    ids(AP_DISENGAGE, SwitchRowKind::CommandPair, kCommandNone, kCommandAutopilotDisengage,
        true),

    // EFIS and EICAS
    dataref(EFIS_SYM_WXR, "sim/cockpit/switches/EFIFS_shows_weather", 0, 1),
    dataref(EFIS_SYM_TCAS, "sim/cockpit/switches/EFIS_shows_tcas", 0, 1),
    dataref(EFIS_SYM_ARPT, "sim/cockpit/switches/EFIS_shows_airports", 0, 1),
    dataref(EFIS_SYM_WPT, "sim/cockpit/switches/EFIS_shows_waypoints", 0, 1),
    dataref(EFIS_SYM_VOR, "sim/cockpit/switches/EFIS_shows_VORs", 0, 1),
    dataref(EFIS_SYM_NDB, "sim/cockpit/switches/EFIS_shows_NDBs", 0, 1),
    selector(EFIS_ND_RANGE_10NM, EFIS_ND_RANGE_640NM,
             "sim/cockpit/switches/EFIS_map_range_selector"),
    selector(EICAS_DSP_ENG, EICAS_DSP_FAIL, "sim/cockpit/switches/ECAM_mode"),

    // Audio panel: each row selects one output
    dataref(AUDPNL_NAV1_IDENT, kAudioPanel, 0, 0),
    dataref(AUDPNL_NAV2_IDENT, kAudioPanel, 0, 1),
    dataref(AUDPNL_MKR_IDENT, "sim/cockpit/switches/marker_panel_out", 0, 1),
    dataref(AUDPNL_ADF_IDENT, kAudioPanel, 0, 2),
    dataref(AUDPNL_ADF2_IDENT, kAudioPanel, 0, 3),
    dataref(AUDPNL_DME_IDENT, kAudioPanel, 0, 5),

    // Transponder
    {XPDR_IDENT, XPDR_IDENT, SwitchRowKind::KeyReadBack, "sim/cockpit/radios/transponder_id",
     nullptr, 0, 1, kInt, kKeyTransponderIdent, 0, false},
    dataref(XPDR_STBY, "sim/cockpit/radios/transponder_mode", 1, 2),

    // Electrical, lights, aircraft systems
    dataref(BATTERY_MASTER, "sim/cockpit/electrical/battery_on", 0, 1),
    dataref(AVIONICS_MASTER, "sim/cockpit/electrical/avionics_on", 0, 1),
    dataref(PANEL_LTS, "sim/cockpit/electrical/cockpit_lights", 0, 1, kFloat),
    dataref(STROBE_LTS, "sim/cockpit/electrical/strobe_lights_on", 0, 1),
    dataref(LANDING_LTS, "sim/cockpit/electrical/landing_lights_on", 0, 1),
    dataref(NAV_LTS, "sim/cockpit/electrical/nav_lights_on", 0, 1),
    dataref(BEACON_LTS, "sim/cockpit/electrical/beacon_lights_on", 0, 1),
    dataref(TAXI_LTS, "sim/cockpit/electrical/taxi_light_on", 0, 1),
    dataref(DE_ICE, "sim/cockpit/switches/anti_ice_on", 0, 1),
    dataref(PITOT_HEAT, "sim/cockpit/switches/pitot_heat_on", 0, 1),
    dataref(HUD_POWER, "sim/cockpit/electrical/HUD_on", 0, 1),
    dataref(DUMP_FUEL, "sim/cockpit/switches/dumping_fuel", 0, 1),
    dataref(AUTO_FEATHER, "sim/cockpit/switches/auto_feather_mode", 0, 1),
    dataref(PROP_SYNC, "sim/cockpit/switches/prop_sync_on", 0, 1),
    dataref(DRAG_CHUTE, "sim/cockpit/switches/parachute_on", 0, 1),
    dataref(ARRESTOR_HOOK, "sim/cockpit/switches/arresting_gear", 0, 1),
    dataref(SPEED_BRAKE, "sim/flightmodel/controls/sbrkrqst", 0, 1, kFloat),
    dataref(LANDING_GEAR, "sim/cockpit/switches/gear_handle_status", 0, 1),
    dataref(PARKING_BRAKE, "sim/flightmodel/controls/parkbrake", 0, 1, kFloat),

    // Per-engine switches
    engines(ENG_1_FUEL_RUN_CUTOFF, "sim/flightmodel/engine/ENGN_mixt", kFloatArray),
    engines(ENG_1_FUEL_PUMP, "sim/cockpit/engine/fuel_pump_on", kIntArray),
    engines(ENG_1_IGNITER, "sim/cockpit/engine/igniters_on", kIntArray),
    engines(ENG_1_GENERATOR, "sim/cockpit/electrical/generator_on", kIntArray),
    engines(ENG_1_INVERTER, "sim/cockpit/engine/inverter_on", kIntArray),
    {ENG_1_START, ENG_8_START, SwitchRowKind::EngineStarters, nullptr, nullptr, 0, 0, kInt,
     kCommandFirstStarter, 0, false},
    ids(ENG_ALL_START, SwitchRowKind::HeldCommand, kCommandAllStarters),

    // Flaps and trims
    ids(FLAPS_UP_DOWN, SwitchRowKind::CommandPair, kCommandFlapsDown, kCommandFlapsUp, false),
    ids(FLAPS_EXTEND_1, SwitchRowKind::Command, kCommandFlapsDown),
    ids(FLAPS_RETRACT_1, SwitchRowKind::Command, kCommandFlapsUp),
    ids(ELEV_TRIM_NOSE_UP, SwitchRowKind::Key, kKeyElevTrimUp),
    ids(ELEV_TRIM_NOSE_DOWN, SwitchRowKind::Key, kKeyElevTrimDown),

    // X-Plane's named commands. The autopilot modes, map mode and panel brightness have only
    // a toggle or step command; the generators and fuel pumps have a per-engine variable a
    // switch sets for all engines; the transponder test lasts while held.
    named(AP_FLCH, "sim/autopilot/level_change"),
    named(AP_TO_GA, "sim/autopilot/take_off_go_around"),
    named(AP_THRUST_N1, "sim/autopilot/autothrottle_n1epr"),
    namedOrDataref(ALTERNATOR_MASTER, "sim/electrical/generators_toggle",
                   "sim/cockpit/electrical/generator_on", 8),
    namedOrDataref(FUEL_PUMP, "sim/fuel/fuel_pumps_tog", "sim/cockpit/engine/fuel_pump_on", 8),
    named(XPDR_TEST, "sim/transponder/transponder_test", SwitchRowKind::NamedHeldCommand),
    named(PANEL_BRIGHT_DECR, "sim/instruments/panel_bright_down"),
    named(PANEL_BRIGHT_INCR, "sim/instruments/panel_bright_up"),
    named(EFIS_MAP_MODE, "sim/instruments/EFIS_mode_up"),
    named(WATER_RUDDER, "sim/flight_controls/water_rudder_toggle"),
};
// Follows the array's size, so adding a row needs no change here.
const int kSwitchRowCount = sizeof(kSwitchRows) / sizeof(kSwitchRows[0]);

// Both ends of the range are inclusive. ENG_3_START has no row of its own but is found through the
// one that runs from ENG_1_START to ENG_8_START.
const SwitchRow* findSwitchRow(int functionId) {
  for (const SwitchRow& row : kSwitchRows)
    if (functionId >= row.firstId && functionId <= row.lastId) return &row;
  return nullptr;
}

namespace {

// Displays keep plain pointers to these elements, so the array must not become a container that
// moves its contents.
DisplayValue gDisplayValues[kDisplayFunctionCount];
FunctionGroup gGroups[2];

// The row must be the one found for id, since the offsets below are id - firstId. The binding is
// given id itself, not firstId, so each member of a run keeps its own identity. There is no
// default case: a new SwitchRowKind leaves b untouched until it gets a case here.
void buildSwitchRow(const SwitchRow& row, int id, SwitchBinding& b) {
  switch (row.kind) {
    case SwitchRowKind::Dataref:
      b.bindDataref(id, row.offValue, row.onValue, 0.0f, row.path, row.type, 0, 1);
      break;
    case SwitchRowKind::Selector: {
      // EFIS_ND_RANGE_40NM is the third id of its run, so its value is 2. The same number is
      // passed as off and on.
      float value = static_cast<float>(id - row.firstId);
      b.bindDataref(id, value, value, 0.0f, row.path, row.type, 0, 1);
      break;
    }
    case SwitchRowKind::Engines: {
      int engine = id - row.firstId;  // 0..7, 8 for all engines
      // The ninth id of the run has offset 8 and covers elements 0 to 7 in one binding.
      // ENG_2_FUEL_PUMP has offset 1 and covers element 1 only.
      bool all = engine == 8;
      b.bindDataref(id, row.offValue, row.onValue, 0.0f, row.path, row.type, all ? 0 : engine,
                    all ? 8 : 1);
      break;
    }
    case SwitchRowKind::DatarefPair:
      b.bindDatarefPair(id, row.onValue, 0.0f, row.path, row.onValue, 0.0f, row.path2);
      break;
    case SwitchRowKind::KeyReadBack:
      // The false marks id0 as a key; the Command case passes true for the same parameter.
      b.bindKeyOrCommand(id, false, row.id0, row.actOnRelease);
      // The on value comes before the off value here, the reverse of bindDataref: AP_GPS_HOLD
      // passes 14, then 0.
      b.readStateFrom(row.onValue, row.offValue, 0.0f, row.path, row.type);
      break;
    case SwitchRowKind::Key:
      b.bindKeyOrCommand(id, false, row.id0, row.actOnRelease);
      break;
    case SwitchRowKind::Command:
      b.bindKeyOrCommand(id, true, row.id0, row.actOnRelease);
      break;
    case SwitchRowKind::CommandPair:
      // The state of the control picks the id, so the order matters: FLAPS_UP_DOWN has flaps down
      // as id0 and flaps up as id1, and AP_DISENGAGE has the do-nothing command as id0.
      b.bindKeyOrCommandPair(id, true, row.id0, row.id1, row.actOnRelease);
      break;
    case SwitchRowKind::HeldCommand:
      b.bindHeldCommand(id, row.id0);
      break;
    case SwitchRowKind::EngineStarters:
      // ENG_3_START gives 2 + 2 = 4, the starter command of the third engine.
      b.bindHeldCommand(id, row.id0 + (id - row.firstId));
      break;
    case SwitchRowKind::NamedCommand: {
      // The name is resolved while binding, and XPLMFindCommand returns null for a name the
      // simulator does not know at that moment. The command is passed twice because a switch runs
      // the same one at either change of position.
      XPLMCommandRef command = XPLMFindCommand(row.path);
      b.bindNamedCommand(id, command, command, SwitchCommandUse::Once);
      break;
    }
    case SwitchRowKind::NamedHeldCommand:
      b.bindNamedCommand(id, XPLMFindCommand(row.path), nullptr, SwitchCommandUse::Hold);
      break;
    case SwitchRowKind::NamedCommandSwitchDataref: {
      XPLMCommandRef command = XPLMFindCommand(row.path);
      // The command serves a push button; a switch writes the array instead, so the variable has
      // to be attached by the next call.
      b.bindNamedCommand(id, command, nullptr, SwitchCommandUse::Write);
      // Starts at element 0 and spans id0 elements, 8 in both rows of this kind.
      b.readStateFrom(row.onValue, row.offValue, 0.0f, row.path2, row.type, 0, row.id0);
      break;
    }
  }
}

}  // namespace

// The negative index must be caught before it is used, as it would point in front of the array.
DisplayValue* sharedDisplayValue(int functionId) {
  int index = displayFunctionIndex(functionId);
  return index < 0 ? nullptr : &gDisplayValues[index];
}

FunctionGroup* sharedFunctionGroup(int groupId) {
  if (groupId == FUNC_INST) return &gGroups[0];
  if (groupId == FUNC_AP) return &gGroups[1];
  return nullptr;
}

// The order of the tests matters: each branch relies on what the earlier ones have already
// returned for.
void bindFunction(int functionId, DisplayValue** displaySlot, SwitchBinding* switchBinding,
                  int unit, int model) {
  // Stands in when the caller has no binding, so the branches below can use b without null checks;
  // what they build in it is dropped on return.
  SwitchBinding scratch;
  SwitchBinding& b = switchBinding != nullptr ? *switchBinding : scratch;

  // A display function on a button selects it on the radio unit the setting named.
  // MAP_RANGE has nothing to show, so a button given it does nothing.
  if (functionId >= NADA && functionId < MAX_AVIONIC && displaySlot == nullptr) {
    // NADA lies in this range too, so without a display slot it goes to bindRadioSelect like the
    // display functions.
    if (functionId == MAP_RANGE)
      b.clear();
    else
      b.bindRadioSelect(functionId, unit, model);
    return;
  }
  // The slot cannot be null here, because NADA without one has returned above. The switch binding
  // is left as it was.
  if (functionId == NADA) {
    *displaySlot = nullptr;
    return;
  }
  // The slot receives the shared object itself, so bindDisplayFunction acts on the same value that
  // other displays of this function point to.
  if (DisplayValue* value = sharedDisplayValue(functionId)) {
    if (displaySlot == nullptr) {
      b.clear();
      return;
    }
    bindDisplayFunction(*value, functionId);
    *displaySlot = value;
    return;
  }
  // isSwitchFunction accepts these four ids as well, but they have no table row, so they must be
  // taken out before the lookup or they would be cleared.
  if (functionId == FUNC_INST || functionId == FUNC_AP || functionId == COM1_COM2_TOGGLE ||
      functionId == NAV1_NAV2_TOGGLE) {
    b.bindRadioSelect(functionId, unit, model);
    return;
  }
  if (isSwitchFunction(functionId)) {
    if (const SwitchRow* row = findSwitchRow(functionId)) {
      buildSwitchRow(*row, functionId, b);
      return;
    }
  }
  // Lever functions, the range markers and switch functions without a row arrive here; clearing
  // keeps a control from going on with its former function.
  b.clear();
}

}  // namespace xpov
