#include "bindings/radio_select.h"

namespace xpov {
namespace {

void SelectNone(int, int, int) {}
int CurrentNone(int, int) { return -1; }

RadioSelector gSelector{SelectNone, CurrentNone};

}  // namespace

void SetRadioSelector(const RadioSelector& selector) {
  gSelector.select = selector.select ? selector.select : SelectNone;
  gSelector.current = selector.current ? selector.current : CurrentNone;
}

void SelectRadioFunction(int radioModel, int unitIndex, int functionId) {
  gSelector.select(radioModel, unitIndex, functionId);
}

int CurrentRadioFunction(int radioModel, int unitIndex) {
  return gSelector.current(radioModel, unitIndex);
}

}  // namespace xpov
