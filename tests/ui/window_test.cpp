// The Assign Functions window: its widgets and their places, opening once, the close
// box, the unit list in the models' fixed order and switching between units.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/window_fixture.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

using testing::WindowTest;

// Checks the window as the simulated host holds it. A test sets up units as pairs of model and
// count, opens the window and sends picks by zero-based list index; it then compares the state
// behind W() with the widgets themselves. The selected entry, the section name and the row
// captions have to change together, so most tests look at all three. Heights grow upward, so a
// widget further down has a smaller top: the window spans 559 down to 209.
constexpr int L = 262, T = 559;  // (1024 - 500) / 2 and 768 - (768 - 350) / 2

// One expected widget. The sides stand in the order left, top, right, bottom, as they are compared
// below, and the text must match the descriptor exactly.
struct Expected {
  const char* what;
  XPWidgetID id;
  int widgetClass;  // -1: the popup button
  int left, top, right, bottom;
  bool visible;
  const char* text;
};

// Searches the simulator's list and returns a copy. An unknown id is recorded as a failure and
// yields a value-initialised entry, so the caller runs on and reports its own mismatches too.
xpsim::WidgetInfo Info(XPWidgetID id) {
  for (const xpsim::WidgetInfo& w : xpsim::Widgets())
    if (w.id == id) return w;
  ADD_FAILURE() << "no widget " << id;
  return {};
}

// Counts every widget the simulator holds, not just those reachable from W(), so a widget left
// behind by a close shows up here.
int WidgetsOfOurs() { return static_cast<int>(xpsim::Widgets().size()); }

TEST_F(WindowTest, EveryWidgetInItsPlace) {
  Units({});
  Open();
  const AssignWindow& w = W();
  ASSERT_TRUE(w.open);
  // The main window has to stay the first entry: the loop below takes index 0 as the root and
  // expects all others to be its children.
  std::vector<Expected> all = {
      {"main window", w.window, xpWidgetClass_MainWindow, L, T, L + 500, T - 350, true,
       "Ovrilo: Assign Functions"},
      {"mode caption", w.modeCaption, xpWidgetClass_Caption, L + 10, T - 22, L + 120, T - 34, true,
       "Assignments for"},
      {"mode list", w.modePopup, -1, L + 125, T - 22, L + 345, T - 34, true,
       "All aircraft;"},
      {"unit list", w.unitList, -1, L + 10, T - 40, L + 130, T - 52, true, "(No devices found.)"},
  };
  // Rows are 20 apart and 12 high: row 0 runs from 519 to 507, row 1 from 499 to 487. Without
  // units they exist but are hidden, still with the text they were created with.
  for (int i = 0; i < kAssignRows; ++i) {
    all.push_back({"row caption", w.rows[i].caption, xpWidgetClass_Caption, L + 150,
                   T - 40 - 20 * i, L + 250, T - 52 - 20 * i, false, "*init*"});
    all.push_back({"row popup", w.rows[i].popup, -1, L + 260, T - 40 - 20 * i, L + 460,
                   T - 52 - 20 * i, false, ""});
  }
  for (int j = 0; j < kSliderRows; ++j) {
    // m is the bottom of the row's main line. For row 0 it is 559 - 192 = 367, so the slider spans
    // 379 to 367 and the value below it 364 to 352; row 1 sits 40 lower.
    const int m = T - 192 - 40 * j;
    const SliderRow& s = w.sliders[j];
    all.push_back({"slider caption", s.caption, xpWidgetClass_Caption, L + 150, m + 12, L + 250, m, false, "*init*"});
    all.push_back({"minimum", s.minLabel, xpWidgetClass_Caption, L + 260, m + 12, L + 280, m, false, "---"});
    all.push_back({"slider", s.slider, xpWidgetClass_ScrollBar, L + 280, m + 12, L + 440, m, false, "slider"});
    all.push_back({"maximum", s.maxLabel, xpWidgetClass_Caption, L + 440, m + 12, L + 460, m, false, "---"});
    all.push_back({"value", s.valueLabel, xpWidgetClass_Caption, L + 350, m - 3, L + 370, m - 15, false, "---"});
  }
  all.push_back({"notice", w.notice, xpWidgetClass_Caption, L + 10, T - 328, L + 490, T - 340,
                 false, ""});
  // The field takes the very rectangle of row 0's popup, and the custom reason further down that
  // of the notice, so the two of a pair would overlap if both were visible.
  all.push_back({"custom field", w.customField, xpWidgetClass_TextField, L + 260, T - 40,
                 L + 460, T - 52, false, ""});
  all.push_back({"custom hint", w.customHint, xpWidgetClass_Caption, L + 10, T - 314, L + 490,
                 T - 326, false, "cmd:<command> or dref:<dataref>[<i>] options; Enter saves"});
  all.push_back({"custom reason", w.customWhy, xpWidgetClass_Caption, L + 10, T - 328, L + 490,
                 T - 340, false, ""});
  // Equal counts rule out a widget that the table does not name.
  EXPECT_EQ(WidgetsOfOurs(), static_cast<int>(all.size()));
  for (size_t n = 0; n < all.size(); ++n) {
    const Expected& e = all[n];
    SCOPED_TRACE(std::string(e.what) + " #" + std::to_string(n));
    const xpsim::WidgetInfo info = Info(e.id);
    EXPECT_EQ(info.widgetClass, e.widgetClass);
    // Compared as one vector, so a misplaced widget prints its four sides in a single failure.
    EXPECT_EQ(std::vector<int>({info.left, info.top, info.right, info.bottom}),
              std::vector<int>({e.left, e.top, e.right, e.bottom}));
    EXPECT_EQ(info.visible, e.visible);
    EXPECT_EQ(info.descriptor, e.text);
    const bool isWindow = n == 0;
    EXPECT_EQ(info.root, isWindow);
    EXPECT_EQ(info.parent, isWindow ? nullptr : w.window);
  }
  EXPECT_EQ(Property(w.window, xpProperty_MainWindowHasCloseBoxes), 1);
  for (const SliderRow& s : w.sliders) {
    EXPECT_EQ(Property(s.slider, xpProperty_ScrollBarType), xpScrollBarTypeSlider);
    EXPECT_EQ(Property(s.slider, xpProperty_ScrollBarSliderPosition), 50);
    EXPECT_EQ(Property(s.slider, xpProperty_ScrollBarMin), 0);
    EXPECT_EQ(Property(s.slider, xpProperty_ScrollBarMax), 100);
  }
  EXPECT_EQ(w.selected, 0);
  // The selection is 0 even without units; it is the empty section that tells that no unit's page
  // is shown.
  EXPECT_EQ(w.section, "");
}

