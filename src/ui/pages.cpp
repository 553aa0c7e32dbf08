#include "ui/pages.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/guard.h"
#include "base/numbers.h"
#include "bindings/custom_binding.h"
#include "controllers/model_table.h"
#include "controllers/unit_config.h"
#include "settings/profiles.h"
#include "settings/store.h"
#include "settings/unit_settings.h"
#include "ui/assign_window.h"
#include "ui/choice_lists.h"
#include "ui/popup_button.h"

// A test build may add models of its own: a header that declares their rows and defines
// XPOV_EXTRA_PAGES as their pages, each followed by a comma.
#ifdef XPOV_EXTRA_PAGE_ROWS
#include XPOV_EXTRA_PAGE_ROWS
#endif
#ifndef XPOV_EXTRA_PAGES
#define XPOV_EXTRA_PAGES
#endif

namespace xpov {

namespace {

using K = ChoiceList;

// The '\0' key makes the setting name plain "Function"; the pages of the other models use a digit
// or a letter.
constexpr PageRow kR1Rows[] = {{0, "Main Function", '\0', K::RadioEncoder}};
constexpr PageRow kR8Rows[] = {
    {0, "Mode 1 (Initial)", '1', K::RadioEncoder}, {1, "Mode 2", '2', K::RadioEncoder},
    {2, "Mode 3", '3', K::RadioEncoder},           {3, "Mode 4", '4', K::RadioEncoder},
    {4, "Mode 5", '5', K::RadioEncoder},           {5, "Mode 6", '6', K::RadioEncoder},
    {6, "Mode 7", '7', K::RadioEncoder},           {7, "Mode 8", '8', K::RadioEncoder}};
constexpr PageRow kB8Rows[] = {
    {0, "Button 1", '1', K::Button}, {1, "Button 2", '2', K::Button},
    {2, "Button 3", '3', K::Button}, {3, "Button 4", '4', K::Button},
    {4, "Button 5", '5', K::Button}, {5, "Button 6", '6', K::Button},
    {6, "Button 7", '7', K::Button}, {7, "Button 8", '8', K::Button}};
constexpr PageRow kS8Rows[] = {
    {0, "Switch 1", '1', K::Switch}, {1, "Switch 2", '2', K::Switch},
    {2, "Switch 3", '3', K::Switch}, {3, "Switch 4", '4', K::Switch},
    {4, "Switch 5", '5', K::Switch}, {5, "Switch 6", '6', K::Switch},
    {6, "Switch 7", '7', K::Switch}, {7, "Switch 8", '8', K::Switch}};
constexpr PageRow kKB12Rows[] = {
    {0, "Button 1", '1', K::Button},      {1, "Button 2", '2', K::Button},
    {2, "Button 3", '3', K::Button},      {3, "Button 4", '4', K::Button},
    {4, "Button 5", '5', K::Button},      {5, "Button 6", '6', K::Button},
    {6, "Button 7", '7', K::Button},      {7, "Button 8", '8', K::Button},
    {8, "Knob A", 'A', K::PanelEncoder},  {9, "Knob B", 'B', K::PanelEncoder},
    {10, "Knob C", 'C', K::PanelEncoder}, {11, "Knob D", 'D', K::PanelEncoder}};
constexpr PageRow kRDURows[] = {{0, "Main Function", 'M', K::DualRadioEncoder},
                                {1, "Left Function", 'L', K::Button},
                                {2, "Right Function", 'R', K::Button}};
// The row number is the place in the window and says nothing about the key: buttons have digits
// and knobs letters, so row 3 is "FunctionB" and row 10 "Function6".
constexpr PageRow kAPCRows[] = {
    {0, "NAV HOLD button", '1', K::Button},       {1, "CRS display/knob", 'A', K::PanelEncoder},
    {2, "HDG HOLD button", '2', K::Button},       {3, "HDG display/knob", 'B', K::PanelEncoder},
    {4, "IAS HOLD button", '3', K::Button},       {5, "IAS display/knob", 'C', K::PanelEncoder},
    {6, "SEL button", '4', K::Button},            {7, "V/S display/knob", 'D', K::PanelEncoder},
    {8, "ALT HOLD Button", '5', K::Button},       {9, "ALT display/knob", 'E', K::PanelEncoder},
    {10, "APPR button", '6', K::Button},          {11, "B/C button", '7', K::Button},
    {12, "A/P CMD button", '8', K::Button},       {13, "DISENGAGE bar", '9', K::Button}};
constexpr PageRow kGTWRows[] = {{0, "Wheel", 'W', K::Wheel},
                                {1, "Lever", 'L', K::GearLever},
                                {2, "Up/Down Switch", 'S', K::FlapSwitch}};
constexpr PageRow kTL6Rows[] = {
    {0, "Lever A", 'A', K::Lever}, {1, "Lever B", 'B', K::Lever}, {2, "Lever C", 'C', K::Lever},
    {3, "Lever D", 'D', K::Lever}, {4, "Lever E", 'E', K::Lever}, {5, "Lever F", 'F', K::Lever}};

constexpr PageSlider kGTWSliders[] = {{"Wheel Gain", "WHEEL_GAIN", nullptr}};
// A point at 0 (the back stop) is never passed, so it is off just as the load default
// -1.0; showing it at 0 % keeps its slider on the page.
constexpr PageSlider kTL6Sliders[] = {{"Thrust Rev Point", "THROTTLE_REVERSE", "0.0"},
                                      {"Prop Beta Point", "THROTTLE_BETA", "0.0"},
                                      {"Thrust Rev Max", "REVERSER_POWER", nullptr}};

#define XPOV_ROWS(rows) rows, static_cast<int>(std::size(rows))
#define XPOV_NONE nullptr, 0
constexpr Page kPages[] = {
    {OVDEV_MODEL_R1, XPOV_ROWS(kR1Rows), XPOV_NONE},
    {OVDEV_MODEL_R8, XPOV_ROWS(kR8Rows), XPOV_NONE},
    {OVDEV_MODEL_B8, XPOV_ROWS(kB8Rows), XPOV_NONE},
    {OVDEV_MODEL_S8, XPOV_ROWS(kS8Rows), XPOV_NONE},
    {OVDEV_MODEL_KB12, XPOV_ROWS(kKB12Rows), XPOV_NONE},
    {OVDEV_MODEL_RDU, XPOV_ROWS(kRDURows), XPOV_NONE},
    {OVDEV_MODEL_APC, XPOV_ROWS(kAPCRows), XPOV_NONE},
    {OVDEV_MODEL_GTW, XPOV_ROWS(kGTWRows), XPOV_ROWS(kGTWSliders)},
    {OVDEV_MODEL_TL6, XPOV_ROWS(kTL6Rows), XPOV_ROWS(kTL6Sliders)},
    XPOV_EXTRA_PAGES
};
#undef XPOV_ROWS
#undef XPOV_NONE

// FillRow and FillAssignPage index the window's arrays unchecked, so the bounds are proved here at
// compile time. OV-APC, with rows 0 to 13, fills kAssignRows exactly; a row 14 would stop the
// build.
constexpr bool RowsFit() {
  for (const Page& page : kPages) {
    for (int i = 0; i < page.rowCount; ++i)
      if (page.rows[i].row < 0 || page.rows[i].row >= kAssignRows) return false;
    if (page.sliderCount > kSliderRows) return false;
  }
  return true;
}
static_assert(RowsFit());

const UnitKey* FindUnitKey(const ControllerModel& model, char key) {
  for (int i = 0; i < model.keyCount; ++i)
    if (model.keys[i].key == key) return &model.keys[i];
  return nullptr;
}

// The name must match exactly, letter case included. Without a match FillAssignPage leaves that
// slider hidden.
const NumberKey* FindNumberKey(const ControllerModel& model, const char* name) {
  for (int i = 0; i < model.numberCount; ++i)
    if (strcmp(model.numbers[i].name, name) == 0) return &model.numbers[i];
  return nullptr;
}

// '3' gives "Function3". '\0' has to be skipped, since += would append it as a real character.
std::string KeyName(char key) {
  std::string name = "Function";
  if (key != '\0') name += key;
  return name;
}

// The whole descriptor: lists can be longer than any fixed buffer.
std::string Descriptor(XPWidgetID widget) {
  // The first call, without a buffer, only asks for the length. The second has one byte more for
  // the terminator, and the resize drops that byte again.
  const int length = XPGetWidgetDescriptor(widget, nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  XPGetWidgetDescriptor(widget, text.data(), length + 1);
  text.resize(strnlen(text.c_str(), static_cast<size_t>(length)));
  return text;
}

// Showing the widget is what brings back a row that HideAllRows has hidden.
void SetText(XPWidgetID widget, const char* text) {
  XPSetWidgetDescriptor(widget, text);
  XPShowWidget(widget);
}

void SetNumber(XPWidgetID widget, const char* format, int value) {
  char text[24];
  snprintf(text, sizeof text, format, value);
  SetText(widget, text);
}

// What a custom target on the row is checked for: the model's kind of control.
CustomControl CustomControlOf(int modelCode, char key, ChoiceList list) {
  switch (list) {
    case K::Switch:
    case K::GearLever:
    case K::FlapSwitch: return CustomControl::Switch;
    case K::Lever: return CustomControl::Lever;
    case K::Wheel: return CustomControl::Knob;
    case K::RadioEncoder:
    case K::DualRadioEncoder: return CustomControl::KnobDisplay;
    case K::PanelEncoder:
      return modelCode == OVDEV_MODEL_KB12 ? CustomControl::Knob : CustomControl::KnobDisplay;
    default:
      // The OV-APC's disengage bar is a switch.
      return modelCode == OVDEV_MODEL_APC && key == '9' ? CustomControl::Switch
                                                         : CustomControl::Button;
  }
}

// A custom value as its row shows it: cut to what the popup holds, no ';' (the list's).
constexpr size_t kShownCustomLength = 26;
std::string ShownCustom(const std::string& value) {
  std::string shown = value.substr(0, kShownCustomLength);
  for (char& c : shown)
    if (c == ';') c = ',';
  return shown;
}

// The page's name of the file, as its trace lines show it; the same file as "XPOV.ini".
constexpr const char* kPageSettingsFile = "XPOV.INI";

// In "This aircraft": item 0 of every list, removing the key from the profile.
constexpr const char* kSameAsAllAircraft = "Same as all aircraft";

// What a row's caption starts with when its value comes from this aircraft's files.
std::string MarkedCaption(const char* caption, int layer) {
  if (!AssignWindowState().thisAircraft) return caption;
  if (layer == kUserProfileLayer) return std::string("* ") + caption;
  if (layer == kAircraftFileLayer) return std::string("+ ") + caption;
  return caption;
}

void FillRow(const PageRow& r, const ControllerModel& model, const SettingsFile::Section& section,
             const std::string& list) {
  AssignRow& row = AssignWindowState().rows[r.row];
  const bool thisAircraft = AssignWindowState().thisAircraft;
  const UnitKey* key = FindUnitKey(model, r.key);
  // What the unit runs without a stored key, so the page shows what is in effect.
  const char* loadDefault = key ? key->defaultValue : "";
  char value[kSettingValueSize];
  const int layer = ReadFunctionKey(section, r.key, value, loadDefault);
  SetText(row.caption, MarkedCaption(r.caption, layer).c_str());
  row.key = KeyName(r.key);
  // An empty value would only bring a non-empty load default back; in a profile, the
  // all-aircraft value.
  row.cleared = thisAircraft || loadDefault[0] != '\0' ? "NADA" : "";
  row.control = static_cast<int>(CustomControlOf(model.code, r.key, r.list));
  row.custom = isCustomValue(value) ? value : "";
  // A custom value is an item of its own before "Custom...", which opens the editor; in a
  // profile every list starts with the item that takes the key out.
  std::string items = thisAircraft ? std::string(kSameAsAllAircraft) + ";" + list : list;
  if (!row.custom.empty()) items += ShownCustom(row.custom) + ";";
  items += std::string(kCustomItem) + ";";
  SetText(row.popup, items.c_str());
  const int current = row.custom.empty() ? MatchingItem(list, value) : ChoiceCount(list);
  XPSetWidgetProperty(row.popup, kPopupCurrentItem, current + (thisAircraft ? 1 : 0));
}

void SetSliderRange(XPWidgetID slider, int min, int max, int position) {
  // The range first: a position outside the old range is never set.
  XPSetWidgetProperty(slider, xpProperty_ScrollBarMin, min);
  XPSetWidgetProperty(slider, xpProperty_ScrollBarMax, max);
  XPSetWidgetProperty(slider, xpProperty_ScrollBarSliderPosition, position);
  XPShowWidget(slider);
}

void FillSlider(SliderRow& row, const PageSlider& s, const NumberKey& number,
                const SettingsFile::Section& section) {
  const char* shownDefault = s.absentShownAs ? s.absentShownAs : number.defaultValue;
  char value[kSettingValueSize];
  const int layer = section.Read(s.key, value, shownDefault);
  row.key = s.key;
  row.name = s.caption;
  row.percent = !number.whole;
  SetText(row.caption, MarkedCaption(s.caption, layer).c_str());
  if (number.whole) {
    const int min = static_cast<int>(number.min), max = static_cast<int>(number.max);
    int gain = ParseLeadingInt(value);
    gain = gain < min ? min : gain > max ? max : gain;
    SetNumber(row.minLabel, "%d", min);
    SetNumber(row.maxLabel, "%d", max);
    SetNumber(row.valueLabel, "%d", gain);
    SetSliderRange(row.slider, min, max, gain);
    return;
  }
  const int percent = PercentOf(value);
  // The window offers no way to change a value outside the slider's range.
  if (percent < 0 || percent > 100) return;
  SetNumber(row.minLabel, "%d%%", 0);
  SetNumber(row.maxLabel, "%d%%", 100);
  SetNumber(row.valueLabel, "%d%%", percent);
  SetSliderRange(row.slider, 0, 100, percent);
}

// Writes one key of the page's section in the file of the mode shown (XPOV.ini or the
// aircraft's profile), then configures the page's unit again from one read of the layers
// (the caller shows the marks that follow). When the write fails the unit keeps what it
// had, so the page shows that again and says the setting was not saved (and false comes
// back).
bool StoreAndReload(std::string key, const char* value) {
  const AssignWindow& w = AssignWindowState();
  const std::string section = w.section;
  const int model = w.pageModel, unit = w.pageUnit;
  std::string why;
  const bool saved =
      w.thisAircraft ? WriteProfileSetting(section.c_str(), key.c_str(), value, &why)
                     : WriteSetting(kPageSettingsFile, section.c_str(), key.c_str(), value, &why);
  if (!saved) {
    FillAssignPage(model, unit);
    ShowNotice("Setting not saved: " + why + ".");
    return false;
  }
  ShowNotice("");
  if (model != 0 && unit > 0) LoadUnitConfiguration(model, unit - 1);
  return true;
}

}  // namespace

const Page* FindPage(int modelCode) {
  for (const Page& page : kPages)
    if (page.modelCode == modelCode) return &page;
  return nullptr;
}

void FillAssignPage(int modelCode, int unitNumber) {
  const Page* page = FindPage(modelCode);
  const ControllerModel* model = FindControllerModel(modelCode);
  AssignWindow& w = AssignWindowState();
  if (page == nullptr || model == nullptr || unitNumber < 1 || !w.open) return;
  char section[32];
  UnitSectionName(modelCode, unitNumber - 1, section, sizeof section);
  w.section = section;
  w.pageModel = modelCode;
  w.pageUnit = unitNumber;

  std::string lists[kChoiceLists];
  bool built[kChoiceLists] = {};
  for (int i = 0; i < page->rowCount; ++i) {
    const int kind = static_cast<int>(page->rows[i].list);
    if (!built[kind]) lists[kind] = ChoiceListText(page->rows[i].list);
    built[kind] = true;
  }
  // Remove-only: clears a stray "Function" key, never creates a line.
  if (modelCode == OVDEV_MODEL_R8) WriteSetting(kPageSettingsFile, section, "Function", "");
  HideAllRows();
  ShowNotice("");
  const SettingsFile file(w.thisAircraft ? LayersInForce()
                                         : std::vector<SettingsLayer>{{kPageSettingsFile,
                                                                       SettingsFilePath(kPageSettingsFile)}});
  const SettingsFile::Section keys = file.Find(section);
  for (int i = 0; i < page->rowCount; ++i)
    FillRow(page->rows[i], *model, keys, lists[static_cast<int>(page->rows[i].list)]);
  for (int j = 0; j < page->sliderCount; ++j) {
    const NumberKey* number = FindNumberKey(*model, page->sliders[j].key);
    if (number != nullptr) FillSlider(w.sliders[j], page->sliders[j], *number, keys);
  }
}

int OnChoicePicked(XPWidgetMessage message, XPWidgetID widget, intptr_t, intptr_t item) {
  if (message != kPopupItemPicked) return 0;
  return Guarded("a choice popup", 1, [widget, item] {
    AssignWindow& w = AssignWindowState();
    const AssignRow* row = nullptr;
    for (const AssignRow& r : w.rows)
      if (r.popup == widget) row = &r;
    if (row == nullptr) return 0;
    std::string value;
    // A row not in use and an index outside the list store nothing.
    const std::string list = Descriptor(widget);
    if (row->key.empty() || !ListItem(list, item, &value)) return 1;
    // "Custom..." and the custom value the row holds open the editor with that value.
    if (value == kCustomItem || (!row->custom.empty() && value == ShownCustom(row->custom))) {
      OpenCustomEditor(static_cast<int>(row - w.rows));
      return 1;
    }
    CloseCustomEditor();
    if (strcasecmp(value.c_str(), "No Selection") == 0) value = row->cleared;
    if (w.thisAircraft && item == 0 && value == kSameAsAllAircraft) value.clear();
    // Removed from the profile, the row shows what is in effect below it.
    if (StoreAndReload(row->key, value.c_str()) && w.thisAircraft)
      FillAssignPage(w.pageModel, w.pageUnit);
    return 1;
  });
}

int OnSliderMoved(XPWidgetMessage message, XPWidgetID widget, intptr_t, intptr_t) {
  if (message != xpMsg_ScrollBarSliderPositionChanged) return 0;
  return Guarded("a slider", 1, [widget] {
    AssignWindow& w = AssignWindowState();
    const SliderRow* row = nullptr;
    for (const SliderRow& r : w.sliders)
      if (r.slider == widget) row = &r;
    if (row == nullptr) return 0;
    if (row->key.empty()) return 1;
    const intptr_t min = XPGetWidgetProperty(widget, xpProperty_ScrollBarMin, nullptr);
    const intptr_t max = XPGetWidgetProperty(widget, xpProperty_ScrollBarMax, nullptr);
    intptr_t position = XPGetWidgetProperty(widget, xpProperty_ScrollBarSliderPosition, nullptr);
    position = position < min ? min : position > max ? max : position;
    const int s = static_cast<int>(position);
    char stored[32];
    if (row->percent)
      FormatFixed(s * 0.01, 1, 2, stored, sizeof stored);  // "%1.2f" in any locale
    else
      snprintf(stored, sizeof stored, "%d", s);
    if (row->percent)
      SetNumber(row->valueLabel, "%d%%", s);
    else
      SetText(row->valueLabel, stored);
    // Refilling would move the slider under the mouse: only its mark follows.
    if (StoreAndReload(row->key, stored) && w.thisAircraft && row->name != nullptr)
      SetText(row->caption, MarkedCaption(row->name, kUserProfileLayer).c_str());
    return 1;
  });
}

int OnCustomKey(XPWidgetMessage message, XPWidgetID widget, intptr_t key, intptr_t) {
  if (message != xpMsg_KeyPress) return 0;
  const XPKeyState_t* k = reinterpret_cast<const XPKeyState_t*>(key);
  if (k == nullptr || (k->flags & xplm_DownFlag) == 0) return 0;
  const bool enter = k->key == '\r' || k->key == '\n';
  if (!enter && k->key != 27) return 0;  // the field takes the other keys
  return Guarded("the custom target field", 1, [widget, enter] {
    AssignWindow& w = AssignWindowState();
    if (w.customRow < 0 || widget != w.customField) return 0;
    if (!enter) {
      CloseCustomEditor();
      return 1;
    }
    const AssignRow& row = w.rows[w.customRow];
    const std::string value = Descriptor(widget);
    char why[kCustomErrorSize];
    if (!checkCustomValue(value.c_str(), static_cast<CustomControl>(row.control), why)) {
      XPSetWidgetDescriptor(w.customWhy, why);
      XPShowWidget(w.customWhy);
      return 1;
    }
    CloseCustomEditor();
    // The row shows the value it holds now.
    if (StoreAndReload(row.key, value.c_str())) FillAssignPage(w.pageModel, w.pageUnit);
    return 1;
  });
}

// Compares with the rest of the list text, not with a cut-out item. In "No
// Selection;AP_MASTER;AP_DISENGAGE;" the value "ap_dis" fails at offsets 0 and 13 and matches at
// 23, so the result is 2. After the last ";" start equals the size and the loop ends.
int MatchingItem(const std::string& list, const char* value) {
  const size_t length = strlen(value);
  if (length == 0) return 0;
  size_t start = 0;
  for (int item = 0; start < list.size(); ++item) {
    if (strncasecmp(list.c_str() + start, value, length) == 0) return item;
    const size_t end = list.find(';', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}

bool ListItem(const std::string& list, intptr_t index, std::string* item) {
  const std::optional<std::string> text = ChoiceText(list, static_cast<int>(index));
  // The second test refuses an index too big for int: with a 64-bit intptr_t, 4294967297 would be
  // cut to 1 and name a wrong item. *item is left alone on false.
  if (!text || index != static_cast<int>(index)) return false;
  *item = *text;
  return true;
}

int PercentOf(const char* stored) {
  const double value = ParseLeadingDouble(stored);
  if (!std::isfinite(value)) return 0;
  // The stored text has two decimals; 0.29 * 100 is 28.999... in binary and must stay 29.
  const double scaled = value * 100.0;
  // The nudge points away from zero, so -0.29 gives -29 just as 0.29 gives 29, and it is too small
  // to lift 99.9 to 100.
  return SaturateToInt(scaled + (scaled >= 0 ? 1e-6 : -1e-6));
}

}  // namespace xpov
