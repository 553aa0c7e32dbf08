// The assignment pages: every model's rows, captions, keys, lists and what each row
// shows for stored, missing and hand-edited values; picks and slider moves with the
// file they leave and the unit configured again at once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/file.h"
#include "base/scoped_locale.h"
#include "bindings/catalogue.h"
#include "controllers/autopilot_panel.h"
#include "controllers/gear_throttle.h"
#include "controllers/panels.h"
#include "controllers/unit_config.h"
#include "ui/window_fixture.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

using testing::WindowTest;
using K = ChoiceList;

// Read-only as the user makes it: no write bits (on Windows, the read-only attribute);
// else writable by its owner.
void SetReadOnly(const std::string& path, bool readOnly) {
  namespace fs = std::filesystem;
  // All three write bits go when the file is made read-only, since any one left could still let a
  // write through; making it writable gives back the owner's bit alone.
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // The add and remove options change the named bits and leave the rest. Without one of them the
  // call would replace the whole permission set, and the file could no longer be read.
  fs::permissions(path, readOnly ? write : fs::perms::owner_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// Helpers over the window state that Open fills. Row and Slider return references into that state,
// so a reference taken once shows later changes to the same row.
class Pages : public WindowTest {
 protected:
  // One unit of the model, its section as given, the window open on its page.
  void Show(int model, const std::string& settings = "") {
    // With no settings given, no file is written at all, which lets tests check afterwards that
    // looking at a page did not create one. The file must be in place before Open, since the page
    // is filled from it.
    if (!settings.empty()) WriteSettings(settings);
    Units({{model, 1}});
    Open();
    // A failed ASSERT here returns from Show and not from the calling test, which goes on with the
    // wrong page.
    ASSERT_EQ(W().pageModel, model);
  }
  static const AssignRow& Row(int r) { return W().rows[r]; }
  static const SliderRow& Slider(int j) { return W().sliders[j]; }
  // Index of the row whose caption reads caption, or -1.
  static int RowOf(const std::string& caption) {
    // Hidden rows are skipped, so a caption left over in an unused row cannot be found. Captions
    // are compared exactly, "ALT HOLD Button" with its capital B included.
    for (int r = 0; r < kAssignRows; ++r)
      if (Shown(W().rows[r].caption) && Text(W().rows[r].caption) == caption) return r;
    return -1;
  }
  template <class C>
  static C& Controller(int model) {
    // The cast is unchecked: C must be the controller class that belongs to model. Index 0 is the
    // first unit, the one whose section ends in _1.
    return *static_cast<C*>(FindController(model, 0));
  }
};

// What one row must look like. The key is the full name in the settings file, such as FunctionA,
// not just its last letter.
struct RowWant {
  std::string caption;
  std::string key;
  K list;
  std::string shown;  // current item with an empty section
};
// What one slider must look like. The labels are text as drawn, "0%" or "1", while position is the
// scroll bar's own integer.
struct SliderWant {
  const char* caption;
  const char* key;
  std::vector<std::string> labels;  // minimum, value, maximum
  int position;
};
// A page as expected from top to bottom: entry i of rows is row i in the window, and every row or
// slider past the end of its vector must be hidden.
struct PageWant {
  int model;
  std::vector<RowWant> rows;  // rows 0, 1, ... in order
  std::vector<SliderWant> sliders;
};

// "Button 1" with "Function1", "Button 2" with "Function2", ...
std::vector<RowWant> Numbered(const std::string& caption, K list, const std::string& keys,
                              const std::string& names = "12345678") {
  std::vector<RowWant> rows;
  // Pairs keys and names by position, so names must be at least as long as keys. Keys "ABCD" with
  // names "ABCD" give "Knob A" with FunctionA through "Knob D" with FunctionD; keys that are
  // letters need their names passed, or the captions would be numbered.
  for (size_t i = 0; i < keys.size(); ++i)
    rows.push_back({caption + " " + names[i], std::string("Function") + keys[i], list, "No Selection"});
  return rows;
}

TEST_F(Pages, EveryModelsPageWithAnEmptySection) {
  std::vector<RowWant> kb12 = Numbered("Button", K::Button, "12345678");
  // The knobs follow the eight buttons, so they are expected in rows 8 to 11.
  for (const RowWant& knob : Numbered("Knob", K::PanelEncoder, "ABCD", "ABCD")) kb12.push_back(knob);
  std::vector<RowWant> r8 = Numbered("Mode", K::RadioEncoder, "12345678");
  // The R8's first mode has a caption of its own; its key is still Function1.
  r8[0].caption = "Mode 1 (Initial)";
  const std::vector<RowWant> tl6 = Numbered("Lever", K::Lever, "ABCDEF", "ABCDEF");
  const PageWant pages[] = {
      {OVDEV_MODEL_R1, {{"Main Function", "Function", K::RadioEncoder, "No Selection"}}, {}},
      {OVDEV_MODEL_R8, r8, {}},
      {OVDEV_MODEL_B8, Numbered("Button", K::Button, "12345678"), {}},
      {OVDEV_MODEL_S8, Numbered("Switch", K::Switch, "12345678"), {}},
      {OVDEV_MODEL_KB12, kb12, {}},
      {OVDEV_MODEL_RDU,
       {{"Main Function", "FunctionM", K::DualRadioEncoder, "No Selection"},
        {"Left Function", "FunctionL", K::Button, "No Selection"},
        {"Right Function", "FunctionR", K::Button, "No Selection"}},
       {}},
      // The load defaults are what the unit runs, so the page shows them.
      {OVDEV_MODEL_APC,
       {{"NAV HOLD button", "Function1", K::Button, "AP_LNAV"},
        {"CRS display/knob", "FunctionA", K::PanelEncoder, "AP_NAV_COURSE_ADJ"},
        {"HDG HOLD button", "Function2", K::Button, "AP_HDG_HOLD"},
        {"HDG display/knob", "FunctionB", K::PanelEncoder, "AP_HEADING_ADJ"},
        {"IAS HOLD button", "Function3", K::Button, "AP_AUTOTHROTTLE"},
        {"IAS display/knob", "FunctionC", K::PanelEncoder, "AP_SPEED_ADJ"},
        {"SEL button", "Function4", K::Button, "AP_IAS_MACH_SEL"},
        {"V/S display/knob", "FunctionD", K::PanelEncoder, "AP_VERT_SPEED_ADJ"},
        {"ALT HOLD Button", "Function5", K::Button, "AP_ALT_HOLD"},
        {"ALT display/knob", "FunctionE", K::PanelEncoder, "AP_ALTITUDE_ADJ"},
        {"APPR button", "Function6", K::Button, "AP_APPR_HOLD"},
        {"B/C button", "Function7", K::Button, "AP_BC_HOLD"},
        {"A/P CMD button", "Function8", K::Button, "AP_MASTER"},
        {"DISENGAGE bar", "Function9", K::Button, "AP_DISENGAGE"}},
       {}},
      {OVDEV_MODEL_GTW,
       {{"Wheel", "FunctionW", K::Wheel, "ELEV_TRIM"},
        {"Lever", "FunctionL", K::GearLever, "LANDING_GEAR"},
        {"Up/Down Switch", "FunctionS", K::FlapSwitch, "FLAPS_UP_DOWN"}},
       {{"Wheel Gain", "WHEEL_GAIN", {"1", "1", "10"}, 1}}},
      {OVDEV_MODEL_TL6,
       tl6,
       {{"Thrust Rev Point", "THROTTLE_REVERSE", {"0%", "0%", "100%"}, 0},
        {"Prop Beta Point", "THROTTLE_BETA", {"0%", "0%", "100%"}, 0},
        {"Thrust Rev Max", "REVERSER_POWER", {"0%", "100%", "100%"}, 100}}},
  };
  for (const PageWant& p : pages) {
    SCOPED_TRACE(FindControllerModel(p.model)->name);
    Show(p.model);
    for (int r = 0; r < kAssignRows; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      const AssignRow& row = Row(r);
      // Rows the model does not use must be hidden and have an empty key, so nothing of the page
      // shown before stays behind in them.
      if (r >= static_cast<int>(p.rows.size())) {
        EXPECT_FALSE(Shown(row.caption));
        EXPECT_FALSE(Shown(row.popup));
        EXPECT_EQ(row.key, "");
        continue;
      }
      const RowWant& want = p.rows[static_cast<size_t>(r)];
      EXPECT_TRUE(Shown(row.caption));
      EXPECT_TRUE(Shown(row.popup));
      EXPECT_EQ(Text(row.caption), want.caption);
      EXPECT_EQ(row.key, want.key);
      // The popup holds the choice list followed by the entry for a custom target. That entry is
      // added by the page and is not part of ChoiceListText.
      EXPECT_EQ(Text(row.popup), ChoiceListText(want.list) + kCustomItem + ";");
      EXPECT_EQ(Current(row.popup), want.shown);
    }
    for (int j = 0; j < kSliderRows; ++j) {
      SCOPED_TRACE("slider " + std::to_string(j));
      const SliderRow& s = Slider(j);
      if (j >= static_cast<int>(p.sliders.size())) {
        EXPECT_FALSE(Shown(s.caption));
        EXPECT_FALSE(Shown(s.slider));
        EXPECT_EQ(s.key, "");
        continue;
      }
      const SliderWant& want = p.sliders[static_cast<size_t>(j)];
      EXPECT_EQ(Text(s.caption), want.caption);
      EXPECT_EQ(s.key, want.key);
      // Of these pages, TL6 alone has percent sliders; the GTW wheel gain is a plain number from 1
      // to 10.
      EXPECT_EQ(s.percent, p.model == OVDEV_MODEL_TL6);
      EXPECT_EQ(std::vector<std::string>({Text(s.minLabel), Text(s.valueLabel), Text(s.maxLabel)}), want.labels);
      for (XPWidgetID part : {s.caption, s.minLabel, s.valueLabel, s.maxLabel, s.slider}) EXPECT_TRUE(Shown(part));
      EXPECT_EQ(Property(s.slider, xpProperty_ScrollBarSliderPosition), want.position);
    }
    // Looking at a page writes nothing.
    EXPECT_FALSE(SettingsExist());
    // Closed before the next model, so each page is filled by a fresh Open.
    CloseAssignWindow();
  }
}

// A page and the unit configuration read one table: the same keys, the same defaults.
TEST_F(Pages, EveryPageCoversItsModelsKeys) {
  const ControllerModel* rows = ControllerModels();
  for (int m = 0; m < ControllerModelCount(); ++m) {
    const ControllerModel& model = rows[m];
    SCOPED_TRACE(model.name);
    const Page* page = FindPage(model.code);
    // A page exists exactly for the models that can create a controller, so adding a model with a
    // controller and no page fails here.
    ASSERT_EQ(page != nullptr, model.create != nullptr);
    if (page == nullptr) continue;
    // Multisets, because a key used twice on a page must show up as a difference; plain sets would
    // fold the two into one.
    std::multiset<char> pageKeys, tableKeys;
    std::set<int> places;
    for (int i = 0; i < page->rowCount; ++i) {
      pageKeys.insert(page->rows[i].key);
      // The insert fails when two entries of a page claim the same window row, where one would
      // cover the other.
      EXPECT_TRUE(places.insert(page->rows[i].row).second);
    }
    for (int i = 0; i < model.keyCount; ++i) tableKeys.insert(model.keys[i].key);
    EXPECT_EQ(pageKeys, tableKeys);
    std::multiset<std::string> sliderKeys, numberKeys;
    for (int j = 0; j < page->sliderCount; ++j) sliderKeys.insert(page->sliders[j].key);
    for (int j = 0; j < model.numberCount; ++j) numberKeys.insert(model.numbers[j].name);
    EXPECT_EQ(sliderKeys, numberKeys);
    // Slider rows lie over rows 8 to 13: a page has one or the other there.
    if (page->sliderCount > 0) {
      for (int i = 0; i < page->rowCount; ++i) EXPECT_LT(page->rows[i].row, 8);
    }
  }
  // A model without a controller and a code that is no model both get a null page, so callers have
  // to check before using it.
  EXPECT_EQ(FindPage(OVDEV_MODEL_TRX), nullptr);
  EXPECT_EQ(FindPage(0), nullptr);
  EXPECT_EQ(FindPage(OVDEV_MODEL_U100), nullptr);
}

// The popup's current item comes from the stored text by a prefix match without regard to case.
// Text that matches nothing shows item 0, which covers NADA, an unknown name and an empty value.
// The empty value on the APC's Function2 shows "No Selection" and not the load default
// AP_HDG_HOLD: a key that is present but empty is not a missing key.
TEST_F(Pages, StoredValuesSelectTheirItems) {
  struct Case {
    const char* name;
    int model;
    std::string section;
    const char* caption;
    const char* shown;
  };
  const Case cases[] = {
      {"as stored", OVDEV_MODEL_B8, "[OVB8_1]\nFunction3=LANDING_LTS\n", "Button 3", "LANDING_LTS"},
      {"letter case aside", OVDEV_MODEL_APC, "[OVAPC_1]\nFunction8=ap_master\n", "A/P CMD button", "AP_MASTER"},
      {"the first item it begins", OVDEV_MODEL_APC, "[OVAPC_1]\nFunctionC=AP_SPEED\n", "IAS display/knob",
       "AP_SPEED_ADJ"},
      {"no such item", OVDEV_MODEL_B8, "[OVB8_1]\nFunction1=NOT_A_FUNCTION\n", "Button 1", "No Selection"},
      {"no function stored", OVDEV_MODEL_APC, "[OVAPC_1]\nFunction1=NADA\n", "NAV HOLD button", "No Selection"},
      {"empty value", OVDEV_MODEL_APC, "[OVAPC_1]\nFunction2=\n", "HDG HOLD button", "No Selection"},
      {"the wheel's other trims", OVDEV_MODEL_GTW, "[OVGTW_1]\nFunctionW=RUDDER_TRIM\n", "Wheel", "RUDDER_TRIM"},
      {"a wheel without function shows item 0", OVDEV_MODEL_GTW, "[OVGTW_1]\nFunctionW=NADA\n", "Wheel",
       "AILERON_TRIM"},
      {"the radio's main function", OVDEV_MODEL_R1, "[OVR1_1]\nFunction=COM2_STANDBY\n", "Main Function",
       "COM2_STANDBY"},
      {"another unit's section", OVDEV_MODEL_B8, "[OVB8_2]\nFunction1=LANDING_LTS\n", "Button 1", "No Selection"},
      {"a lever", OVDEV_MODEL_TL6, "[OVTL6_1]\nFunctionF=SPEED_BRAKE\n", "Lever F", "SPEED_BRAKE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.model, c.section);
    const int r = RowOf(c.caption);
    ASSERT_GE(r, 0);
    EXPECT_EQ(Current(Row(r).popup), c.shown);
    CloseAssignWindow();
  }
}

// Follows a pick all the way: the file, the popup, the binding in the controller and then a real
// button press. The press comes without any reload by the test, so the pick itself must have
// configured the unit again.
TEST_F(Pages, PickWritesTheKeyAndTheButtonDoesItAtOnce) {
  const std::string unit = xpsim::Plug("OV-B8");
  OpenAndLoad(OVDEV_MODEL_B8, 1);
  Open();
  constexpr const char* kLanding = "sim/cockpit/electrical/landing_lights_on";
  // Starts the light at 0, so the 1 read after the press can come from the button alone.
  Set(kLanding, 0);
  Pick(Row(0).popup, "LANDING_LTS");
  EXPECT_EQ(Settings(), "[OVB8_1]\nFunction1=LANDING_LTS\n");
  EXPECT_EQ(Current(Row(0).popup), "LANDING_LTS");
  EXPECT_EQ(Controller<OVB8Controller>(OVDEV_MODEL_B8).binding(0).functionId(), lookupFunctionId("LANDING_LTS"));

  // Carries the press and the release through separately: wait until the input is consumed, run
  // the queued events, then refresh the controllers. Buttons count from 1 here while bindings
  // count from 0, so press(1) works binding(0).
  auto press = [&](int button) {
    for (bool down : {true, false}) {
      down ? xpsim::Press(unit, button) : xpsim::Release(unit, button);
      ASSERT_TRUE(xpsim::WaitInputConsumed(unit));
      DrainControlEvents();
      RefreshAllControllers();
    }
  };
  press(1);
  EXPECT_EQ(Get(kLanding), 1);

  // Another button, then the first one cleared again: its key goes, the button does nothing.
  Pick(Row(1).popup, "BEACON_LTS");
  // Function1 has no load default on a B8, so clearing it deletes the line and leaves the other
  // button's key in place.
  Pick(Row(0).popup, "No Selection");
  EXPECT_EQ(Settings(), "[OVB8_1]\nFunction2=BEACON_LTS\n");
  EXPECT_EQ(Controller<OVB8Controller>(OVDEV_MODEL_B8).binding(0).functionId(), 0);
  press(1);
  // Still the 1 from the first press; the cleared button must leave the light as it found it.
  EXPECT_EQ(Get(kLanding), 1);
}

// A key whose load default is a function cannot be cleared by removing it: the
// default would come back. It stores NADA instead.
TEST_F(Pages, NoSelectionClearsAKeyWithADefault) {
  Show(OVDEV_MODEL_APC);
  // Loads the unit before the picks, so that the binding holds AP_LNAV from the defaults and its
  // change to 0 afterwards means something.
  LoadUnitConfiguration(OVDEV_MODEL_APC, 0);
  ASSERT_EQ(Controller<OVAPCController>(OVDEV_MODEL_APC).binding(0).functionId(), lookupFunctionId("AP_LNAV"));
  const int nav = RowOf("NAV HOLD button");
  const int crs = RowOf("CRS display/knob");
  Pick(Row(nav).popup, "No Selection");
  Pick(Row(crs).popup, "No Selection");
  // Both defaults are overridden in the file. Had the lines been left out, the next load would
  // read AP_LNAV and AP_NAV_COURSE_ADJ again.
  EXPECT_EQ(Settings(), "[OVAPC_1]\nFunction1=NADA\nFunctionA=NADA\n");
  EXPECT_EQ(Controller<OVAPCController>(OVDEV_MODEL_APC).binding(0).functionId(), 0);
  EXPECT_EQ(Current(Row(nav).popup), "No Selection");
  // Filled again, the page shows what is stored.
  CloseAssignWindow();
  Open();
  EXPECT_EQ(Current(Row(nav).popup), "No Selection");
  EXPECT_EQ(Current(Row(crs).popup), "No Selection");
  // And a function again replaces NADA.
  Pick(Row(nav).popup, "AP_HDG_HOLD");
  EXPECT_EQ(Settings(), "[OVAPC_1]\nFunction1=AP_HDG_HOLD\nFunctionA=NADA\n");
  EXPECT_EQ(Controller<OVAPCController>(OVDEV_MODEL_APC).binding(0).functionId(), lookupFunctionId("AP_HDG_HOLD"));
}

// Works on the second of two units, because a pick that went to the first unit by mistake would
// pass unnoticed with a single one connected.
TEST_F(Pages, EachPickWritesItsOwnKeyInTheSelectedUnitsSection) {
  struct Case {
    int model;
    const char* caption;
    const char* item;
    std::string file;
  };
  const Case cases[] = {
      {OVDEV_MODEL_R1, "Main Function", "NAV1_ACTIVE", "[OVR1_2]\nFunction=NAV1_ACTIVE\n"},
      {OVDEV_MODEL_R8, "Mode 3", "COM1_STANDBY", "[OVR8_2]\nFunction3=COM1_STANDBY\n"},
      {OVDEV_MODEL_RDU, "Main Function", "NAV2_DUAL", "[OVRDU_2]\nFunctionM=NAV2_DUAL\n"},
      {OVDEV_MODEL_RDU, "Right Function", "XPDR_IDENT", "[OVRDU_2]\nFunctionR=XPDR_IDENT\n"},
      {OVDEV_MODEL_S8, "Switch 8", "TAXI_LTS", "[OVS8_2]\nFunction8=TAXI_LTS\n"},
      {OVDEV_MODEL_KB12, "Knob D", "RUDDER_TRIM", "[OVKB12_2]\nFunctionD=RUDDER_TRIM\n"},
      {OVDEV_MODEL_APC, "DISENGAGE bar", "AP_MASTER", "[OVAPC_2]\nFunction9=AP_MASTER\n"},
      {OVDEV_MODEL_GTW, "Wheel", "AILERON_TRIM", "[OVGTW_2]\nFunctionW=AILERON_TRIM\n"},
      {OVDEV_MODEL_GTW, "Lever", "WATER_RUDDER", "[OVGTW_2]\nFunctionL=WATER_RUDDER\n"},
      {OVDEV_MODEL_TL6, "Lever B", "ENG_2_THROTTLE", "[OVTL6_2]\nFunctionB=ENG_2_THROTTLE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FindControllerModel(c.model)->name) + " " + c.caption);
    // Empties the file for each case, so the exact comparison below also shows that no other key
    // or section was written.
    WriteSettings("");
    Units({{c.model, 2}});
    Open();
    // Entries in the unit list count from 0, so entry 1 is unit 2 and the section ends in _2.
    Pick(W().unitList, 1);
    const int r = RowOf(c.caption);
    ASSERT_GE(r, 0);
    Pick(Row(r).popup, c.item);
    EXPECT_EQ(Settings(), c.file);
    EXPECT_EQ(Current(Row(r).popup), c.item);
    CloseAssignWindow();
  }
}

// What the field gets from the keyboard: text typed (the descriptor), then one key.
void TypeInto(XPWidgetID field, const std::string& text, char key) {
  XPSetWidgetDescriptor(field, text.c_str());
  // The same code serves as character and as virtual key, which works for the two keys used here:
  // Return is 13 and Escape 27 in both sets.
  XPKeyState_t k{key, xplm_DownFlag, key};
  // The key message carries a pointer to the key state. A local is enough, because the widget
  // handles the message before the call returns.
  XPSendMessageToWidget(field, xpMsg_KeyPress, xpMode_UpChain, reinterpret_cast<intptr_t>(&k), 0);
}

TEST_F(Pages, CustomEntryIsCheckedThenWrittenAndWorks) {
  const std::string unit = xpsim::Plug("OV-B8");
  xpsim::AddCommand("acme/c172/starter");
  // The last argument makes the dataref read-only: it is refused as a target below, yet accepted
  // as the source of the lamp.
  xpsim::AddSimDataref("acme/c172/lamp", xplmType_Float, 1, false);
  OpenAndLoad(OVDEV_MODEL_B8, 1);
  Open();
  // A reference to the live window state, so customRow and the widgets read through it are current
  // after every message.
  const AssignWindow& w = W();
  Pick(Row(2).popup, kCustomItem);
  // customRow is the row being edited, or -1 when the editor is closed. While it is open, the
  // field takes the place of that row's popup.
  ASSERT_EQ(w.customRow, 2);
  EXPECT_TRUE(Shown(w.customField));
  EXPECT_FALSE(Shown(Row(2).popup));
  EXPECT_TRUE(Shown(w.customHint));
  EXPECT_EQ(Text(w.customField), "");

  // Refused, each with its reason under the field, and nothing written.
  const std::pair<std::string, std::string> refused[] = {
      {"cmd:acme/c172/nothing", "acme/c172/nothing is no command (yet)"},
      {"dref:acme/c172/lamp", "acme/c172/lamp is read-only"},
      {"cmd:acme/c172/starter down=acme/c172/starter", "down= is for knobs"},
      {"AP_MASTER", "not a custom target (cmd:... or dref:...)"},
  };
  for (const auto& [value, why] : refused) {
    SCOPED_TRACE(value);
    TypeInto(w.customField, value, '\r');
    // A refusal keeps the editor open on the same row, which is why the loop can type the next
    // value without picking the custom entry again.
    EXPECT_EQ(w.customRow, 2);
    EXPECT_TRUE(Shown(w.customWhy));
    EXPECT_EQ(Text(w.customWhy), why);
    EXPECT_FALSE(SettingsExist());
  }
  // Escape leaves it as it was.
  TypeInto(w.customField, "cmd:acme/c172/starter", 27);
  EXPECT_EQ(w.customRow, -1);
  EXPECT_TRUE(Shown(Row(2).popup));
  EXPECT_FALSE(SettingsExist());

  // Accepted: written, the unit loaded again, the button holds the command, and the row
  // shows the value (cut to its width) as its current item.
  const std::string value = "cmd:acme/c172/starter led=acme/c172/lamp lit>=0.5";
  Pick(Row(2).popup, kCustomItem);
  TypeInto(w.customField, value, '\r');
  EXPECT_EQ(w.customRow, -1);
  EXPECT_FALSE(Shown(w.customWhy));
  EXPECT_EQ(Settings(), "[OVB8_1]\nFunction3=" + value + "\n");
  // The row shows the first 26 characters, here "cmd:acme/c172/starter led=". The file holds the
  // whole value, as the check before this one shows.
  EXPECT_EQ(Current(Row(2).popup), value.substr(0, 26));
  xpsim::Press(unit, 3);
  ASSERT_TRUE(xpsim::WaitInputConsumed(unit));
  DrainControlEvents();
  // The command is held from press to release and not fired once, so it is checked between the
  // two.
  EXPECT_TRUE(xpsim::IsButtonHeld(xpsim::ButtonIdByName("acme/c172/starter")));
  xpsim::Release(unit, 3);
  ASSERT_TRUE(xpsim::WaitInputConsumed(unit));
  DrainControlEvents();
  EXPECT_FALSE(xpsim::IsButtonHeld(xpsim::ButtonIdByName("acme/c172/starter")));

  // Its own item opens the editor with the whole value; a catalogue pick replaces it.
  Pick(Row(2).popup, value.substr(0, 26));
  // The editor must start from the full value; filled from the cut text, a plain Return would lose
  // everything after "led=".
  EXPECT_EQ(Text(w.customField), value);
  Pick(Row(2).popup, "BEACON_LTS");
  // A pick from the list while the editor is open closes it, and what was in the field is dropped.
  EXPECT_EQ(w.customRow, -1);
  EXPECT_EQ(Settings(), "[OVB8_1]\nFunction3=BEACON_LTS\n");
}

// Each kind of control checks for its own kind of target.
TEST_F(Pages, CustomEntriesAreCheckedForTheirControl) {
  xpsim::AddCommand("acme/up");
  xpsim::AddCommand("acme/down");
  xpsim::AddSimDataref("acme/hdg", xplmType_Float, 1, true);
  struct Case {
    int model;
    const char* caption;
    const char* value;
    const char* why;  // "" when written
  };
  const Case cases[] = {
      {OVDEV_MODEL_KB12, "Knob A", "cmd:acme/up down=acme/down", ""},
      {OVDEV_MODEL_KB12, "Knob B", "dref:acme/hdg format=integer", "format, scale and decimals are for displays"},
      {OVDEV_MODEL_APC, "HDG display/knob", "dref:acme/hdg format=three_digits step=1", ""},
      {OVDEV_MODEL_APC, "DISENGAGE bar", "cmd:acme/up off=acme/down", ""},
      {OVDEV_MODEL_APC, "NAV HOLD button", "cmd:acme/up off=acme/down", "off= is for switches"},
      {OVDEV_MODEL_TL6, "Lever A", "dref:acme/hdg min=-1 max=1", ""},
      {OVDEV_MODEL_TL6, "Lever B", "cmd:acme/up", "a lever writes a dref:, not a command"},
      {OVDEV_MODEL_GTW, "Wheel", "dref:acme/hdg step=0.1", ""},
      {OVDEV_MODEL_R1, "Main Function", "dref:acme/hdg scale=1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + ": " + c.value);
    // Removes what the case before wrote, so a value found in the file below was put there by this
    // case.
    std::remove(SettingsFilePath("XPOV.ini").c_str());
    Show(c.model);
    const int r = RowOf(c.caption);
    ASSERT_GE(r, 0);
    Pick(Row(r).popup, kCustomItem);
    TypeInto(W().customField, c.value, '\r');
    EXPECT_EQ(Shown(W().customWhy) ? Text(W().customWhy) : "", c.why);
    // Ties the two outcomes together: the value is in the file exactly when no reason is given.
    EXPECT_EQ(Settings().find(c.value) != std::string::npos, c.why[0] == '\0');
    CloseAssignWindow();
  }
}

TEST_F(Pages, PicksThatNameNoItemStoreNothing) {
  Show(OVDEV_MODEL_R1, "[OVR1_1]\nFunction=COM1_ACTIVE\n");
  const std::string before = Settings();
  // Outside the list, and a row the page does not use.
  EXPECT_EQ(Pick(Row(0).popup, -1), 1);
  EXPECT_EQ(Pick(Row(0).popup, 999), 1);
  EXPECT_EQ(Pick(Row(5).popup, 1), 1);
  EXPECT_EQ(Settings(), before);
  // Another message to a popup is not a pick.
  EXPECT_EQ(XPSendMessageToWidget(Row(0).popup, xpMsg_UserStart, xpMode_Direct, 0, 3), 0);
  EXPECT_EQ(Settings(), before);
}

// The encoder rows of a page take its model's encoder list; models without knobs have
// none, codes without a controller no page.
TEST_F(Pages, EncoderRowsTakeTheirModelsEncoderList) {
  const K kEncoderLists[] = {K::RadioEncoder, K::DualRadioEncoder, K::PanelEncoder};
  const struct {
    int model;
    // An empty set is for pages without knobs. The GTW wheel is among them, since its trims come
    // from a list of its own.
    std::set<K> lists;  // the encoder lists its rows offer
    bool page;
  } cases[] = {
      {OVDEV_MODEL_R1, {K::RadioEncoder}, true},      {OVDEV_MODEL_R8, {K::RadioEncoder}, true},
      {OVDEV_MODEL_RDU, {K::DualRadioEncoder}, true}, {OVDEV_MODEL_APC, {K::PanelEncoder}, true},
      {OVDEV_MODEL_KB12, {K::PanelEncoder}, true},    {OVDEV_MODEL_B8, {}, true},
      {OVDEV_MODEL_S8, {}, true},                     {OVDEV_MODEL_GTW, {}, true},
      {OVDEV_MODEL_TL6, {}, true},                    {OVDEV_MODEL_TRX, {}, false},
      {0, {}, false},                                 {99, {}, false},
  };
  for (const auto& c : cases) {
    const Page* page = FindPage(c.model);
    ASSERT_EQ(page != nullptr, c.page) << c.model;
    std::set<K> lists;
    // The null check keeps the loop off codes without a page, which then compare an empty set with
    // an empty set.
    for (int i = 0; page != nullptr && i < page->rowCount; ++i) {
      for (K encoder : kEncoderLists)
        if (page->rows[i].list == encoder) lists.insert(encoder);
    }
    EXPECT_EQ(lists, c.lists) << c.model;
  }
  EXPECT_EQ(ChoiceListText(K::None), "No Selection;");
}

// A button list with nine OV-R1 units runs past 4095 characters; the page offers it whole,
// then its own entry for a custom target.
TEST_F(Pages, AButtonPageOffersItsWholeList) {
  Units({{OVDEV_MODEL_B8, 1}, {OVDEV_MODEL_R1, 9}});
  Open();
  // Chooses the B8 by name, as ten units are connected and the page shown at first need not be its
  // own.
  Pick(W().unitList, "OV-B8 Unit 1");
  ASSERT_EQ(W().pageModel, OVDEV_MODEL_B8);
  const std::string list = Text(Row(0).popup);
  const std::string choices = ChoiceListText(K::Button);
  // 1369 characters of plain button names and 9 * 311 for the nine radios.
  EXPECT_EQ(choices.size(), 4168u);
  EXPECT_EQ(list, choices + kCustomItem + ";");
  EXPECT_TRUE(choices.ends_with(";OVR1_9_FUNC_XPDR;"));
}

// Lists and descriptors longer than 4095 characters are read whole.
TEST_F(Pages, LongListsArePickedWhole) {
  Show(OVDEV_MODEL_B8);
  // The loop stops at 13 + 499 * 10 = 5003 characters, so the AP_MASTER items fill 1 to 499 and
  // the last name is item 500, well beyond the 4095 mark.
  std::string list = "No Selection;";
  while (list.size() < 5000) list += "AP_MASTER;";
  const std::string last = "OVR1_9_FUNC_XPDR";
  list += last + ";";
  XPSetWidgetDescriptor(Row(0).popup, list.c_str());
  std::string item;
  // Counts up until the next item does not exist. The ";" at the end adds no empty item, so index
  // stops on the last name.
  intptr_t index = 0;
  while (ListItem(list, index + 1, &item)) ++index;
  EXPECT_EQ(MatchingItem(list, last.c_str()), index);
  Pick(Row(0).popup, index);
  // No R1 is connected, so this name is not in the list the page built; the pick takes its text
  // from the popup's own descriptor.
  EXPECT_EQ(Settings(), "[OVB8_1]\nFunction1=" + last + "\n");
}

// The R8 has keys Function1 to Function8, and a bare Function belongs to none of its rows. Opening
// the page takes that one line out and leaves the others as they are.
TEST_F(Pages, R8PageRemovesAStrayFunctionKeyEachTime) {
  WriteSettings("[OVR8_1]\nFunction=COM1_ACTIVE\nFunction1=NAV1_ACTIVE\n");
  Show(OVDEV_MODEL_R8);
  EXPECT_EQ(Settings(), "[OVR8_1]\nFunction1=NAV1_ACTIVE\n");
  EXPECT_EQ(Current(Row(0).popup), "NAV1_ACTIVE");
  CloseAssignWindow();
  // Remove-only: without a file, none is made.
  std::remove(SettingsFilePath("XPOV.ini").c_str());
  Show(OVDEV_MODEL_R8);
  EXPECT_FALSE(SettingsExist());
}

// Looking at a page changes nothing: the file keeps its inode and time, and a read-only
// one gives no "not saved" line.
TEST_F(Pages, R8PageLeavesAFileWithoutTheStrayKeyUntouched) {
  WriteSettings("[OVR8_1]\nFunction1=NAV1_ACTIVE\n");
  const std::string path = SettingsFilePath("XPOV.ini");
  xpov::os::FileStamp before, after;
  // Stamped before the file is made read-only; changing the permissions does not touch the inode
  // or the modification time, so the two stamps can still be compared.
  ASSERT_TRUE(xpov::os::StatFile(path, &before, nullptr));
  SetReadOnly(path, true);
  Show(OVDEV_MODEL_R8);
  ASSERT_TRUE(xpov::os::StatFile(path, &after, nullptr));
  // The inode is compared as well as the time, because a file written anew and renamed over the
  // old one would have another inode even with the same contents.
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.modifiedNs, before.modifiedNs);
  // The file is read-only, so an attempt to write it would leave its mark here and in the window's
  // notice even if the contents stayed the same.
  EXPECT_EQ(xpsim::LogText().find("not saved"), std::string::npos) << xpsim::LogText();
  EXPECT_FALSE(Shown(W().notice));
}

// A pick that cannot be saved leaves the unit as it was; the page shows that again and
// says so in the window. The next pick that is saved takes the line away.
TEST_F(Pages, AFailedWriteShowsWhatIsInEffectAndSaysSo) {
  // The two cases cover both kinds of write: storing a function, and clearing a key with a load
  // default, which has to write NADA and so can fail as well. The second goes back to AP_LNAV, the
  // default still in effect, and not to "No Selection".
  struct Case {
    const char* name;
    int model;
    const char* settings;
    const char* caption;
    const char* pick;
    const char* shownAfter;
    const char* notice;
  };
  const Case cases[] = {
      {"read-only file", OVDEV_MODEL_B8, "[OVB8_1]\nFunction1=TAXI_LTS\n", "Button 1", "LANDING_LTS",
       "TAXI_LTS", "Setting not saved: the file is read-only."},
      {"a key with a load default", OVDEV_MODEL_APC, "[OVAPC_1]\n", "NAV HOLD button", "No Selection",
       "AP_LNAV", "Setting not saved: the file is read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.model, c.settings);
    // Puts the stored settings into the controller first, so there is a function in effect that
    // the failed pick must leave alone.
    LoadUnitConfiguration(c.model, 0);
    const int row = RowOf(c.caption);
    ASSERT_GE(row, 0);
    // Button 1 and NAV HOLD are the first binding of their units.
    auto function = [&] {
      return c.model == OVDEV_MODEL_B8 ? Controller<OVB8Controller>(OVDEV_MODEL_B8).binding(0).functionId()
                                 : Controller<OVAPCController>(OVDEV_MODEL_APC).binding(0).functionId();
    };
    const int before = function();
    ASSERT_EQ(before, lookupFunctionId(c.shownAfter));
    SetReadOnly(SettingsFilePath("XPOV.ini"), true);
    Pick(Row(row).popup, c.pick);
    EXPECT_EQ(Settings(), c.settings);
    EXPECT_EQ(Current(Row(row).popup), c.shownAfter);
    EXPECT_TRUE(Shown(W().notice));
    EXPECT_EQ(Text(W().notice), c.notice);
    EXPECT_EQ(function(), before);

    // Writable again for the second half and for the next case, whose Show has to write its own
    // settings.
    SetReadOnly(SettingsFilePath("XPOV.ini"), false);
    Pick(Row(row).popup, c.pick);
    EXPECT_EQ(Current(Row(row).popup), c.pick);
    // A successful write must hide the notice, or the window would go on reporting a failure that
    // has been overcome.
    EXPECT_FALSE(Shown(W().notice));
    CloseAssignWindow();
  }
}

// The two kinds treat bad values differently. A gain outside 1 to 10 is moved to the nearer end,
// so 15 shows 10 and 0 shows 1. A percent outside 0 to 100 hides the slider and its labels,
// because there is no position for a point turned off with -1.0. Text that is no number reads as
// 0, which gives gain 1 or 0%.
TEST_F(Pages, SlidersShowTheStoredValue) {
  struct Case {
    const char* name;
    int model;
    std::string section;
    int slider;
    int position;  // -1: only the caption shows
    const char* label;
  };
  const Case cases[] = {
      {"gain as stored", OVDEV_MODEL_GTW, "WHEEL_GAIN=7", 0, 7, "7"},
      {"gain above 10", OVDEV_MODEL_GTW, "WHEEL_GAIN=15", 0, 10, "10"},
      {"gain 0", OVDEV_MODEL_GTW, "WHEEL_GAIN=0", 0, 1, "1"},
      {"gain not a number", OVDEV_MODEL_GTW, "WHEEL_GAIN=abc", 0, 1, "1"},
      {"point as stored", OVDEV_MODEL_TL6, "THROTTLE_REVERSE=0.37", 0, 37, "37%"},
      {"two decimals that binary cannot hold", OVDEV_MODEL_TL6, "THROTTLE_REVERSE=0.29", 0, 29, "29%"},
      {"the fraction is cut", OVDEV_MODEL_TL6, "THROTTLE_BETA=0.999", 1, 99, "99%"},
      {"the back stop", OVDEV_MODEL_TL6, "THROTTLE_BETA=0.00", 1, 0, "0%"},
      {"the forward stop", OVDEV_MODEL_TL6, "REVERSER_POWER=1.00", 2, 100, "100%"},
      {"a point turned off", OVDEV_MODEL_TL6, "THROTTLE_REVERSE=-1.0", 0, -1, ""},
      {"beyond the forward stop", OVDEV_MODEL_TL6, "REVERSER_POWER=1.5", 2, -1, ""},
      {"not a number", OVDEV_MODEL_TL6, "THROTTLE_BETA=abc", 1, 0, "0%"},
      {"reverser power missing: its load default", OVDEV_MODEL_TL6, "THROTTLE_BETA=0.5", 2, 100, "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* token = c.model == OVDEV_MODEL_GTW ? "OVGTW" : "OVTL6";
    Show(c.model, std::string("[") + token + "_1]\n" + c.section + "\n");
    const SliderRow& s = Slider(c.slider);
    EXPECT_TRUE(Shown(s.caption));
    // The row keeps its key even when the slider is hidden; it still belongs to the page, unlike
    // an unused row.
    EXPECT_FALSE(s.key.empty());
    const bool shown = c.position >= 0;
    for (XPWidgetID part : {s.minLabel, s.valueLabel, s.maxLabel, s.slider}) EXPECT_EQ(Shown(part), shown);
    if (shown) {
      EXPECT_EQ(Property(s.slider, xpProperty_ScrollBarSliderPosition), c.position);
      EXPECT_EQ(Text(s.valueLabel), c.label);
    }
    CloseAssignWindow();
  }
}

// Checks the file, the label and the controller after a move. The gain is written as a whole
// number, the percents as a fraction with two decimals: position 5 becomes 0.05 and 100 becomes
// 1.00.
TEST_F(Pages, SliderMovesAreStoredWithTheirFormatsAndApplied) {
  Show(OVDEV_MODEL_GTW);
  const SliderRow& gain = Slider(0);
  Slide(gain.slider, 4);
  EXPECT_EQ(Settings(), "[OVGTW_1]\nWHEEL_GAIN=4\n");
  EXPECT_EQ(Text(gain.valueLabel), "4");
  EXPECT_EQ(Controller<OVGTWController>(OVDEV_MODEL_GTW).wheelGain(), 4);
  Slide(gain.slider, 10);
  EXPECT_EQ(Settings(), "[OVGTW_1]\nWHEEL_GAIN=10\n");
  EXPECT_EQ(Controller<OVGTWController>(OVDEV_MODEL_GTW).wheelGain(), 10);
  CloseAssignWindow();

  // Clears the wheel's section, so the searches below run over what the TL6 page wrote.
  WriteSettings("");
  Show(OVDEV_MODEL_TL6);
  struct Move {
    int slider;
    int position;
    const char* line;
    const char* label;
  };
  const Move moves[] = {{0, 37, "THROTTLE_REVERSE=0.37", "37%"},
                        {1, 5, "THROTTLE_BETA=0.05", "5%"},
                        {2, 100, "REVERSER_POWER=1.00", "100%"},
                        {0, 0, "THROTTLE_REVERSE=0.00", "0%"}};
  for (const Move& m : moves) {
    Slide(Slider(m.slider).slider, m.position);
    // The newline is part of the search, so a value with further digits behind it would not pass
    // as the expected one.
    EXPECT_NE(Settings().find(std::string(m.line) + "\n"), std::string::npos) << Settings();
    EXPECT_EQ(Text(Slider(m.slider).valueLabel), m.label);
  }
  const OVTL6Controller& quadrant = Controller<OVTL6Controller>(OVDEV_MODEL_TL6);
  // The last move put slider 0 back to 0, so 0.0 is expected and not the 0.37 stored first; the
  // other two keep their single move.
  EXPECT_FLOAT_EQ(quadrant.throttleReverse(), 0.0f);
  EXPECT_FLOAT_EQ(quadrant.throttleBeta(), 0.05f);
  EXPECT_FLOAT_EQ(quadrant.reverserPower(), 1.0f);
}

// Every percent the slider can show is read back as the same percent.
TEST_F(Pages, PercentSliderRoundTrip) {
  Show(OVDEV_MODEL_TL6);
  std::vector<int> moved;
  for (int p = 0; p <= 100; ++p) {
    Slide(Slider(0).slider, p);
    // Closing and opening again forces the position to be read from the file. In an open window it
    // would be the one just set, whatever was stored.
    CloseAssignWindow();
    Open();
    const int shown = static_cast<int>(Property(Slider(0).slider, xpProperty_ScrollBarSliderPosition));
    // Collects the failures instead of stopping at the first: simply cutting 0.29 * 100, which is
    // just under 29 in binary, would show 28, and several percents behave that way.
    if (shown != p) moved.push_back(p);
  }
  // The message is evaluated when the check fails, and moved then has at least one element for
  // moved[0] to read.
  EXPECT_TRUE(moved.empty()) << moved.size() << " percentages moved by themselves, the first " << moved[0];
}

// A drag through the host's slider: every step on the way is written, the last stays.
TEST_F(Pages, DraggingTheSliderWritesEveryStep) {
  Show(OVDEV_MODEL_GTW);
  xpsim::RunFrames(1);
  const SliderRow& gain = Slider(0);
  int l = 0, t = 0, r = 0, b = 0;
  XPGetWidgetGeometry(gain.slider, &l, &t, &r, &b);
  // The x coordinate of gain v on a bar whose range 1 to 10 spans nine steps, rounded to the
  // nearest pixel: adding 9 before dividing by 18 adds a half. On a bar 100 wide, gain 2 lies at l
  // + 209 / 18 = l + 11 and gain 6 at l + 1009 / 18 = l + 56.
  auto x = [&](int v) { return l + ((v - 1) * (r - l) * 2 + 9) / 18; };
  const int y = (t + b) / 2;
  // Takes hold at gain 1, where the slider stands with an empty section, so the drag starts from
  // its present position.
  xpsim::MouseDown(x(1), y);
  std::vector<int> gains;
  for (int v = 2; v <= 6; ++v) {
    xpsim::MouseDrag(x(v), y);
    // Read inside the loop, because each step must reach the controller during the drag and not
    // just when the button is let go.
    gains.push_back(Controller<OVGTWController>(OVDEV_MODEL_GTW).wheelGain());
  }
  xpsim::MouseUp(x(6), y);
  EXPECT_EQ(gains, std::vector<int>({2, 3, 4, 5, 6}));
  EXPECT_EQ(Settings(), "[OVGTW_1]\nWHEEL_GAIN=6\n");
  EXPECT_EQ(Text(gain.valueLabel), "6");
}

TEST(PageText, MatchingItem) {
  // AP_SPEED_ADJ stands before AP_SPEED on purpose: the stored value AP_SPEED gives item 1, the
  // first that begins with it, although item 2 is an exact match. The empty item 4 keeps its
  // number, which puts XPDR at 5.
  const std::string list = "No Selection;AP_SPEED_ADJ;AP_SPEED;COM1_ACTIVE;;XPDR";
  struct Case {
    const char* value;
    int item;
  };
  const Case cases[] = {
      {"", 0},          {"No Selection", 0}, {"AP_SPEED_ADJ", 1}, {"AP_SPEED", 1},
      {"ap_speed_adj", 1}, {"COM1", 3},      {"XPDR", 5},         {"xpdr", 5},
      {"NADA", 0},      {"XPDR_IDENT", 0},   {"AP_SPEED_ADJ;AP", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchingItem(list, c.value), c.item) << c.value;
  // An empty list also gives 0, so the result does not prove that there is an item at that index.
  EXPECT_EQ(MatchingItem("", "X"), 0);
}

// A ";" ends an item and does not start another, so "A;B;" has two items and ";" has one empty
// one, while "" has none. Text after the last ";" still counts, as B does in "A;;B". Negative
// indices and those past the end return false.
TEST(PageText, ListItem) {
  struct Case {
    const char* list;
    intptr_t index;
    bool exists;
    const char* item;
  };
  const Case cases[] = {
      {"A;B;", 0, true, "A"},  {"A;B;", 1, true, "B"},  {"A;B;", 2, false, ""},
      {"A;;B", 1, true, ""},   {"A;;B", 2, true, "B"},  {"A;;B", 3, false, ""},
      {"A", 0, true, "A"},     {"", 0, false, ""},      {"A;B;", -1, false, ""},
      {";", 0, true, ""},      {";", 1, false, ""},
  };
  for (const Case& c : cases) {
    // A filler text, so an item reported as found but not written would not pass as an empty one.
    std::string item = "untouched";
    EXPECT_EQ(ListItem(c.list, c.index, &item), c.exists) << c.list << " " << c.index;
    if (c.exists) {
      EXPECT_EQ(item, c.item) << c.list << " " << c.index;
    }
  }
}

TEST(PageText, PercentOf) {
  struct Case {
    const char* stored;
    int percent;
  };
  const Case cases[] = {{"0.29", 29}, {"0.999", 99}, {"0.37", 37}, {"1.00", 100}, {"0.0", 0},
                        {"-1.0", -100}, {"1.5", 150}, {"abc", 0}, {"", 0}, {"0.57", 57},
                        {"0.58", 58}, {"nan", 0}, {"1e999", 0}};
  for (const Case& c : cases) EXPECT_EQ(PercentOf(c.stored), c.percent) << c.stored;
}

// Another plugin may switch the process to a comma locale: the stored points keep their
// '.', both ways.
TEST(PageText, PercentsIgnoreTheProcessLocale) {
  xpov::testing::ScopedLocale comma("de_DE", "UTF-8");
  // Without the locale the checks below would pass and prove nothing, so a system that lacks it
  // fails here.
  ASSERT_TRUE(comma.active());
  // The telling case: a reader that followed the locale would stop at the '.' and return 0,
  // whereas 1.00 comes out as 100 either way.
  EXPECT_EQ(PercentOf("0.29"), 29);
  EXPECT_EQ(PercentOf("1.00"), 100);
}

}  // namespace
}  // namespace xpov
