// The popup button: a custom widget that shows one item of a ";"-separated list and lets
// the user pick another from a menu window. Main thread only.
#pragma once

#include <cstdint>

#include "sdk/xplm.h"

namespace xpov {

// Widget properties of a popup button.
enum : int {
  kPopupCurrentItem = 1800,  // index of the current item, from 0
  kPopupTextOffset = 1801,   // where the current item's text starts in the descriptor
  kPopupTextLength = 1802,   // its length
};

// Sent up the parent chain when the user picks an item: param1 the button's widget id,
// param2 the picked item's index.
enum : int { kPopupItemPicked = 1800 };

// Creates a popup button whose descriptor is the item list.
XPWidgetID CreatePopupButton(int left, int top, int right, int bottom, int visible,
                             const char* items, XPWidgetID container);

}  // namespace xpov
