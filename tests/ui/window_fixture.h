// The Assign Functions window in a fresh simulator per test: units made by sizing the
// controller collections (or plugged on the virtual bus), the window opened through its
// menu handler, and the widgets read back through the SDK. A pick is sent the way the
// popup button sends it after a pick in its menu.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/guard.h"
#include "controllers/bus_fixture.h"
#include "controllers/collections.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "ui/assign_window.h"
#include "ui/pages.h"
#include "ui/popup_look.h"
#include "settings/profiles.h"
#include "ui/popup_button.h"
#include "xpsim/sim.h"

namespace xpov::testing {

class WindowTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    ForgetPopupLook();  // its handles are those of the last test's simulator
    ForgetUserAircraft();  // and no aircraft of the last test's
  }
  void TearDown() override {
    CloseAssignWindow();
    BusTest::TearDown();
  }

  static AssignWindow& W() { return AssignWindowState(); }
  static void Open() { OnAssignMenuItem(nullptr, reinterpret_cast<void*>(intptr_t{1})); }

  // Controllers without devices: (model code, units) for each model, every other model
  // with none.
  static void Units(std::initializer_list<std::pair<int, int>> counts) {
    ClearControllers();
    for (const auto& [model, n] : counts) ResizeControllers(model, n);
  }

  static std::string Text(XPWidgetID widget) {
    const int n = XPGetWidgetDescriptor(widget, nullptr, 0);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) XPGetWidgetDescriptor(widget, s.data(), n);
    return s;
  }
  static bool Shown(XPWidgetID widget) { return XPIsWidgetVisible(widget) != 0; }
  static intptr_t Property(XPWidgetID widget, int property) {
    return XPGetWidgetProperty(widget, property, nullptr);
  }
  // The text of a popup's current item.
  static std::string Current(XPWidgetID popup) {
    std::string item = "<none>";
    ListItem(Text(popup), Property(popup, kPopupCurrentItem), &item);
    return item;
  }
  // What the popup button does once the user picked item index in its menu.
  static int Pick(XPWidgetID popup, intptr_t index) {
    XPSetWidgetProperty(popup, kPopupCurrentItem, index);
    return XPSendMessageToWidget(popup, kPopupItemPicked, xpMode_UpChain,
                                 reinterpret_cast<intptr_t>(popup), index);
  }
  // Picks the item with that text; fails the test when the popup has none.
  static void Pick(XPWidgetID popup, const std::string& text) {
    const std::string list = Text(popup);
    std::string item;
    for (intptr_t i = 0; ListItem(list, i, &item); ++i)
      if (item == text) {
        EXPECT_EQ(Pick(popup, i), 1) << text;
        return;
      }
    ADD_FAILURE() << "no item " << text << " in " << list;
  }
  // What the scroll bar does when its thumb comes to rest at position.
  static void Slide(XPWidgetID slider, int position) {
    XPSetWidgetProperty(slider, xpProperty_ScrollBarSliderPosition, position);
    XPSendMessageToWidget(slider, xpMsg_ScrollBarSliderPositionChanged, xpMode_UpChain,
                          reinterpret_cast<intptr_t>(slider), 0);
  }

  static std::string Settings() {
    std::ifstream in(SettingsFilePath("XPOV.ini"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool SettingsExist() { return static_cast<bool>(std::ifstream(SettingsFilePath("XPOV.ini"))); }

  // Captions of the rows a page shows, in row order ("" for a hidden row).
  static std::vector<std::string> ShownCaptions() {
    std::vector<std::string> out;
    for (const AssignRow& row : W().rows) out.push_back(Shown(row.caption) ? Text(row.caption) : "");
    return out;
  }
};

}  // namespace xpov::testing
