#include "controllers/radios.h"

#include "bindings/radio_select.h"

namespace xpov {

int OVR8Controller::SetModeFunctions(const int functions[kModes]) {
  for (int i = 0; i < kModes; ++i) modeFunctions_[i] = functions[i];
  if (currentMode_ < 0 || currentMode_ >= kModes) currentMode_ = 0;
  if (modeFunctions_[currentMode_] == 0) {
    int mode = currentMode_;
    for (int step = 1; step < kModes; ++step) {
      const int next = (currentMode_ + step) % kModes;
      if (modeFunctions_[next] != 0) {
        mode = next;
        break;
      }
    }
    currentMode_ = modeFunctions_[mode] != 0 ? mode : 0;
  }
  return modeFunctions_[currentMode_];
}

namespace {

// RadioModel numbering (0 OV-R1, 1 OV-R8, 2 OV-RDU) to the radio's controller.
RadioController* FindRadio(int radioModel, int unitIndex) {
  static constexpr int kCodes[3] = {kModelR1, kModelR8, kModelRDU};
  if (radioModel < 0 || radioModel > 2) return nullptr;
  return static_cast<RadioController*>(FindController(kCodes[radioModel], unitIndex));
}

}  // namespace

void SelectRadioFunction(int radioModel, int unitIndex, int functionId) {
  RadioController* radio = FindRadio(radioModel, unitIndex);
  if (radio == nullptr) return;
  radio->SelectFunction(functionId);
  radio->Refresh();
}

int CurrentRadioFunction(int radioModel, int unitIndex) {
  const RadioController* radio = FindRadio(radioModel, unitIndex);
  return radio ? radio->CurrentFunction() : -1;
}

}  // namespace xpov
