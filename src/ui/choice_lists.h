// The function choice lists the assignment pages offer: for each kind of control the
// function names that make sense for it, in a fixed order, as a popup button's item list
// ("No Selection;AP_MASTER;AP_DISENGAGE;...;"). A button list also offers the
// radio-selection values of the radio units connected when it is built. Main thread.
//
// For the pages: build the row's list when the page is filled, give it to the row's
// popup as its descriptor, set the popup's current item to FindChoiceIndex(list, stored
// value), and on a pick store ChoiceText(list, picked index), where kNoSelection stands
// for no function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xpov {

enum class ChoiceList : int {
  None,              // "No Selection" alone
  Button,            // OV-B8, OV-KB12 and OV-APC buttons, OV-RDU left and right functions
  Switch,            // OV-S8 switches
  RadioEncoder,      // OV-R1 main function, OV-R8 modes
  DualRadioEncoder,  // OV-RDU main function
  PanelEncoder,      // OV-APC and OV-KB12 knobs
  Lever,             // OV-TL6 levers
  Wheel,             // OV-GTW wheel, lever and flap switch: these three have no
  GearLever,         // "No Selection", so their control can be changed but not cleared
  FlapSwitch,
};
constexpr int kChoiceLists = 10;

// Item 0 of every list but the OV-GTW ones: picking it means no function.
constexpr const char* kNoSelection = "No Selection";

// The whole list text, a ";" after every item. Button lists end with the values of the
// connected OV-RDU units, then OV-R1, then OV-R8 units (ControllerCount of each, asked
// now), which can take them past 4095 characters.
std::string ChoiceListText(ChoiceList list);

// The item a stored value selects: the first whose text begins with the value, letter
// case ignored ("ap_master" and "AP_MAST" select AP_MASTER); 0 when none does, and for
// the empty value.
int FindChoiceIndex(std::string_view list, std::string_view value);

// The text of item index (from 0), or nothing outside the list.
std::optional<std::string> ChoiceText(std::string_view list, int index);

// How many items the list has.
int ChoiceCount(std::string_view list);

}  // namespace xpov
