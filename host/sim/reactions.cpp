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
