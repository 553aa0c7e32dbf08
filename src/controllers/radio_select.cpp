// How buttons reach the radio units: the selector the collections hand to the bindings.
#include "controllers/radio_select.h"

#include "bindings/radio_families.h"
#include "bindings/radio_select.h"
#include "controllers/collections.h"

namespace xpov {

namespace {

// The binding's radio model is looked up in the family table to get the model code FindController
// expects; an unknown model gives null. The cast is unchecked, so each family's modelCode must
// belong to a RadioController.
RadioController* FindRadio(int radioModel, int unitIndex) {
  const RadioFamily* family = findRadioFamily(radioModel);
  if (family == nullptr) return nullptr;
  return static_cast<RadioController*>(FindController(family->modelCode, unitIndex));
}

void Select(int radioModel, int unitIndex, int functionId) {
  RadioController* radio = FindRadio(radioModel, unitIndex);
  if (radio == nullptr) return;
  radio->SelectFunction(functionId);
  radio->Refresh();
}

int Current(int radioModel, int unitIndex) {
  const RadioController* radio = FindRadio(radioModel, unitIndex);
  // -1 means no such radio, unlike NADA from a radio that shows nothing.
  return radio ? radio->CurrentFunction() : -1;
}

}  // namespace

void HandRadiosToBindings() { setRadioSelector(RadioSelector{Select, Current}); }

}  // namespace xpov