TEST_F(WindowTest, OpensOnceAndOnlyForItsItem) {
  Units({{OVDEV_MODEL_S8, 2}});
  // The item travels as an integer inside the pointer argument. These values must neither open the
  // window nor create a widget.
  for (intptr_t other : {0, 2, -1}) {
    OnAssignMenuItem(nullptr, reinterpret_cast<void*>(other));
    EXPECT_FALSE(W().open) << other;
  }
  EXPECT_EQ(WidgetsOfOurs(), 0);

  Open();
  const XPWidgetID window = W().window;
  const int widgets = WidgetsOfOurs();
  // Moves away from entry 0 first; otherwise a second Open that reset the selection would go
  // unnoticed.
  Pick(W().unitList, 1);
  ASSERT_EQ(W().section, "OVS8_2");
  // A second choice neither rebuilds the window nor goes back to the first unit.
  Open();
  EXPECT_EQ(W().window, window);
  EXPECT_EQ(WidgetsOfOurs(), widgets);
  EXPECT_EQ(W().selected, 1);
  EXPECT_EQ(W().section, "OVS8_2");
  EXPECT_EQ(xpsim::Windows().size(), 1u);
}

TEST_F(WindowTest, CloseBoxDestroysTheWindowAndItsWidgets) {
  Units({{OVDEV_MODEL_B8, 1}, {OVDEV_MODEL_S8, 2}});
  Open();
  // Entry 0 is the OV-B8, entries 1 and 2 are the two OV-S8 units, so index 2 is OVS8_2.
  Pick(W().unitList, 2);
  ASSERT_EQ(W().section, "OVS8_2");
  xpsim::RunFrames(1);
  ASSERT_EQ(xpsim::Windows().size(), 1u);

  // The host's main window sends the close message when its close box is clicked.
  xpsim::MouseDown(L + 500 - 4, T - 4);
  // Press and release hit the same point, (758, 555), four in from the right and top edges.
  xpsim::MouseUp(L + 500 - 4, T - 4);
  EXPECT_FALSE(W().open);
  EXPECT_EQ(W().window, nullptr);
  EXPECT_EQ(WidgetsOfOurs(), 0);
  EXPECT_EQ(xpsim::Windows().size(), 0u);
  xpsim::RunFrames(1);
  EXPECT_TRUE(xpsim::DrawnTexts().empty());

  // Opened again it is built anew, on the first unit's page.
  Open();
  EXPECT_TRUE(W().open);
  // The selection was 2 before the close and is not remembered.
  EXPECT_EQ(W().selected, 0);
  EXPECT_EQ(W().section, "OVB8_1");
  EXPECT_EQ(Text(W().rows[0].caption), "Button 1");

  // Other messages to the window are not its close box.
  EXPECT_EQ(XPSendMessageToWidget(W().window, xpMsg_UserStart, xpMode_Direct, 0, 0), 0);
  EXPECT_TRUE(W().open);
}

