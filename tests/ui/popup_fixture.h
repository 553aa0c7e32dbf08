// A fresh simulated X-Plane per test with a main window to put popup buttons in, an owner
// callback that records the item-picked messages, and small readers of what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sdk/xplm.h"
#include "ui/popup_button.h"
#include "ui/popup_look.h"
#include "ui/popup_menu.h"
#include "xpsim/sim.h"

namespace xpov::testing {

// The window of the Assign Functions window's geometry, and its choice popup row 0.
constexpr int kWinL = 262, kWinT = 559, kWinR = 762, kWinB = 209;
constexpr int kPopL = 522, kPopT = 519, kPopR = 722, kPopB = 507;

struct Pick {
  XPWidgetID widget;  // that received it
  intptr_t param1, param2;
  intptr_t currentThen;  // the sender's property 1800 when its owner heard of the pick
};

inline std::vector<Pick>& Picks() {
  static std::vector<Pick> picks;
  return picks;
}

// Handles the item-picked message (returns 1), as the window's owners do.
inline int Owner(XPWidgetMessage message, XPWidgetID widget, intptr_t p1, intptr_t p2) {
  if (message != kPopupItemPicked) return 0;
  Picks().push_back({widget, p1, p2,
                     XPGetWidgetProperty(reinterpret_cast<XPWidgetID>(p1), kPopupCurrentItem, nullptr)});
  return 1;
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(12100); }
  void TearDown() override {
    ClosePopupMenu();
    for (const std::string& warning : xpsim::Warnings()) ADD_FAILURE() << warning;
  }

  void Start(int version) {
    ClosePopupMenu();  // one left by a previous simulator
    xpsim::Reset();
    xpsim::SetVersions(version);
    ForgetPopupLook();
    Picks().clear();
    window_ = XPCreateWidget(kWinL, kWinT, kWinR, kWinB, 1, "Popup test", 1, nullptr,
                             xpWidgetClass_MainWindow);
  }

  XPWidgetID Popup(const std::string& items, int left = kPopL, int top = kPopT,
                   int right = kPopR, int bottom = kPopB) {
    return CreatePopupButton(left, top, right, bottom, 1, items.c_str(), window_);
  }

  static intptr_t Prop(XPWidgetID w, int id) { return XPGetWidgetProperty(w, id, nullptr); }

  // The legacy window the menu opened, or null.
  static XPLMWindowID MenuWindow() {
    for (const xpsim::WindowInfo& w : xpsim::Windows())
      if (!w.widgetRoot) return w.id;
    return nullptr;
  }
  static int PlainWindows() {
    int n = 0;
    for (const xpsim::WindowInfo& w : xpsim::Windows()) n += w.widgetRoot ? 0 : 1;
    return n;
  }

  // What one window drew in the last frame.
  static std::vector<xpsim::DrawnText> TextsOf(void* window) {
    std::vector<xpsim::DrawnText> out;
    for (const xpsim::DrawnText& t : xpsim::DrawnTexts())
      if (t.window == window) out.push_back(t);
    return out;
  }
  static std::vector<xpsim::DrawnShape> ShapesOf(void* window) {
    std::vector<xpsim::DrawnShape> out;
    for (const xpsim::DrawnShape& s : xpsim::DrawnShapes())
      if (s.window == window) out.push_back(s);
    return out;
  }
  // The text the button shows (its window drew it), or "" when it drew none.
  std::string Shown() const {
    std::vector<xpsim::DrawnText> texts = TextsOf(WidgetWindow());
    // The main window draws its title first; the popup's text is the last one.
    return texts.size() > 1 ? texts.back().text : "";
  }
  void* WidgetWindow() const {
    for (const xpsim::WindowInfo& w : xpsim::Windows())
      if (w.widgetRoot) return w.id;
    return nullptr;
  }

  static void Click(int x, int y) {
    xpsim::MouseDown(x, y);
    xpsim::MouseUp(x, y);
  }
  // Opens the popup's menu with a click on it and draws a frame.
  static void Open(XPWidgetID popup) {
    int l, t, r, b;
    XPGetWidgetGeometry(popup, &l, &t, &r, &b);
    Click((l + r) / 2, (t + b) / 2);
    xpsim::RunFrames(1);
  }
  // Clicks the menu item drawn with this text; false when the menu drew none.
  static bool ClickItem(const std::string& text) {
    for (const xpsim::DrawnText& t : TextsOf(MenuWindow()))
      if (t.text == text) {
        Click(t.x, t.y + 4);
        return true;
      }
    return false;
  }

  XPWidgetID window_ = nullptr;
};

}  // namespace xpov::testing
