// Key strokes and command buttons: recorded with their frame, then handed to the host
// reactions.
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "state.h"

namespace xpsim::detail {
namespace {

// In id order, as X-Plane numbers them.
const char* const kKeyNames[] = {
    "xplm_key_pause", "xplm_key_revthrust", "xplm_key_jettison", "xplm_key_brakesreg",
    "xplm_key_brakesmax", "xplm_key_gear", "xplm_key_timedn", "xplm_key_timeup",
    "xplm_key_fadec", "xplm_key_otto_dis", "xplm_key_otto_atr", "xplm_key_otto_asi",
    "xplm_key_otto_hdg", "xplm_key_otto_gps", "xplm_key_otto_lev", "xplm_key_otto_hnav",
    "xplm_key_otto_alt", "xplm_key_otto_vvi", "xplm_key_otto_vnav", "xplm_key_otto_nav1",
    "xplm_key_otto_nav2", "xplm_key_targ_dn", "xplm_key_targ_up", "xplm_key_hdgdn",
    "xplm_key_hdgup", "xplm_key_barodn", "xplm_key_baroup", "xplm_key_obs1dn",
    "xplm_key_obs1up", "xplm_key_obs2dn", "xplm_key_obs2up", "xplm_key_com1_1",
    "xplm_key_com1_2", "xplm_key_com1_3", "xplm_key_com1_4", "xplm_key_nav1_1",
    "xplm_key_nav1_2", "xplm_key_nav1_3", "xplm_key_nav1_4", "xplm_key_com2_1",
    "xplm_key_com2_2", "xplm_key_com2_3", "xplm_key_com2_4", "xplm_key_nav2_1",
    "xplm_key_nav2_2", "xplm_key_nav2_3", "xplm_key_nav2_4", "xplm_key_adf_1",
    "xplm_key_adf_2", "xplm_key_adf_3", "xplm_key_adf_4", "xplm_key_adf_5", "xplm_key_adf_6",
    "xplm_key_transpon_1", "xplm_key_transpon_2", "xplm_key_transpon_3", "xplm_key_transpon_4",
    "xplm_key_transpon_5", "xplm_key_transpon_6", "xplm_key_transpon_7", "xplm_key_transpon_8",
    "xplm_key_flapsup", "xplm_key_flapsdn", "xplm_key_cheatoff", "xplm_key_cheaton",
    "xplm_key_sbrkoff", "xplm_key_sbrkon", "xplm_key_ailtrimL", "xplm_key_ailtrimR",
    "xplm_key_rudtrimL", "xplm_key_rudtrimR", "xplm_key_elvtrimD", "xplm_key_elvtrimU",
    "xplm_key_forward", "xplm_key_down", "xplm_key_left", "xplm_key_right", "xplm_key_back",
    "xplm_key_tower", "xplm_key_runway", "xplm_key_chase", "xplm_key_free1", "xplm_key_free2",
    "xplm_key_spot", "xplm_key_fullscrn1", "xplm_key_fullscrn2", "xplm_key_tanspan",
    "xplm_key_smoke", "xplm_key_map", "xplm_key_zoomin", "xplm_key_zoomout",
    "xplm_key_cycledump", "xplm_key_replay", "xplm_key_tranID",
};
// The position in the table is the id, just as in the key table above. The count check further
// down catches a missing or extra entry but not two swapped ones, which would compile and give
// both buttons the wrong name.
const char* const kButtonNames[] = {
    "xplm_joy_nothing", "xplm_joy_start_all", "xplm_joy_start_0", "xplm_joy_start_1",
    "xplm_joy_start_2", "xplm_joy_start_3", "xplm_joy_start_4", "xplm_joy_start_5",
    "xplm_joy_start_6", "xplm_joy_start_7", "xplm_joy_throt_up", "xplm_joy_throt_dn",
    "xplm_joy_prop_up", "xplm_joy_prop_dn", "xplm_joy_mixt_up", "xplm_joy_mixt_dn",
    "xplm_joy_carb_tog", "xplm_joy_carb_on", "xplm_joy_carb_off", "xplm_joy_trev",
    "xplm_joy_trm_up", "xplm_joy_trm_dn", "xplm_joy_rot_trm_up", "xplm_joy_rot_trm_dn",
    "xplm_joy_rud_lft", "xplm_joy_rud_cntr", "xplm_joy_rud_rgt", "xplm_joy_ail_lft",
    "xplm_joy_ail_cntr", "xplm_joy_ail_rgt", "xplm_joy_B_rud_lft", "xplm_joy_B_rud_rgt",
    "xplm_joy_look_up", "xplm_joy_look_dn", "xplm_joy_look_lft", "xplm_joy_look_rgt",
    "xplm_joy_glance_l", "xplm_joy_glance_r", "xplm_joy_v_fnh", "xplm_joy_v_fwh",
    "xplm_joy_v_tra", "xplm_joy_v_twr", "xplm_joy_v_run", "xplm_joy_v_cha", "xplm_joy_v_fr1",
    "xplm_joy_v_fr2", "xplm_joy_v_spo", "xplm_joy_flapsup", "xplm_joy_flapsdn",
    "xplm_joy_vctswpfwd", "xplm_joy_vctswpaft", "xplm_joy_gear_tog", "xplm_joy_gear_up",
    "xplm_joy_gear_down", "xplm_joy_lft_brake", "xplm_joy_rgt_brake", "xplm_joy_brakesREG",
    "xplm_joy_brakesMAX", "xplm_joy_speedbrake", "xplm_joy_ott_dis", "xplm_joy_ott_atr",
    "xplm_joy_ott_asi", "xplm_joy_ott_hdg", "xplm_joy_ott_alt", "xplm_joy_ott_vvi",
    "xplm_joy_tim_start", "xplm_joy_tim_reset", "xplm_joy_ecam_up", "xplm_joy_ecam_dn",
    "xplm_joy_fadec", "xplm_joy_yaw_damp", "xplm_joy_art_stab", "xplm_joy_chute",
    "xplm_joy_JATO", "xplm_joy_arrest", "xplm_joy_jettison", "xplm_joy_fuel_dump",
    "xplm_joy_puffsmoke", "xplm_joy_prerotate", "xplm_joy_UL_prerot", "xplm_joy_UL_collec",
    "xplm_joy_TOGA", "xplm_joy_shutdown", "xplm_joy_con_atc", "xplm_joy_fail_now",
    "xplm_joy_pause", "xplm_joy_rock_up", "xplm_joy_rock_dn", "xplm_joy_rock_lft",
    "xplm_joy_rock_rgt", "xplm_joy_rock_for", "xplm_joy_rock_aft", "xplm_joy_idle_hilo",
    "xplm_joy_lanlights",
};

// The named commands X-Plane 11 and 12 both have that the plugin runs.
const char* const kSimulatorCommands[] = {
    "sim/autopilot/level_change", "sim/autopilot/take_off_go_around",
    "sim/autopilot/autothrottle_n1epr", "sim/electrical/generators_toggle",
    "sim/fuel/fuel_pumps_tog", "sim/transponder/transponder_test",
    "sim/instruments/panel_bright_down", "sim/instruments/panel_bright_up",
    "sim/instruments/EFIS_mode_up", "sim/flight_controls/water_rudder_toggle",
};

// Command handles are tagged ids, never addresses.
constexpr uintptr_t kCommandHandleTag = uintptr_t{0xC0DE} << 32;

// Turns a handle back into a command id, or -1 if it is not one. The range is checked against the
// list as it stands now, so a handle past its end is refused, and ids become valid as AddCommand
// grows the list.
int CommandId(XPLMCommandRef ref) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(ref);
  // Clears the low 32 bits, which carry the id, and compares the rest with the tag. A null handle
  // has zeros there and fails.
  if ((v & ~uintptr_t{0xFFFFFFFF}) != kCommandHandleTag) return -1;
  const int index = static_cast<int>(v & 0xFFFFFFFF) - kFirstNamedCommand;
  return index >= 0 && index < static_cast<int>(S().commands.size()) ? index + kFirstNamedCommand : -1;
}

// An id is kFirstNamedCommand plus the position in the list, so entries must not be reordered or
// removed while ids or handles are in use. The match is exact, including case.
int NamedCommandId(const std::string& name) {
  const std::vector<std::string>& names = S().commands;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return kFirstNamedCommand + static_cast<int>(i);
  return -1;
}

constexpr int kKeyCount = sizeof(kKeyNames) / sizeof(kKeyNames[0]);
constexpr int kButtonCount = sizeof(kButtonNames) / sizeof(kButtonNames[0]);
// Ties both tables to the SDK's own limits, so a header with more or fewer ids stops the build
// instead of letting lookups run past a table.
static_assert(kKeyCount == xplm_key_max && kButtonCount == xplm_joy_max);

// Takes a full name, a name without its prefix, or a number. For keys, "xplm_key_gear", "gear" and
// "5" all give 5; the last is first tried as "xplm_key_5", which matches nothing, and then read as
// a number.
int IdByName(const std::string& name, const char* const* names, int count, const char* prefix) {
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test that does not scan the whole name.
  const std::string full = name.rfind(prefix, 0) == 0 ? name : prefix + name;
  for (int i = 0; i < count; ++i)
    if (full == names[i]) return i;
  // A plain number names the id itself.
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    int id = std::atoi(name.c_str());
    // Ids start at 0, so a number equal to count is already out of range.
    return id < count ? id : -1;
  }
  return -1;
}

