// Radio units as the bindings see them through the radio-selection seam: what each shows
// and what was selected on it. Tests set the number of units per family.
#pragma once

#include <vector>

namespace xpov::testing {

struct FakeRadio {
  int current = 0;              // currentRadioFunction
  std::vector<int> selections;  // every selectRadioFunction, in order
};

// radioModel 0 OV-R1, 1 OV-R8, 2 OV-RDU. Removes all units first.
void SetRadioUnits(int r1, int r8, int rdu);
FakeRadio& Radio(int radioModel, int unit);

}  // namespace xpov::testing
