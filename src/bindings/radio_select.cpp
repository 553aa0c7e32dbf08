/*
 * Forwards radio selection and queries through one replaceable pair of function pointers.
 */
#include "bindings/radio_select.h"

namespace xpov {
namespace {

void selectNone(int, int, int) {}
int CurrentNone(int, int) { return -1; }

RadioSelector gSelector{selectNone, CurrentNone};

}  // namespace

void setRadioSelector(const RadioSelector& selector) {
  // A null member falls back to the default above, so the two forwarding functions can call
  // without a null check.
  gSelector.select = selector.select ? selector.select : selectNone;
  gSelector.current = selector.current ? selector.current : CurrentNone;
}

void selectRadioFunction(int radioModel, int unitIndex, int functionId) {
  gSelector.select(radioModel, unitIndex, functionId);
}

int currentRadioFunction(int radioModel, int unitIndex) {
  return gSelector.current(radioModel, unitIndex);
}

}  // namespace xpov
