/*
 * Builds, refreshes and tears down the one function assignment window, whose state lives in
 * gWindow. The menu handler creates the widgets once per opening, and FillAssignPage is then
 * called when a unit or mode is picked or the aircraft changes. An index picked in the unit list
 * is an index into units, so UnitListText has to keep the order of BuildUnitTable. The public
 * functions that touch widgets test open first and leave them alone while the window is closed.
 */
#include "ui/assign_window.h"

#include <cstdint>
#include <cstdio>

#include "base/guard.h"
#include "controllers/collections.h"
#include "settings/profiles.h"
#include "ui/pages.h"
#include "ui/popup_button.h"

namespace xpov {

namespace {

AssignWindow gWindow;

const char* ModelName(int modelCode) {
  const ControllerModel* row = FindControllerModel(modelCode);
  return row ? row->name : "???";
}

// The caption starts hidden and becomes a child of gWindow.window, so the main window must exist
// first and takes the caption along when it is destroyed.
XPWidgetID Caption(int left, int top, int right, int bottom, const char* text) {
  return XPCreateWidget(left, top, right, bottom, 0, text, 0, gWindow.window,
                        xpWidgetClass_Caption);
}

int OnAssignWindowMessage(XPWidgetMessage message, XPWidgetID, intptr_t, intptr_t) {
  if (message != xpMessage_CloseButtonPushed) return 0;
  return Guarded("the Assign Functions window", 1, [] {
    CloseAssignWindow();
    return 1;
  });
}

int OnUnitPicked(XPWidgetMessage message, XPWidgetID, intptr_t, intptr_t item) {
  if (message != kPopupItemPicked) return 0;
  return Guarded("the unit list", 1, [item] {
    AssignWindow& w = gWindow;
    if (w.units.empty()) {  // "(No devices found.)"
      w.selected = 0;
      return 0;
    }
    if (item < 0 || item >= static_cast<intptr_t>(w.units.size())) return 1;
    w.selected = static_cast<int>(item);
    const UnitEntry& unit = w.units[static_cast<size_t>(item)];
    FillAssignPage(unit.modelCode, unit.unitNumber);
    return 1;
  });
}

constexpr const char* kTitle = "Ovrilo: Assign Functions";

// The mode row, title and page as the mode and the aircraft now are.
void ShowMode() {
  AssignWindow& w = gWindow;
  // Without an aircraft name there is no second mode, so the flag falls back before the title and
  // the current item below are taken from it.
  if (UserAircraft().name.empty()) w.thisAircraft = false;
  XPSetWidgetDescriptor(w.window, AssignWindowTitle().c_str());
  XPSetWidgetDescriptor(w.modePopup, AssignmentModeList().c_str());
  XPSetWidgetProperty(w.modePopup, kPopupCurrentItem, w.thisAircraft ? 1 : 0);
  if (w.selected >= 0 && w.selected < static_cast<int>(w.units.size()))
    FillAssignPage(w.units[static_cast<size_t>(w.selected)].modelCode,
                   w.units[static_cast<size_t>(w.selected)].unitNumber);
}

int OnModePicked(XPWidgetMessage message, XPWidgetID, intptr_t, intptr_t item) {
  if (message != kPopupItemPicked) return 0;
  return Guarded("the Assignments for list", 1, [item] {
    if (item != 0 && item != 1) return 1;
    // Item 1 is listed only while AssignmentModeList has an aircraft name to offer; ShowMode drops
    // the flag again if the name is gone.
    gWindow.thisAircraft = item == 1;
    ShowMode();
    return 1;
  });
}

void BuildAssignWindow(int width, int height) {
  AssignWindow& w = gWindow;
  const int l = (1024 - width) / 2;
  // Widget y grows upwards, so t is the top edge: 500 by 350 gives l = 262, t = 559 and a bottom
  // edge at 209.
  const int t = 768 - (768 - height) / 2;
  // Opens on this aircraft's assignments when it has any of its own.
  w.thisAircraft = !UserAircraft().name.empty() &&
                   ProfileInForceOf(SettingsFile(LayersInForce())) != ProfileInForce::AllAircraft;
  // AssignWindowTitle reads thisAircraft, which is why the mode is settled before the widget is
  // made.
  w.window = XPCreateWidget(l, t, l + width, t - height, 1, AssignWindowTitle().c_str(), 1,
                            nullptr, xpWidgetClass_MainWindow);
  // open is still false here, so the next menu click tries again.
  if (w.window == nullptr) return;
  // Open from here on, so that whatever happens below the close box still removes it.
  w.open = true;
  XPAddWidgetCallback(w.window, OnAssignWindowMessage);
  XPSetWidgetProperty(w.window, xpProperty_MainWindowHasCloseBoxes, 1);

  w.modeCaption = Caption(l + 10, t - 22, l + 120, t - 34, "Assignments for");
  XPShowWidget(w.modeCaption);
  w.modePopup = CreatePopupButton(l + 125, t - 22, l + 345, t - 34, 1,
                                  AssignmentModeList().c_str(), w.window);
  XPSetWidgetProperty(w.modePopup, kPopupCurrentItem, w.thisAircraft ? 1 : 0);
  XPAddWidgetCallback(w.modePopup, OnModePicked);

  w.units = BuildUnitTable();
  const std::string list = UnitListText(w.units);
  w.unitList = CreatePopupButton(l + 10, t - 40, l + 130, t - 52, 1, list.c_str(), w.window);
  XPAddWidgetCallback(w.unitList, OnUnitPicked);

  // The handlers are attached once here; rows a page does not use have no key and
  // store nothing.
  for (int i = 0; i < kAssignRows; ++i) {
    AssignRow& row = w.rows[i];
    // Rows are 12 high and 20 apart: with t = 559 row 0 spans 519 to 507 and row 13 spans 259 to
    // 247, just above the hint line at 245.
    const int top = t - 40 - 20 * i, bottom = t - 52 - 20 * i;
    row.caption = Caption(l + 150, top, l + 250, bottom, "*init*");
    row.popup = CreatePopupButton(l + 260, top, l + 460, bottom, 0, "", w.window);
    XPAddWidgetCallback(row.popup, OnChoicePicked);
  }
  for (int j = 0; j < kSliderRows; ++j) {
    SliderRow& row = w.sliders[j];
    // Slider row 0 lies level with assignment row 7 (top at t - 180), and each further one is two
    // rows lower, with its value label hanging beneath the slider. Slider row 3 is therefore level
    // with assignment row 13, and a page must not show both kinds of row at the same height.
    const int m = t - 192 - 40 * j;
    row.caption = Caption(l + 150, m + 12, l + 250, m, "*init*");
    row.minLabel = Caption(l + 260, m + 12, l + 280, m, "---");
    row.maxLabel = Caption(l + 440, m + 12, l + 460, m, "---");
    row.valueLabel = Caption(l + 350, m - 3, l + 370, m - 15, "---");
    row.slider = XPCreateWidget(l + 280, m + 12, l + 440, m, 0, "slider", 0, w.window,
                                xpWidgetClass_ScrollBar);
    XPSetWidgetProperty(row.slider, xpProperty_ScrollBarType, xpScrollBarTypeSlider);
    XPSetWidgetProperty(row.slider, xpProperty_ScrollBarSliderPosition, 50);
    XPSetWidgetProperty(row.slider, xpProperty_ScrollBarMin, 0);
    XPSetWidgetProperty(row.slider, xpProperty_ScrollBarMax, 100);
    XPAddWidgetCallback(row.slider, OnSliderMoved);
  }

  w.notice = Caption(l + 10, t - height + 22, l + width - 10, t - height + 10, "");
  XPHideWidget(w.notice);
  // Created over row 0's popup; OpenCustomEditor moves it onto the row being edited.
  w.customField = XPCreateWidget(l + 260, t - 40, l + 460, t - 52, 0, "", 0, w.window,
                                 xpWidgetClass_TextField);
  XPAddWidgetCallback(w.customField, OnCustomKey);
  w.customHint = Caption(l + 10, t - height + 36, l + width - 10, t - height + 24,
                         "cmd:<command> or dref:<dataref>[<i>] options; Enter saves");
  XPHideWidget(w.customHint);
  w.customWhy = Caption(l + 10, t - height + 22, l + width - 10, t - height + 10, "");
  XPHideWidget(w.customWhy);

  w.selected = 0;
  if (!w.units.empty()) FillAssignPage(w.units[0].modelCode, w.units[0].unitNumber);
}

}  // namespace

// The reference stays valid across closing and reopening, as the object is reset in place.
AssignWindow& AssignWindowState() { return gWindow; }

void OnAssignMenuItem(void*, void* itemRef) {
  if (reinterpret_cast<intptr_t>(itemRef) != 1) return;
  Guarded("the Plugins menu", [] {
    if (!gWindow.open) BuildAssignWindow(kWindowWidth, kWindowHeight);
  });
}

void CloseAssignWindow() {
  AssignWindow& w = gWindow;
  if (!w.open) return;
  const XPWidgetID window = w.window;
  const int selected = w.selected;
  // The state is reset before the widgets go, so a callback that runs during the destruction finds
  // open false and no keys. The window id is copied first because the reset clears it.
  w = AssignWindow{};
  // Kept so that -1 goes on meaning the window was never built; BuildAssignWindow itself starts at
  // 0 again.
  w.selected = selected;
  if (window) XPDestroyWidget(window, 1);
}

std::vector<UnitEntry> BuildUnitTable() {
  std::vector<UnitEntry> units;
  const ControllerModel* rows = ControllerModels();
  const int count = ControllerModelCount();
  // Walks the ranks rather than the rows, so listRank sets the order: rows ranked 2, 1, 3 come out
  // as second, first, third. A row with a rank outside 1 to count, or without a create function,
  // is left out.
  for (int rank = 1; rank <= count; ++rank) {
    for (int r = 0; r < count; ++r) {
      if (rows[r].listRank != rank || rows[r].create == nullptr) continue;
      const int n = ControllerCount(rows[r].code);
      for (int unit = 1; unit <= n; ++unit) units.push_back({rows[r].code, unit});
    }
  }
  return units;
}

std::string UnitListText(const std::vector<UnitEntry>& units) {
  if (units.empty()) return "(No devices found.)";
  std::string text;
  for (const UnitEntry& unit : units) {
    char item[64];
    snprintf(item, sizeof item, "%s Unit %d;", ModelName(unit.modelCode), unit.unitNumber);
    text += item;
  }
  return text;
}

std::string AssignWindowTitle() {
  if (!gWindow.thisAircraft || UserAircraft().name.empty()) return kTitle;
  return std::string(kTitle) + " (" + UserAircraft().name + ")";
}

std::string AssignmentModeList() {
  std::string list = "All aircraft;";
  if (!UserAircraft().name.empty()) list += "This aircraft (" + UserAircraft().name + ");";
  return list;
}

// A closed window needs nothing, as BuildAssignWindow reads the aircraft afresh.
void AircraftChanged() {
  if (gWindow.open) ShowMode();
}

void OpenCustomEditor(int row) {
  AssignWindow& w = gWindow;
  if (!w.open || w.customField == nullptr || row < 0 || row >= kAssignRows) return;
  // An editor open on another row is closed first; once customRow is overwritten, nothing would
  // bring that row's popup back.
  CloseCustomEditor();
  const AssignRow& r = w.rows[row];
  int left = 0, top = 0, right = 0, bottom = 0;
  XPGetWidgetGeometry(r.popup, &left, &top, &right, &bottom);
  XPSetWidgetGeometry(w.customField, left, top, right, bottom);
  XPSetWidgetDescriptor(w.customField, r.custom.c_str());
  XPHideWidget(r.popup);
  XPShowWidget(w.customField);
  XPShowWidget(w.customHint);
  XPSetWidgetDescriptor(w.customWhy, "");
  XPHideWidget(w.customWhy);
  w.customRow = row;
}

void CloseCustomEditor() {
  AssignWindow& w = gWindow;
  // A customRow of -1 means closed, so a second call does nothing and the index below is never
  // negative.
  if (!w.open || w.customRow < 0) return;
  XPShowWidget(w.rows[w.customRow].popup);
  XPHideWidget(w.customField);
  XPHideWidget(w.customHint);
  XPHideWidget(w.customWhy);
  w.customRow = -1;
}

void ShowNotice(const std::string& text) {
  AssignWindow& w = gWindow;
  if (!w.open || w.notice == nullptr) return;
  XPSetWidgetDescriptor(w.notice, text.c_str());
  if (text.empty())
    XPHideWidget(w.notice);
  else
    XPShowWidget(w.notice);
}

void HideAllRows() {
  AssignWindow& w = gWindow;
  if (!w.open) return;
  // Goes before the loop because closing the editor shows its row's popup again, which the loop
  // then hides.
  CloseCustomEditor();
  for (AssignRow& row : w.rows) {
    XPSetWidgetDescriptor(row.caption, "");
    XPHideWidget(row.caption);
    XPSetWidgetDescriptor(row.popup, "");
    XPHideWidget(row.popup);
    row.key.clear();
    row.cleared.clear();
    row.custom.clear();
  }
  for (SliderRow& row : w.sliders) {
    for (XPWidgetID label : {row.caption, row.minLabel, row.valueLabel, row.maxLabel}) {
      XPSetWidgetDescriptor(label, "");
      XPHideWidget(label);
    }
    XPHideWidget(row.slider);
    row.key.clear();
    row.name = nullptr;
    row.percent = false;
  }
}

}  // namespace xpov
