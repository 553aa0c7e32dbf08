// The "Ovrilo: Assign Functions" window: the unit list on the left, the page of the
// selected unit on the right (src/ui/pages.h). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "sdk/xplm.h"

namespace xpov {

// One listed unit.
struct UnitEntry {
  int modelCode;
  int unitNumber;  // from 1 within the model
};

constexpr int kAssignRows = 14;
constexpr int kSliderRows = 4;

// The window is laid out as if the screen were 1024 by 768.
constexpr int kWindowWidth = 500;
constexpr int kWindowHeight = 350;

struct AssignRow {
  XPWidgetID caption = nullptr;
  XPWidgetID popup = nullptr;
  std::string key;      // settings key ("Function3"); empty while the row is not in use
  std::string cleared;  // what "No Selection" stores for that key
  std::string custom;   // the custom target the key holds (shown cut), or empty
  int control = 0;      // the CustomControl a custom target is checked for
};

// The last item of every list: opens the custom target editor.
constexpr const char* kCustomItem = "Custom\u2026";

struct SliderRow {
  XPWidgetID caption = nullptr;
  XPWidgetID minLabel = nullptr;
  XPWidgetID valueLabel = nullptr;
  XPWidgetID maxLabel = nullptr;
  XPWidgetID slider = nullptr;
  std::string key;       // empty while the row is not in use
  const char* name = nullptr;  // the caption without its mark
  bool percent = false;  // stored as a fraction, shown as a percentage
};

struct AssignWindow {
  XPWidgetID window = nullptr;
  bool open = false;
  // "Assignments for": the pages show and write the user's profile of the aircraft loaded
  // (over its own file and the all-aircraft set) rather than XPOV.ini alone.
  XPWidgetID modeCaption = nullptr;
  XPWidgetID modePopup = nullptr;
  bool thisAircraft = false;
  std::vector<UnitEntry> units;  // in the unit list's order
  int selected = -1;             // index into units; -1 until built once
  std::string section;           // settings section of the page shown ("OVB8_2")
  int pageModel = 0;             // the unit the page shows; 0 before any page
  int pageUnit = 0;
  XPWidgetID unitList = nullptr;
  AssignRow rows[kAssignRows];
  SliderRow sliders[kSliderRows];
  XPWidgetID notice = nullptr;  // a line at the bottom: a setting that was not saved
  // The custom target editor: a text field over the row's popup, a hint of the syntax on
  // the line beneath the rows, and why Enter was refused under it.
  XPWidgetID customField = nullptr;
  XPWidgetID customHint = nullptr;
  XPWidgetID customWhy = nullptr;
  int customRow = -1;  // the row the editor is open on; -1 while closed
};

AssignWindow& AssignWindowState();

// Menu handler of the "Ovrilo" submenu; item reference 1 is "Assign Functions" and
// opens the window unless it is open already.
void OnAssignMenuItem(void* menuRef, void* itemRef);

// Destroys the window and its widgets if it is open (close box, plugin stop).
void CloseAssignWindow();

// Every unit with a controller, models in the list's fixed order, units by number.
std::vector<UnitEntry> BuildUnitTable();

// "OV-R1 Unit 1;OV-B8 Unit 1;" or "(No devices found.)".
std::string UnitListText(const std::vector<UnitEntry>& units);

// Hides every assignment and slider row, empties their texts and forgets their keys.
void HideAllRows();

// Opens the custom target editor on row with that row's custom value; CloseCustomEditor
// hides it. Enter in its field checks the text and, when it can work, writes it.
void OpenCustomEditor(int row);
void CloseCustomEditor();

// Shows text on the window's bottom line; empty hides the line.
void ShowNotice(const std::string& text);

// The title and the "Assignments for" items of the mode shown: "All aircraft" and, when
// the aircraft has a profile name, "This aircraft (<name>)".
std::string AssignWindowTitle();
std::string AssignmentModeList();

// The user's aircraft changed: the mode row, the title and the page follow it.
void AircraftChanged();

}  // namespace xpov
