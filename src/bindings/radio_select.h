// What a button needs from the radio controllers to choose what a radio unit shows.
// Implemented beside the radio controllers; the bindings only call through here.
#pragma once

namespace xpov {

// radioModel: 0 OV-R1, 1 OV-R8, 2 OV-RDU (model codes 1, 8 and 5). unitIndex is 0-based.
// A model outside 0..2 or a unit index that is negative or not below the number of
// connected units of that family names no unit.

// Makes the unit show functionId (a display function or group) and redraws it
// (SelectFunction, then Refresh). Does nothing when there is no such unit.
void SelectRadioFunction(int radioModel, int unitIndex, int functionId);

// The function the unit's main display shows now (0 when none), or -1 when there is no
// such unit.
int CurrentRadioFunction(int radioModel, int unitIndex);

}  // namespace xpov
