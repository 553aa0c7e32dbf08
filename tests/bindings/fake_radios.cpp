/*
 * Stands in for the radio controllers with one vector of units per family: SetRadioUnits installs
 * Select and Current as the selector the bindings call, and tests look at the outcome through
 * Radio.
 */
#include "fake_radios.h"

#include "bindings/radio_select.h"

namespace xpov {
namespace testing {
namespace {

std::vector<FakeRadio> gUnits[3];

FakeRadio* find(int radioModel, int unit) {
  if (radioModel < 0 || radioModel > 2) return nullptr;
  if (unit < 0 || unit >= static_cast<int>(gUnits[radioModel].size())) return nullptr;
  return &gUnits[radioModel][unit];
}

void Select(int radioModel, int unitIndex, int functionId) {
  if (FakeRadio* r = find(radioModel, unitIndex)) {
    r->current = functionId;
    r->selections.push_back(functionId);
  }
}

// A missing unit yields -1, which a fresh unit, starting at 0, does not show.
int Current(int radioModel, int unitIndex) {
  FakeRadio* r = find(radioModel, unitIndex);
  return r ? r->current : -1;
}

}  // namespace

void SetRadioUnits(int r1, int r8, int rdu) {
  setRadioSelector(RadioSelector{Select, Current});
  gUnits[0].assign(r1, FakeRadio{});
  gUnits[1].assign(r8, FakeRadio{});
  gUnits[2].assign(rdu, FakeRadio{});
}

// The reference holds until the next SetRadioUnits, which refills the vectors.
FakeRadio& Radio(int radioModel, int unit) { return gUnits[radioModel].at(unit); }

}  // namespace testing
}  // namespace xpov