// Gives the journal something to print for ids outside the table too, since the key and button
// calls record whatever id they are given: -1 becomes "#-1 (unknown)".
std::string Describe(int id, const char* const* names, int count) {
  return id >= 0 && id < count ? std::string(names[id]) : "#" + std::to_string(id) + " (unknown)";
}

}  // namespace

// Replaces the whole list, so commands from AddCommand are dropped and their ids are free to be
// given out again. Ids and handles of added commands should not be kept across this call.
void ResetCommands() { S().commands.assign(std::begin(kSimulatorCommands), std::end(kSimulatorCommands)); }

}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

// A reference to the live list, not a snapshot: later strokes append to it, which can invalidate
// iterators, and ClearRecords empties it.
const std::vector<KeyStroke>& KeyStrokes() { return S().keys; }
const std::vector<ButtonEvent>& ButtonEvents() { return S().buttons; }
// Drops only the history. Buttons held down stay held, and commands and reactions stay registered.
void ClearRecords() {
  S().keys.clear();
  S().buttons.clear();
}
bool IsButtonHeld(int button) { return S().held.count(button) != 0; }

int KeyIdByName(const std::string& name) { return IdByName(name, kKeyNames, kKeyCount, "xplm_key_"); }
// A slash marks a named command, which must match in full: no prefix is added and no number is
// read.
int ButtonIdByName(const std::string& name) {
  if (name.find('/') != std::string::npos) return NamedCommandId(name);
  return IdByName(name, kButtonNames, kButtonCount, "xplm_joy_");
}
std::string KeyName(int key) { return key >= 0 && key < kKeyCount ? kKeyNames[key] : ""; }
// Named commands are tried first; a plain button id below kFirstNamedCommand gives a negative
// index and falls through to the table. Unknown ids give an empty string, unlike Describe.
std::string ButtonName(int button) {
  const int named = button - kFirstNamedCommand;
  if (named >= 0 && named < static_cast<int>(S().commands.size())) return S().commands[named];
  return button >= 0 && button < kButtonCount ? kButtonNames[button] : "";
}
bool HasCommand(const std::string& name) { return NamedCommandId(name) >= 0; }
// Adding a known name returns its existing id and journals nothing, which keeps names unique. On a
// freshly reset list of ten commands, the first new one makes the size 11 and gets
// kFirstNamedCommand + 10.
int AddCommand(const std::string& name) {
  const int known = NamedCommandId(name);
  if (known >= 0) return known;
  S().commands.push_back(name);
  Journal("command " + name + " created");
  return kFirstNamedCommand + static_cast<int>(S().commands.size()) - 1;
}

