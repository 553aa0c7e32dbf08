/*
 * Turns button reports into binding actions and binding states into LED reports. DecodeReport
 * compares each record with bits_, which readRestingState seeds, and lists the changes;
 * HandleControl takes a control index and value of that form. Update refreshes the bindings before
 * Refresh sends a mask that differs from ledBits_.
 */
#include "demo_model/controller.h"

#include <mutex>

#include "bindings/binding_factory.h"
#include "controllers/collections.h"

namespace xpov::demo {

void OVB4Controller::readRestingState() {
  OVDev_B4Input in{bits_};
  OVDev_GetInput(OVDEV_MODEL_B4, unitIndex_, &in, sizeof in);
  bits_ = in.buttons;
}

int OVB4Controller::DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) {
  std::lock_guard<std::mutex> guard(inputLock_);
  int found = 0;
  for (int b = 0; b < kButtons; ++b) {
    const uint8_t mask = static_cast<uint8_t>(1u << b);
    if ((record[0] & mask) == (bits_ & mask)) continue;
    if (found < capacity) {
      changes[found] = ControlChange{b, (record[0] & mask) ? 1 : 0};
      // Flipped only for a change that was stored, so one beyond capacity still differs at the
      // next report, though found counts it.
      bits_ = static_cast<uint8_t>(bits_ ^ mask);
    }
    ++found;
  }
  return found;
}

void OVB4Controller::HandleControl(int control, int value) {
  if (control < 0 || control >= kButtons) return;
  bindings_[control].act(value == 1 ? SwitchAction::Toggle : SwitchAction::Release);
}

void OVB4Controller::AssignFunction(char key, int functionId, int targetUnit, int targetModel) {
  if (key >= '1' && key < '1' + kButtons)
    bindFunction(functionId, nullptr, &bindings_[key - '1'], targetUnit, targetModel);
}

void OVB4Controller::Update() {
  for (SwitchBinding& b : bindings_) b.refreshState();
  Refresh();
}

void OVB4Controller::Refresh() {
  int mask = 0;
  if (isPanelPowered(false))
    for (int b = 0; b < kButtons; ++b)
      if (bindings_[b].state() == 1) mask |= 1 << b;
  if (mask == ledBits_) return;
  OVDev_SetLeds(OVDEV_MODEL_B4, unitIndex_, static_cast<uint8_t>(mask));
  ledBits_ = mask;
}

void OVB4Controller::Blank() {
  OVDev_SetLeds(OVDEV_MODEL_B4, unitIndex_, 0);
  // No mask equals -1, so the next Refresh sends even 0.
  ledBits_ = -1;
}

}  // namespace xpov::demo
