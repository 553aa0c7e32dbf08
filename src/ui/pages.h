// The assignment pages: the right-hand side of the Assign Functions window filled for
// one unit. A pick or a slider move is written to XPOV.ini at once and the unit is
// configured again, so the control does the new thing while the window stays open.
// The page keeps no copy: it reads the file every time it is filled. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/xplm.h"
#include "ui/choice_lists.h"

namespace xpov {

// One assignment row of a page.
struct PageRow {
  int row;  // 0 to 13: its place in the window
  const char* caption;
  char key;  // the key character: "Function" + key, '\0' for "Function" alone
  ChoiceList list;  // the list its popup offers
};

// One slider row; its default, range and kind (whole or fraction) are the controller
// table's number key of that name.
struct PageSlider {
  const char* caption;
  const char* key;
  // Shown when the key is absent, instead of the load default; null: the load default.
  const char* absentShownAs;
};

struct Page {
  int modelCode;
  const PageRow* rows;
  int rowCount;
  const PageSlider* sliders;
  int sliderCount;
};

// The page of a model, or null (OV-TRX and unknown codes have none).
const Page* FindPage(int modelCode);

// Fills the window's rows for one unit from its section; a model without a page
// changes nothing.
void FillAssignPage(int modelCode, int unitNumber);

// Widget callbacks of the choice popups and the sliders.
int OnChoicePicked(XPWidgetMessage message, XPWidgetID widget, intptr_t param1, intptr_t param2);
int OnSliderMoved(XPWidgetMessage message, XPWidgetID widget, intptr_t param1, intptr_t param2);
// The custom target editor's field: Enter checks what it says now (the names found, their
// types, writability) and writes it, or shows why not without writing; Escape closes it.
int OnCustomKey(XPWidgetMessage message, XPWidgetID widget, intptr_t param1, intptr_t param2);

// The index of the item a stored value selects: the first item from which the list
// text begins with the value, letter case aside; 0 when none does (or the value is
// empty).
int MatchingItem(const std::string& list, const char* value);

// Item index of a list; false when the list has no such item.
bool ListItem(const std::string& list, intptr_t index, std::string* item);

// A stored fraction as the whole percent the slider shows: 0.29 gives 29, 0.999 gives 99.
int PercentOf(const char* stored);

}  // namespace xpov