void AddKeyReaction(KeyReaction reaction) { S().keyReactions.push_back(std::move(reaction)); }
void AddButtonReaction(ButtonReaction reaction) {
  S().buttonReactions.push_back(std::move(reaction));
}

}  // namespace xpsim

using namespace xpsim;
using namespace xpsim::detail;

// The stroke is recorded and journalled before the reactions run, so a reaction that reads
// KeyStrokes() already finds it there.
void XPLMCommandKeyStroke(XPLMCommandKeyID inKey) {
  Sim& s = S();
  s.keys.push_back({inKey, s.frame});
  Journal("key stroke " + Describe(inKey, kKeyNames, kKeyCount));
  std::vector<KeyReaction> reactions = s.keyReactions;  // a reaction may add more
  for (auto& r : reactions) r(inKey);
}

// The held state changes before the reactions run, so IsButtonHeld is already true for this button
// inside them.
void XPLMCommandButtonPress(XPLMCommandButtonID inButton) {
  Sim& s = S();
  s.buttons.push_back({inButton, true, s.frame});
  s.held.insert(inButton);
  Journal("command button " + Describe(inButton, kButtonNames, kButtonCount) + " pressed");
  // Looping over a copy keeps the iteration valid if a reaction registers another; the new one
  // takes part from the next event.
  std::vector<ButtonReaction> reactions = s.buttonReactions;
  for (auto& r : reactions) r(inButton, true);
}

