// Host reactions: what the simulated aircraft does by itself when the plugin sends a key
// stroke or presses a command button, so that scenarios can watch a control's effect
// come back through the datarefs (e.g. an autopilot key toggling its bit in
// sim/cockpit/autopilot/autopilot_state). Keep them all here, one AddKeyReaction or
// AddButtonReaction per behaviour.
#include "state.h"

namespace xpsim::detail {

namespace {

constexpr const char* kApState = "sim/cockpit/autopilot/autopilot_state";
constexpr const char* kIdent = "sim/cockpit/radios/transponder_id";
constexpr double kIdentSeconds = 2.0;  // X-Plane's ident lasts longer; a demo need not wait

// An autopilot mode key toggles its mode: its bits in autopilot_state, or on a simulator
// without that variable the older mode variable.
struct ModeKey {
  int key;
  const char* mode;
  int mask;         // bits of the mode in autopilot_state
  int engagedBit;   // what the key sets when the mode is off
  const char* fallback;
  int fallbackValue;
};
constexpr ModeKey kModeKeys[] = {
    {xplm_key_otto_atr, "autothrottle", 1, 1, "sim/cockpit/autopilot/airspeed_mode", 11},
    {xplm_key_otto_asi, "airspeed hold", 8, 8, "sim/cockpit/autopilot/airspeed_mode", 12},
    {xplm_key_otto_hdg, "heading hold", 2, 2, "sim/cockpit/autopilot/heading_mode", 13},
    {xplm_key_otto_lev, "wing leveler", 4, 4, "sim/cockpit/autopilot/heading_mode", 15},
    {xplm_key_otto_hnav, "horizontal navigation", 768, 512, "sim/cockpit/autopilot/heading_mode", 16},
    {xplm_key_otto_alt, "altitude hold", 32, 32, "sim/cockpit/autopilot/altitude_mode", 17},
    {xplm_key_otto_vvi, "vertical speed", 16, 16, "sim/cockpit/autopilot/altitude_mode", 18},
    {xplm_key_otto_vnav, "vertical navigation", 3072, 2048, "sim/cockpit/autopilot/altitude_mode", 19},
};

void ToggleMode(const ModeKey& m) {
  if (HasDataref(kApState)) {
    const int before = static_cast<int>(GetValue(kApState));
    const int after = (before & m.mask) ? (before & ~m.mask) : (before | m.engagedBit);
    SetValue(kApState, after);
    Journal(std::string("aircraft: ") + m.mode + ((after & m.mask) ? " on" : " off") +
            " (autopilot_state " + std::to_string(before) + " -> " + std::to_string(after) + ")");
    return;
  }
  const bool on = static_cast<int>(GetValue(m.fallback)) != m.fallbackValue;
  SetValue(m.fallback, on ? m.fallbackValue : 0);
  Journal(std::string("aircraft: ") + m.mode + (on ? " on" : " off"));
}

// The ident light goes out again on its own: the frame at which it ends, or -1.
long gIdentEndFrame = -1;

// The gear travels when its handle moves, each of the first three legs at its own pace,
// so the legs lock one after another (X-Plane's gear takes some seconds too).
constexpr const char* kGearHandle = "sim/cockpit/switches/gear_handle_status";
constexpr const char* kGearDeploy = "sim/aircraft/parts/acf_gear_deploy";
constexpr double kGearTravelSeconds[3] = {2.0, 3.0, 4.0};
int gGearHeading = -1;  // 1 down, 0 up; -1 until the first frame looked at the handle
bool gGearTravelling = false;

void MoveGear() {
  if (!HasDataref(kGearHandle) || DatarefSize(kGearDeploy) < 3) return;
  const int handle = GetValue(kGearHandle) != 0 ? 1 : 0;
  if (gGearHeading < 0) gGearHeading = handle;  // where it stands at start is no move
  if (handle != gGearHeading) {
    gGearHeading = handle;
    gGearTravelling = true;
    Journal(handle ? "aircraft: gear travelling down" : "aircraft: gear travelling up");
  }
  if (!gGearTravelling) return;
  bool arrived = true;
  for (int leg = 0; leg < 3; ++leg) {
    const double step = 1.0 / (kGearTravelSeconds[leg] * FrameRate());
    double v = GetValue(kGearDeploy, leg) + (handle ? step : -step);
    // The ratios are floats: within half a step of the end is the end.
    v = v < step / 2 ? 0 : v > 1 - step / 2 ? 1 : v;
    SetValue(kGearDeploy, v, leg);
    arrived = arrived && v == handle;
  }
  if (!arrived) return;
  gGearTravelling = false;
  Journal(handle ? "aircraft: gear down and locked" : "aircraft: gear up");
}

}  // namespace

void InstallDefaultReactions() {
  gIdentEndFrame = -1;
  // Hooks outlive Reset, so this one is added once and serves every session.
  static const int identTimer = AddFrameHook([](long frame) {
    if (gIdentEndFrame < 0 || frame < gIdentEndFrame) return;
    gIdentEndFrame = -1;
    SetValue(kIdent, 0);
    Journal("aircraft: transponder ident ends");
  });
  (void)identTimer;
  gGearHeading = -1;
  gGearTravelling = false;
  static const int gearTravel = AddFrameHook([](long) { MoveGear(); });
  (void)gearTravel;

  AddKeyReaction([](int key) {
    for (const ModeKey& m : kModeKeys)
      if (m.key == key) ToggleMode(m);
  });

  AddKeyReaction([](int key) {
    if (key != xplm_key_tranID || !HasDataref(kIdent)) return;
    SetValue(kIdent, 1);
    gIdentEndFrame = FrameNumber() + static_cast<long>(kIdentSeconds * FrameRate() + 0.5);
    Journal("aircraft: transponder ident");
  });

  // Autopilot disengage: the servos let go.
  AddButtonReaction([](int button, bool pressed) {
    if (button != xplm_joy_ott_dis || !pressed) return;
    SetValue("sim/cockpit/autopilot/autopilot_mode", 0);
    Journal("aircraft: autopilot disengaged (autopilot_mode 0)");
  });

  // Flaps one notch up or down, in quarters.
  AddButtonReaction([](int button, bool pressed) {
    if (!pressed || (button != xplm_joy_flapsup && button != xplm_joy_flapsdn)) return;
    const char* flaps = "sim/flightmodel/controls/flaprqst";
    double v = GetValue(flaps) + (button == xplm_joy_flapsdn ? 0.25 : -0.25);
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    SetValue(flaps, v);
    Journal("aircraft: flaps to " + FormatNumber(v));
  });
}

}  // namespace xpsim::detail
