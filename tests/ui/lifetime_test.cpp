// The window across the plugin's life, through its entry points: open while the plugin
// is disabled and enabled again, and gone with XPluginStop.
#include <cstdint>
#include <fstream>

#include <gtest/gtest.h>

#include "bindings/power.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "device/ovdev.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "ui/assign_window.h"
#include "ui/pages.h"
#include "ui/popup_button.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"
#include "guard_watch.h"
#include "plugin_state.h"

extern "C" {
// C linkage gives these the plain names the simulator looks up in a plugin. The test calls them
// directly, in the simulator's place.
int XPluginStart(char* outName, char* outSig, char* outDesc);
void XPluginStop(void);
int XPluginEnable(void);
void XPluginDisable(void);
}

namespace xpov {
namespace {

constexpr const char* kMenuItem = "Plugins/Ovrilo/Assign Functions";
constexpr const char* kLanding = "sim/cockpit/electrical/landing_lights_on";

class Lifetime : public ::testing::Test {
 protected:
  testing::GuardWatch guards_;
  void SetUp() override {
    xpsim::Reset();
    xpsim::ResetBus();
    testing::ResetPluginState();  // a fresh load of the plugin
  }
  void TearDown() override {
    CloseAssignWindow();
    OVDev_SetInputCallback(nullptr);
    OVDev_CloseAll();
    xpsim::ResetBus();
    BuildControllers();
    EventQueue().discardAll();
    for (const std::string& warning : xpsim::Warnings()) ADD_FAILURE() << warning;
    guards_.Check();
  }
  static void Start() {
    char name[256] = {}, sig[256] = {}, desc[256] = {};
    ASSERT_EQ(XPluginStart(name, sig, desc), 1);
  }
  static void Pick(XPWidgetID popup, const char* text) {
    const int n = XPGetWidgetDescriptor(popup, nullptr, 0);
    std::string list(static_cast<size_t>(n), '\0');
    XPGetWidgetDescriptor(popup, list.data(), n);
    std::string item;
    for (intptr_t i = 0; ListItem(list, i, &item); ++i) {
      if (item != text) continue;
      XPSetWidgetProperty(popup, kPopupCurrentItem, i);
      XPSendMessageToWidget(popup, kPopupItemPicked, xpMode_UpChain, reinterpret_cast<intptr_t>(popup), i);
      return;
    }
    ADD_FAILURE() << "no item " << text;
  }
  static void Press(const std::string& unit, int button) {
    xpsim::Press(unit, button);
    ASSERT_TRUE(xpsim::WaitInputConsumed(unit));
    xpsim::RunFrames(1);
    xpsim::Release(unit, button);
    ASSERT_TRUE(xpsim::WaitInputConsumed(unit));
    xpsim::RunFrames(1);
  }
};

TEST_F(Lifetime, OpenAcrossDisableAndEnableAndGoneAtStop) {
  const std::string unit = xpsim::Plug("OV-B8");
  Start();
  ASSERT_EQ(XPluginEnable(), 1);
  xpsim::RunSeconds(1);
  // Starting from off, the 1 read after the press can be credited to the button.
  xpsim::SetValue(kLanding, 0);
  ASSERT_TRUE(xpsim::PickMenuItem(kMenuItem));
  ASSERT_TRUE(AssignWindowState().open);
  const XPWidgetID window = AssignWindowState().window;

  // Disabled, the window stays; a pick is stored and the unit gets it at the next enable.
  XPluginDisable();
  EXPECT_TRUE(AssignWindowState().open);
  Pick(AssignWindowState().rows[0].popup, "LANDING_LTS");
  ASSERT_EQ(XPluginEnable(), 1);
  xpsim::RunFrames(2);
  EXPECT_EQ(AssignWindowState().window, window);
  Press(unit, 1);
  EXPECT_EQ(xpsim::GetValue(kLanding), 1);

  // Called without a disable before it, so stopping must close the window by itself.
  XPluginStop();
  EXPECT_FALSE(AssignWindowState().open);
  EXPECT_TRUE(xpsim::Widgets().empty());
  EXPECT_TRUE(xpsim::Windows().empty());
  std::ifstream in(SettingsFilePath("XPOV.ini"));
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "[OVB8_1]");
  EXPECT_EQ(second, "Function1=LANDING_LTS");
}

TEST_F(Lifetime, StopWithoutTheWindowOpenLeavesNothing) {
  Start();
  ASSERT_EQ(XPluginEnable(), 1);
  xpsim::RunFrames(2);
  ASSERT_TRUE(xpsim::PickMenuItem(kMenuItem));
  // The close box first, then stop: nothing is destroyed twice.
  const AssignWindow& w = AssignWindowState();
  int l = 0, t = 0, r = 0, b = 0;
  // Window coordinates grow upward, so 4 in from the right and 4 down from the top lies in the
  // upper right corner, on the close box.
  XPGetWidgetGeometry(w.window, &l, &t, &r, &b);
  xpsim::MouseDown(r - 4, t - 4);
  xpsim::MouseUp(r - 4, t - 4);
  EXPECT_FALSE(w.open);
  XPluginDisable();
  XPluginStop();
  EXPECT_TRUE(xpsim::Widgets().empty());
}

// A stop forgets the simulator's handles: a module that stays mapped and is started in
// another session (one whose handles are all new) draws and reads power through new ones.
TEST_F(Lifetime, AStartInANewSessionUsesNoHandleOfTheLastOne) {
  const auto session = [](bool first) {
    const std::string unit = xpsim::Plug("OV-B8");
    Start();
    ASSERT_EQ(XPluginEnable(), 1);
    ASSERT_TRUE(xpsim::PickMenuItem(kMenuItem));
    xpsim::RunSeconds(1);  // draws the window's popups, refreshes the unit
    Press(unit, 1);
    XPluginDisable();
    XPluginStop();
    if (first) {
      OVDev_CloseAll();
      xpsim::Reset();
      xpsim::ResetBus();
      Shell() = ShellState{};
    }
  };
  session(true);
  session(false);
  EXPECT_TRUE(xpsim::Warnings().empty());  // every one is a failure in TearDown
}

}  // namespace
}  // namespace xpov