// A release with no press before it is still recorded and passed on; only the erase then has
// nothing to do.
void XPLMCommandButtonRelease(XPLMCommandButtonID inButton) {
  Sim& s = S();
  s.buttons.push_back({inButton, false, s.frame});
  s.held.erase(inButton);
  Journal("command button " + Describe(inButton, kButtonNames, kButtonCount) + " released");
  std::vector<ButtonReaction> reactions = s.buttonReactions;
  for (auto& r : reactions) r(inButton, false);
}

namespace {

// Named commands share the event list, held set and reactions of the plain buttons, so a button
// reaction receives both kinds and tells them apart by id.
void NamedCommandEvent(XPLMCommandRef ref, bool begin, const char* call) {
  Sim& s = S();
  const int id = CommandId(ref);
  // A bad handle leaves no event, no held state and no reaction, only the warning.
  if (id < 0) {
    Warn(std::string(call) + " with a handle XPLMFindCommand never gave");
    return;
  }
  s.buttons.push_back({id, begin, s.frame});
  if (begin)
    s.held.insert(id);
  else
    s.held.erase(id);
  // ButtonName is used here because Describe knows only the fixed table and would print a named
  // command as unknown.
  Journal("command " + ButtonName(id) + (begin ? " begun" : " ended"));
  std::vector<ButtonReaction> reactions = s.buttonReactions;
  for (auto& r : reactions) r(id, begin);
}

}  // namespace

// Only looks up and never creates: an unknown or null name gives a null handle. The id sits in the
// low half below the tag, where CommandId expects it.
XPLMCommandRef XPLMFindCommand(const char* inName) {
  const int id = inName != nullptr ? NamedCommandId(inName) : -1;
  return id < 0 ? nullptr : reinterpret_cast<XPLMCommandRef>(kCommandHandleTag | static_cast<uintptr_t>(id));
}

void XPLMCommandBegin(XPLMCommandRef inCommand) { NamedCommandEvent(inCommand, true, "XPLMCommandBegin"); }
void XPLMCommandEnd(XPLMCommandRef inCommand) { NamedCommandEvent(inCommand, false, "XPLMCommandEnd"); }
// Reactions see a full begin and end, two events are recorded, and the command is no longer held
// once the end is handled.
void XPLMCommandOnce(XPLMCommandRef inCommand) {
  NamedCommandEvent(inCommand, true, "XPLMCommandOnce");
  NamedCommandEvent(inCommand, false, "XPLMCommandOnce");
}