TEST_F(WindowTest, UnitListInTheModelsFixedOrder) {
  struct Case {
    const char* name;
    // Brace initialisation in the array below keeps the listed pairs alive as long as the cases.
    // Copying a Case would copy only the view, not the pairs.
    std::initializer_list<std::pair<int, int>> units;
    std::string list;
    std::string section;  // of the page shown first
    std::string firstCaption;
  };
  // The units are given out of list order wherever several models are present, so the expected
  // order cannot come from the order they were set up in.
  const Case cases[] = {
      {"none", {}, "(No devices found.)", "", ""},
      {"OV-R1 before OV-B8", {{OVDEV_MODEL_B8, 1}, {OVDEV_MODEL_R1, 1}}, "OV-R1 Unit 1;OV-B8 Unit 1;", "OVR1_1",
       "Main Function"},
      {"OV-KB12 before OV-S8",
       {{OVDEV_MODEL_S8, 2}, {OVDEV_MODEL_KB12, 1}},
       "OV-KB12 Unit 1;OV-S8 Unit 1;OV-S8 Unit 2;",
       "OVKB12_1",
       "Button 1"},
      {"every model",
       {{OVDEV_MODEL_TL6, 1}, {OVDEV_MODEL_APC, 1}, {OVDEV_MODEL_RDU, 1}, {OVDEV_MODEL_GTW, 1}, {OVDEV_MODEL_S8, 1},
        {OVDEV_MODEL_KB12, 1}, {OVDEV_MODEL_B8, 1}, {OVDEV_MODEL_R8, 1}, {OVDEV_MODEL_R1, 2}},
       "OV-R1 Unit 1;OV-R1 Unit 2;OV-R8 Unit 1;OV-B8 Unit 1;OV-KB12 Unit 1;OV-S8 Unit 1;"
       "OV-GTW Unit 1;OV-RDU Unit 1;OV-APC Unit 1;OV-TL6 Unit 1;",
       "OVR1_1",
       "Main Function"},
      {"the radio with eight modes first when alone", {{OVDEV_MODEL_TL6, 1}, {OVDEV_MODEL_R8, 1}},
       "OV-R8 Unit 1;OV-TL6 Unit 1;", "OVR8_1", "Mode 1 (Initial)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Units(c.units);
    Open();
    EXPECT_EQ(Text(W().unitList), c.list);
    // The table builder is checked against the same string as the widget, so the two cannot drift
    // apart.
    EXPECT_EQ(UnitListText(BuildUnitTable()), c.list);
    EXPECT_EQ(W().selected, 0);
    EXPECT_EQ(W().section, c.section);
    // Index 0 exists even with no units, because ShownCaptions has an entry for every row and
    // leaves it empty when nothing is shown.
    EXPECT_EQ(ShownCaptions()[0], c.firstCaption);
    // Open keeps a window that is already there, so each case closes it to have the next one built
    // for its own units.
    CloseAssignWindow();
  }
}

// Beyond the 60 entries and 4095 characters a fixed table would hold.
TEST_F(WindowTest, MoreUnitsThanSixty) {
  Units({{OVDEV_MODEL_B8, kMaxUnits}, {OVDEV_MODEL_S8, kMaxUnits}});
  Open();
  ASSERT_EQ(W().units.size(), 2u * kMaxUnits);
  const std::string list = Text(W().unitList);
  std::string last;
  ASSERT_TRUE(ListItem(list, 2 * kMaxUnits - 1, &last));
  EXPECT_EQ(last, "OV-S8 Unit " + std::to_string(kMaxUnits));
  // The last index is the far end of the second model: with a limit of 50, index 99 would be OV-S8
  // Unit 50.
  EXPECT_EQ(Pick(W().unitList, 2 * kMaxUnits - 1), 1);
  EXPECT_EQ(W().section, "OVS8_" + std::to_string(kMaxUnits));
  EXPECT_EQ(Text(W().rows[0].caption), "Switch 1");
}

// One transceiver is plugged before the listed unit and one after it, so leaving them out must not
// shift the entry or its number.
TEST_F(WindowTest, TransceiverIsNeverListed) {
  xpsim::Plug("OV-TRX");
  xpsim::Plug("OV-B8");
  xpsim::Plug("OV-TRX");
  OpenAndLoad(OVDEV_MODEL_B8, 1);
  Open();
  EXPECT_EQ(Text(W().unitList), "OV-B8 Unit 1;");
  EXPECT_EQ(W().section, "OVB8_1");
}

TEST_F(WindowTest, PickingAUnitShowsItsPageAndHidesTheRest) {
  Units({{OVDEV_MODEL_KB12, 1}, {OVDEV_MODEL_S8, 2}, {OVDEV_MODEL_TL6, 1}});
  Open();
  using Captions = std::vector<std::string>;
  // One string for each row, empty where the row is hidden.
  const Captions kb12 = {"Button 1", "Button 2", "Button 3", "Button 4", "Button 5",
                         "Button 6", "Button 7", "Button 8", "Knob A", "Knob B",
                         "Knob C", "Knob D", "", ""};
  const Captions s8 = {"Switch 1", "Switch 2", "Switch 3", "Switch 4", "Switch 5",
                       "Switch 6", "Switch 7", "Switch 8", "", "", "", "", "", ""};
  const Captions tl6 = {"Lever A", "Lever B", "Lever C", "Lever D", "Lever E",
                        "Lever F", "", "", "", "", "", "", "", ""};
  EXPECT_EQ(ShownCaptions(), kb12);

  struct Step {
    intptr_t item;
    std::string section;
    Captions captions;
    int sliders;  // slider rows shown
  };
  // The path visits both OV-S8 units and goes from long pages to shorter ones, where rows left
  // over from the page before would show. Only OV-TL6 uses sliders, so leaving it must hide them
  // again.
  const Step steps[] = {{2, "OVS8_2", s8, 0},   {3, "OVTL6_1", tl6, 3}, {0, "OVKB12_1", kb12, 0},
                        {1, "OVS8_1", s8, 0},   {3, "OVTL6_1", tl6, 3}, {2, "OVS8_2", s8, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.section);
    EXPECT_EQ(Pick(W().unitList, s.item), 1);
    EXPECT_EQ(W().selected, s.item);
    EXPECT_EQ(W().section, s.section);
    EXPECT_EQ(ShownCaptions(), s.captions);
    for (int r = 0; r < kAssignRows; ++r) {
      const bool used = !s.captions[static_cast<size_t>(r)].empty();
      EXPECT_EQ(Shown(W().rows[r].popup), used) << r;
      // An unused row must drop its key as well as hide; a key left behind would tie the row to
      // the page shown earlier.
      EXPECT_EQ(W().rows[r].key.empty(), !used) << r;
      if (!used) {
        EXPECT_EQ(Text(W().rows[r].popup), "") << r;
      }
    }
    for (int j = 0; j < kSliderRows; ++j) {
      const SliderRow& row = W().sliders[j];
      const bool used = j < s.sliders;
      // The five widgets of a slider row appear and disappear together.
      for (XPWidgetID part : {row.caption, row.minLabel, row.valueLabel, row.maxLabel, row.slider})
        EXPECT_EQ(Shown(part), used) << j;
      EXPECT_EQ(row.key.empty(), !used) << j;
      if (!used) {
        EXPECT_EQ(Text(row.caption), "") << j;
      }
    }
  }
}

TEST_F(WindowTest, PicksOutsideTheUnitListChangeNothing) {
  Units({{OVDEV_MODEL_B8, 1}, {OVDEV_MODEL_S8, 1}});
  Open();
  Pick(W().unitList, 1);
  // With two units the valid indices are 0 and 1, so 2 is the first one past the end. Such a pick
  // still returns 1 like a valid one; only the unchanged state shows that it was ignored.
  for (intptr_t item : {intptr_t{-1}, intptr_t{2}, intptr_t{999}}) {
    EXPECT_EQ(Pick(W().unitList, item), 1) << item;
    EXPECT_EQ(W().selected, 1);
    EXPECT_EQ(W().section, "OVS8_1");
    EXPECT_EQ(Text(W().rows[0].caption), "Switch 1");
  }
  // Another message to the unit list is not a pick.
  EXPECT_EQ(XPSendMessageToWidget(W().unitList, xpMsg_UserStart, xpMode_Direct, 0, 0), 0);
  EXPECT_EQ(W().selected, 1);
}

TEST_F(WindowTest, WithoutUnitsThePageStaysEmpty) {
  Units({});
  Open();
  // The disabled "(No devices found.)" item cannot be picked; a pick that comes anyway
  // does nothing more than select the first entry.
  EXPECT_EQ(Pick(W().unitList, 0), 0);
  EXPECT_EQ(W().selected, 0);
  EXPECT_EQ(W().section, "");
  EXPECT_EQ(ShownCaptions(), std::vector<std::string>(kAssignRows, ""));
  // Neither opening nor picking creates settings when there is no unit to store them for.
  EXPECT_FALSE(SettingsExist());
}

}  // namespace
}  // namespace xpov
