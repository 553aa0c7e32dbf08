#include "controllers/autopilot_panel.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "bindings/autopilot_datarefs.h"
#include "bindings/binding_factory.h"
#include "bindings/custom_binding.h"
#include "controllers/collections.h"
#include "controllers/display_text.h"
#include "controllers/panels.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"

namespace xpov {

namespace {

// One row per display. skip/take: the cut of the text; take 0 pads it with one blank.
struct DisplayRow {
  int32_t (*send)(int32_t unit, const char* text);
  int skip;
  int take;
  int positions;
  const char* blank;
};

constexpr DisplayRow kDisplays[OVAPCController::kKnobs] = {
    {OVDev_APC_SetDisplay1, 1, 3, 3, "   "},
    {OVDev_APC_SetDisplay2, 1, 3, 3, "   "},
    {OVDev_APC_SetDisplay3, 2, 4, 3, "   "},
    {OVDev_APC_SetDisplay4, 0, 0, 6, "      "},
    {OVDev_APC_SetDisplay5, 0, 0, 6, "      "},
};

// Positions the text takes on a seven-segment display: a "." right behind a character
// lights that character's point.
int SegmentPositions(const char* text, size_t length) {
  int n = 0;
  for (size_t i = 0; i < length; ++n) i += (i + 1 < length && text[i + 1] == '.') ? 2 : 1;
  return n;
}

// Acting on it only writes simulator variables: no command, no key stroke, no radio
// selection, and none of the published modes (a write to one is its key stroke).
bool SetsPlainDatarefs(const SwitchBinding& b) {
  if (b.functionId() == NADA || !b.enabled() || b.kind() != SwitchBindingKind::DatarefSet)
    return false;
  for (int i = 0; i < b.conditionCount(); ++i)
    if (isTogglingAutopilotDataref(b.condition(i).dataref())) return false;
  return true;
}

}  // namespace

void APCDisplayText(int display, const char* text, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (display < 1 || display > OVAPCController::kKnobs || text == nullptr) return;
  const DisplayRow& row = kDisplays[display - 1];
  const size_t length = strnlen(text, kDisplayTextSize);
  if (row.take == 0) {
    const bool fills = SegmentPositions(text, length) >= row.positions;
    JoinText(out, size, fills ? "" : " ", text, length);
    return;
  }
  // Never start behind the end of a short text.
  const size_t skip = std::min(static_cast<size_t>(row.skip), length);
  JoinText(out, size, "", text + skip, static_cast<size_t>(row.take));
}

void OVAPCController::Configure(const UnitConfiguration& config) {
  // A reload for another key, or a replug, must not move the aircraft: the switch is
  // brought in line at the unit's first configuration and when its own function changed.
  const bool first = !configured();
  const int before = bindings_[kSwitchControl].functionId();
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  if (first || bindings_[kSwitchControl].functionId() != before) SyncSwitch();
  Refresh();
}

// The switch's new binding follows the switch's position, as a change of it would set
// it; but configuring must not fly the aircraft: only plain dataref bindings are synced,
// and only when they differ.
void OVAPCController::SyncSwitch() {
  SwitchBinding& b = bindings_[kSwitchControl];
  if (!SetsPlainDatarefs(b)) return;
  int position = 0;
  {
    std::lock_guard<std::mutex> guard(inputLock_);
    position = switchBits_ & 1;
  }
  b.refreshState();
  if (b.state() != position) b.act(position == 1 ? SwitchAction::On : SwitchAction::Off);
}

void OVAPCController::readRestingState() {
  uint8_t buttons = buttonBits_;
  uint8_t switches = switchBits_;
  OVDev_APC_GetState(unitIndex_, nullptr, nullptr, nullptr, nullptr, nullptr, &buttons,
                     &switches);
  buttonBits_ = buttons;
  switchBits_ = switches & 1;
}

int OVAPCController::DecodeReport(const uint8_t* record, ControlChange* changes,
                                  int capacity) {
  OVDev_APCInput in;
  memcpy(&in, record, sizeof in);
  std::lock_guard<std::mutex> guard(inputLock_);
  int found = 0;
  for (int k = 0; k < kKnobs; ++k) {
    if (in.knobs[k] == 0) continue;
    if (found < capacity) changes[found] = ControlChange{kFirstKnobControl + k, in.knobs[k]};
    ++found;
  }
  found = DecodeBitChanges(in.buttons1, buttonBits_, 0, changes, capacity, found);
  return DecodeBitChanges(in.buttons2 & 1, switchBits_, kSwitchControl, changes, capacity,
                          found);
}

void OVAPCController::HandleControl(int control, int value) {
  if (control >= 0 && control < kButtons) {
    bindings_[control].act(value == 1 ? SwitchAction::Toggle : SwitchAction::Release);
  } else if (control == kSwitchControl) {
    bindings_[control].act(value == 1 ? SwitchAction::On : SwitchAction::Off);
  } else if (control >= kFirstKnobControl && control < kFirstKnobControl + kKnobs) {
    // A knob steps the fine digits of the value on its display.
    if (DisplayValue* v = knobs_[control - kFirstKnobControl])
      v->tune(0, static_cast<int16_t>(value));
  }
}

void OVAPCController::Update() {
  for (DisplayValue* v : knobs_)
    if (v != nullptr && v->functionId() != NADA) v->refresh();
  for (SwitchBinding& b : bindings_)
    if (b.functionId() != NADA) b.refreshState();
  Refresh();
}

void OVAPCController::Refresh() {
  // Without power the panel is dark; blanking once is enough until it shows again.
  if (!isPanelPowered(true)) {
    if (!dark_) Blank();
    return;
  }
  dark_ = false;
  const uint8_t mask = switchStateMask(bindings_, kButtons);  // the switch has no LED
  if (mask != ledBits_) {
    OVDev_APC_SetLeds(unitIndex_, mask);
    ledBits_ = mask;
  }
  // An unbound knob leaves its display as it is.
  for (int k = 0; k < kKnobs; ++k) {
    const DisplayValue* v = knobs_[k];
    // Most passes: the text this display shows is still the value's.
    if (v == nullptr || v->textVersion() == shownVersions_[k]) continue;
    if (JoinTextChanged(shownTexts_[k], sizeof shownTexts_[k], "", v->text())) {
      char text[kAPCDisplayTextSize];
      APCDisplayText(k + 1, v->text(), text, sizeof text);
      kDisplays[k].send(unitIndex_, text);
    }
    shownVersions_[k] = v->textVersion();
  }
}

void OVAPCController::Blank() {
  OVDev_APC_SetLeds(unitIndex_, 0);
  ledBits_ = 0;
  for (int k = 0; k < kKnobs; ++k) {
    kDisplays[k].send(unitIndex_, kDisplays[k].blank);
    shownTexts_[k][0] = '\0';
    shownVersions_[k] = 0;
  }
  dark_ = true;
}

void OVAPCController::AssignFunction(char key, int functionId, int targetUnit,
                                     int targetModel) {
  if (key >= '1' && key <= '9') {
    bindFunction(functionId, nullptr, &bindings_[key - '1'], targetUnit, targetModel);
  } else if (key >= 'A' && key <= 'E') {
    // A knob whose new function has no display value is unbound: it shows and does
    // nothing, rather than keep tuning what it had before.
    DisplayValue* value = nullptr;
    bindFunction(functionId, &value, nullptr, targetUnit, targetModel);
    knobs_[key - 'A'] = value;
  }
}

void OVAPCController::AssignCustom(char key, const char* value, const char* where) {
  if (key >= '1' && key <= '9') {
    BindCustomSwitch(bindings_[key - '1'],
                     key == '9' ? CustomControl::Switch : CustomControl::Button, value, where);
  } else if (key >= 'A' && key <= 'E') {
    knobs_[key - 'A'] =
        BindCustomKnob(customKnobs_[key - 'A'], CustomControl::KnobDisplay, value, where);
  } else {
    ModuleController::AssignCustom(key, value, where);
  }
}

}  // namespace xpov
