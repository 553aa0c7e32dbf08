// What a button needs from the radio units to choose what one shows. The bindings know
// no controllers: the controllers hand theirs over when they are made (setRadioSelector).
#pragma once

namespace xpov {

// radioModel: the RadioModel numbering (bindings/radio_families.h). unitIndex is 0-based.
struct RadioSelector {
  // Makes the unit show functionId (a display function or group) and redraws it. Does
  // nothing when there is no such unit.
  void (*select)(int radioModel, int unitIndex, int functionId);
  // The function the unit's main display shows now (0 when none), or -1 when there is no
  // such unit.
  int (*current)(int radioModel, int unitIndex);
};

// Replaces the selector; until the first, no radio unit is found. Main thread.
void setRadioSelector(const RadioSelector& selector);

// Through the selector.
void selectRadioFunction(int radioModel, int unitIndex, int functionId);
int currentRadioFunction(int radioModel, int unitIndex);

}  // namespace xpov
