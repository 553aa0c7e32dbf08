// How buttons reach the radio units: kept apart from the radio controllers so that
// tests of the bindings can put their own radios behind the same seam.
#include "bindings/radio_select.h"

#include "controllers/collections.h"

namespace xpov {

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
