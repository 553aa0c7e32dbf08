// The radio families: the models whose units a button can make show a function through a
// radio-selection value ("OVR8_2_FUNC_COM1_ACTIVE"), numbered as the bindings and the
// settings name them (RadioModel).
#pragma once

#include "device/models.h"

namespace xpov {

// How a family's units show a radio: one function on the main display, or active and
// standby together on two displays (the _DUAL functions).
enum class RadioDisplay : int { Single, Dual };

struct RadioFamily {
  int modelCode;
  const char* token;  // the device row's; a radio-selection value starts with it and "_"
  int radioModel;     // RadioModel: the place in kRadioFamilies
  RadioDisplay display;
};

#define XPOV_FAMILY(code) code, device::DeviceModel(code).token
inline constexpr RadioFamily kRadioFamilies[] = {
    {XPOV_FAMILY(OVDEV_MODEL_R1), 0, RadioDisplay::Single},
    {XPOV_FAMILY(OVDEV_MODEL_R8), 1, RadioDisplay::Single},
    {XPOV_FAMILY(OVDEV_MODEL_RDU), 2, RadioDisplay::Dual},
};
#undef XPOV_FAMILY

constexpr bool familiesInOrder() {
  int place = 0;
  for (const RadioFamily& f : kRadioFamilies)
    if (f.radioModel != place++) return false;
  return true;
}
static_assert(familiesInOrder(), "a family's RadioModel is its place in the table");

// The family of a RadioModel number or of a model code; null when none.
// By place, as the table is in order: the radio-selection bindings ask on every pass.
constexpr const RadioFamily* findRadioFamily(int radioModel) {
  constexpr int kFamilies = static_cast<int>(sizeof kRadioFamilies / sizeof kRadioFamilies[0]);
  return radioModel >= 0 && radioModel < kFamilies ? &kRadioFamilies[radioModel] : nullptr;
}
constexpr const RadioFamily* radioFamilyOfCode(int modelCode) {
  for (const RadioFamily& f : kRadioFamilies)
    if (f.modelCode == modelCode) return &f;
  return nullptr;
}
// RadioModel of a model code; -1 for a model that is no radio.
// (No pointer compare: UBSan's null checks make one non-constant in GCC.)
constexpr int radioModelOf(int modelCode) {
  for (const RadioFamily& f : kRadioFamilies)
    if (f.modelCode == modelCode) return f.radioModel;
  return -1;
}

// A radio-selection value names a radio family and a 0-based unit: the first family whose
// token and "_" the value holds, and the number right behind them. False, outputs
// untouched, when the value names no radio family.
bool ParseRadioTarget(const char* value, int* modelOut, int* unitOut);

}  // namespace xpov
