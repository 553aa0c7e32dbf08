#include "controllers/panels.h"

#include <mutex>

#include "bindings/binding_factory.h"
#include "bindings/custom_binding.h"
#include "controllers/collections.h"
#include "device/ovdev.h"

namespace xpov {

int DecodeBitChanges(uint8_t now, uint8_t& remembered, int firstControl, ControlChange* changes,
                     int capacity, int found) {
  for (int bit = 0; bit < 8; ++bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    if ((now & mask) == (remembered & mask)) continue;
    if (found < capacity) {
      const bool set = (now & mask) != 0;
      changes[found] = ControlChange{firstControl + bit, set ? 1 : 0};
      remembered = static_cast<uint8_t>(set ? (remembered | mask) : (remembered & ~mask));
    }
    ++found;
  }
  return found;
}

namespace {

// Keys "1" to "8" name the eight buttons or switches; -1 for any other key.
int ButtonKeyIndex(char key) { return key >= '1' && key <= '8' ? key - '1' : -1; }

// A push button toggles on press; the release matters only to bindings that act on it.
void ActPushButton(SwitchBinding& binding, int value) {
  binding.act(value == 1 ? SwitchAction::Toggle : SwitchAction::Release);
}

int16_t ReadI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

// ---- Shared by the three panels --------------------------------------------------

void LedPanelController::readRestingState() {
  uint8_t bits = bits_;
  readBits(bits);
  bits_ = bits;
}

void LedPanelController::Refresh() { showLeds(bindings_.mask()); }

// Sends mask when it changed; dark while the panel has no power (the avionics switch does
// not matter to LED panels).
inline void LedPanelController::showLeds(uint8_t mask) {
  if (!isPanelPowered(false)) {
    sendLeds(0);
    ledBits_ = 0;
    return;
  }
  if (mask != ledBits_) {
    sendLeds(mask);
    ledBits_ = mask;
  }
}

int LedPanelController::DecodeReport(const uint8_t* record, ControlChange* changes,
                                     int capacity) {
  std::lock_guard<std::mutex> guard(inputLock_);
  return DecodeBitChanges(record[0], bits_, 0, changes, capacity, 0);
}

void LedPanelController::Blank() {
  sendLeds(0);
  ledBits_ = 0;
}

void LedPanelController::Update() { showLeds(bindings_.refresh()); }

void LedPanelController::AssignFunction(char key, int functionId, int targetUnit,
                                        int targetModel) {
  const int i = ButtonKeyIndex(key);
  if (i < 0) return;
  bindFunction(functionId, nullptr, &bindings_[i], targetUnit, targetModel);
  bindings_.collect();
}

void LedPanelController::AssignCustom(char key, const char* value, const char* where) {
  const int i = ButtonKeyIndex(key);
  if (i < 0) {
    ModuleController::AssignCustom(key, value, where);
    return;
  }
  BindCustomSwitch(bindings_[i], hasSwitches() ? CustomControl::Switch : CustomControl::Button,
                   value, where);
  bindings_.collect();
}

void LedPanelController::ReleaseHeldCommands() {
  for (int i = 0; i < SwitchBindingSet::kSize; ++i) bindings_[i].releaseHeldCommand();
  bindings_.touch();  // the releases may move the states
}

// ---- OV-B8 ------------------------------------------------------------------------

void OVB8Controller::readBits(uint8_t& bits) { OVDev_B8_GetButtons(unitIndex_, &bits); }
void OVB8Controller::sendLeds(uint8_t mask) { OVDev_B8_SetLeds(unitIndex_, mask); }

void OVB8Controller::HandleControl(int control, int value) {
  if (control >= 0 && control < 8) ActPushButton(actOn(control), value);
}

// ---- OV-S8 ------------------------------------------------------------------------

void OVS8Controller::readBits(uint8_t& bits) { OVDev_S8_GetSwitches(unitIndex_, &bits); }
void OVS8Controller::sendLeds(uint8_t mask) { OVDev_S8_SetLeds(unitIndex_, mask); }

void OVS8Controller::HandleControl(int control, int value) {
  if (control < 0 || control >= 8) return;
  SwitchBinding& b = actOn(control);
  // Gear handle and autopilot disengage sit the other way round on the panel: the switch
  // up raises the gear and re-engages the autopilot.
  const bool inverted = b.functionId() == LANDING_GEAR || b.functionId() == AP_DISENGAGE;
  const bool on = (value == 1) != inverted;
  b.act(on ? SwitchAction::On : SwitchAction::Off);
}

// ---- OV-KB12 ----------------------------------------------------------------------

void OVKB12Controller::readBits(uint8_t& bits) {
  // Knob counts reach the controller through the callback alone.
  OVDev_KB12_GetState(unitIndex_, nullptr, nullptr, nullptr, nullptr, &bits);
}
void OVKB12Controller::sendLeds(uint8_t mask) { OVDev_KB12_SetLeds(unitIndex_, mask); }

int OVKB12Controller::DecodeReport(const uint8_t* record, ControlChange* changes,
                                   int capacity) {
  std::lock_guard<std::mutex> guard(inputLock_);
  int found = 0;
  for (int k = 0; k < 4; ++k) {
    const int16_t count = ReadI16(record + 2 * k);
    if (count == 0) continue;
    if (found < capacity) changes[found] = ControlChange{kFirstKnobControl + k, count};
    ++found;
  }
  return DecodeBitChanges(record[8], bits_, 0, changes, capacity, found);
}

void OVKB12Controller::HandleControl(int control, int value) {
  if (control >= 0 && control < 8) {
    ActPushButton(actOn(control), value);
  } else if (control >= kFirstKnobControl && control < kFirstKnobControl + 4) {
    // The module has no display, so a knob always steps the fine digits.
    if (DisplayValue* v = knobs_[control - kFirstKnobControl])
      v->tune(0, static_cast<int16_t>(value));
  }
}

void OVKB12Controller::AssignFunction(char key, int functionId, int targetUnit,
                                      int targetModel) {
  if (key >= 'A' && key <= 'D') {
    // Only a display function gives the knob something to tune; a custom target it had
    // goes.
    DisplayValue*& knob = knobs_[key - 'A'];
    if (customKnobs_.holds(knob)) knob = nullptr;
    bindFunction(functionId, &knob, nullptr, targetUnit, targetModel);
    return;
  }
  LedPanelController::AssignFunction(key, functionId, targetUnit, targetModel);
}

void OVKB12Controller::AssignCustom(char key, const char* value, const char* where) {
  if (key >= 'A' && key <= 'D')
    knobs_[key - 'A'] = BindCustomKnob(customKnobs_[key - 'A'], CustomControl::Knob, value, where);
  else
    LedPanelController::AssignCustom(key, value, where);
}

}  // namespace xpov
