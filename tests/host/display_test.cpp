// Windows, drawing records, mouse routing, menus, paths, versions and the log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "sdk/xplm.h"
#include "xpsim/sim.h"

namespace {

// Drives the simulated host through the plugin's SDK calls, then reads back through xpsim what it
// recorded or answered. Host state is global, so tests that depend on it call xpsim::Reset first,
// and again where they check what a reset forgets. The window tests pass a Clicks object as the
// refcon: it supplies the label and the answer to a click, and collects the mouse statuses
// received. The host holds a bare pointer to it, so it must be alive whenever frames or mouse
// events run. Drawing and timed effects need RunFrames or RunSeconds before there is anything to
// check.
struct Clicks {
  std::vector<int> statuses;
  int consume = 1;
  const char* label = "";
};

// The position comes from the window's current geometry, with y growing upwards: left 0 and top
// 100 put the text at (5, 80).
void DrawLabel(XPLMWindowID id, void* refcon) {
  int l, t, r, b;
  XPLMGetWindowGeometry(id, &l, &t, &r, &b);
  XPLMDrawTranslucentDarkBox(l, t, r, b);
  float red[3] = {1, 0, 0};
  XPLMDrawString(red, l + 5, t - 20, static_cast<Clicks*>(refcon)->label, nullptr, xplmFont_Basic);
}

// The status is stored before the answer is given, so a window that passes a click on still shows
// that it was asked.
int Click(XPLMWindowID, int, int, XPLMMouseStatus status, void* refcon) {
  Clicks* c = static_cast<Clicks*>(refcon);
  c->statuses.push_back(status);
  return c->consume;
}

XPLMWindowID Make(int l, int t, int r, int b, Clicks* c, int visible = 1) {
  return XPLMCreateWindow(l, t, r, b, visible, DrawLabel, nullptr, Click, c);
}

TEST(Windows, DrawEveryFrameInCreationOrderAndRecordTheLastFrame) {
  xpsim::Reset();
  Clicks a{{}, 1, "first"}, b{{}, 1, "second"}, hidden{{}, 1, "hidden"};
  XPLMWindowID wa = Make(0, 100, 100, 0, &a);
  Make(50, 150, 150, 50, &b);
  Make(0, 10, 10, 0, &hidden, 0);
  // One frame fills the records in creation order; the hidden window adds neither text nor box.
  xpsim::RunFrames(1);
  std::vector<xpsim::DrawnText> texts = xpsim::DrawnTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "first");
  EXPECT_EQ(texts[0].window, wa);
  EXPECT_EQ(texts[0].x, 5);
  EXPECT_EQ(texts[0].y, 80);
  EXPECT_EQ(texts[0].color[0], 1.0f);
  EXPECT_EQ(texts[1].text, "second");
  ASSERT_EQ(xpsim::DrawnBoxes().size(), 2u);
  EXPECT_EQ(xpsim::DrawnBoxes()[1].left, 50);
  XPLMDestroyWindow(wa);
  // The records describe the last frame alone: without the replacement there would be three texts
  // here, two from the first frame and one from this one.
  xpsim::RunFrames(1);
  ASSERT_EQ(xpsim::DrawnTexts().size(), 1u);
  EXPECT_EQ(xpsim::DrawnTexts()[0].text, "second");
  // The hidden window still exists, so it is counted together with "second".
  EXPECT_EQ(xpsim::Windows().size(), 2u);
}

TEST(Windows, DrawingOutsideADrawCallbackIsAMisuse) {
  xpsim::Reset();
  float white[3] = {1, 1, 1};
  XPLMDrawString(white, 0, 0, "stray", nullptr, xplmFont_Basic);
  EXPECT_EQ(xpsim::Warnings().size(), 1u);
}

// The two Gets fields count callbacks, not accepted clicks: a window that answers 0 has still been
// called once, and the one beneath it is then asked.
struct HitCase {
  const char* what;
  int x, y;
  int lowerConsumes, upperConsumes;
  bool taken;
  size_t lowerGets, upperGets;
};

TEST(Windows, MouseDownGoesToTheTopmostWindowUnderThePoint) {
  // The lower window spans 0 to 100 on both axes and the upper 50 to 150, so they share the square
  // from 50 to 100. At (75, 75) the upper is asked first, and the lower gets a call only if the
  // upper answers 0.
  const HitCase cases[] = {
      {"overlap: the newer window", 75, 75, 1, 1, true, 0, 1},
      {"only the older window there", 10, 10, 1, 1, true, 1, 0},
      {"edges count as inside", 100, 100, 1, 1, true, 0, 1},
      {"outside both", 300, 300, 1, 1, false, 0, 0},
      {"a window that passes the click on", 75, 75, 1, 0, true, 1, 1},
      {"nobody takes it", 75, 75, 0, 0, false, 1, 1},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Windows left from the previous case would otherwise still lie under the point and take the
    // click.
    xpsim::Reset();
    Clicks lower{{}, c.lowerConsumes}, upper{{}, c.upperConsumes};
    Make(0, 100, 100, 0, &lower);
    Make(50, 150, 150, 50, &upper);
    EXPECT_EQ(xpsim::MouseDown(c.x, c.y), c.taken);
    EXPECT_EQ(lower.statuses.size(), c.lowerGets);
    EXPECT_EQ(upper.statuses.size(), c.upperGets);
  }
}

TEST(Windows, DragAndUpGoToTheWindowThatTookTheDown) {
  xpsim::Reset();
  Clicks lower, upper;
  Make(0, 100, 100, 0, &lower);
  Make(50, 150, 150, 50, &upper);
  EXPECT_FALSE(xpsim::MouseDrag(10, 10));  // no down yet: nothing
  EXPECT_FALSE(xpsim::MouseUp(10, 10));
  // (10, 10) lies in the lower window alone. Its default answer of 1 takes the click, and that
  // makes it the receiver of the drag and the up that follow.
  xpsim::MouseDown(10, 10);
  xpsim::MouseDrag(75, 75);  // over the other window now
  xpsim::MouseUp(400, 400);  // and outside every window
  EXPECT_EQ(lower.statuses, (std::vector<int>{xplm_MouseDown, xplm_MouseDrag, xplm_MouseUp}));
  EXPECT_TRUE(upper.statuses.empty());
  int x = 0, y = 0;
  XPLMGetMouseLocation(&x, &y);
  // The reported mouse location follows the last event even when it falls outside the windows.
  EXPECT_EQ(x, 400);
}

TEST(Windows, DestroyedWindowGetsNoMoreCallsAndItsIdIsJunk) {
  xpsim::Reset();
  Clicks c;
  XPLMWindowID w = Make(0, 100, 100, 0, &c);
  xpsim::MouseDown(10, 10);
  XPLMDestroyWindow(w);
  // The window that took the down is gone, so the up has no receiver. That is an ordinary
  // situation and adds no warning, unlike destroying the same id a second time below.
  EXPECT_FALSE(xpsim::MouseUp(10, 10));
  EXPECT_EQ(c.statuses.size(), 1u);
  EXPECT_TRUE(xpsim::Warnings().empty());
  XPLMDestroyWindow(w);
  EXPECT_EQ(xpsim::Warnings().size(), 1u);
}

TEST(Windows, GeometryScreenAndFonts) {
  xpsim::Reset();
  Clicks c;
  XPLMWindowID w = Make(50, 600, 350, 550, &c);
  XPLMSetWindowGeometry(w, 60, 610, 360, 560);
  int l = 0, t = 0;
  // Edges the caller doesn't need may be passed as null.
  XPLMGetWindowGeometry(w, &l, &t, nullptr, nullptr);
  EXPECT_EQ(l, 60);
  EXPECT_EQ(t, 610);
  int sw = 0, sh = 0;
  XPLMGetScreenSize(&sw, &sh);
  EXPECT_EQ(sw, 1920);
  EXPECT_EQ(sh, 1080);
  int cw = 0, ch = 0;
  XPLMGetFontDimensions(xplmFont_Proportional, &cw, &ch, nullptr);
  EXPECT_EQ(cw, xpsim::kFontCharWidth);
  EXPECT_EQ(ch, xpsim::kFontCharHeight);
}

// ---- Menus ----------------------------------------------------------------------------

std::vector<std::pair<intptr_t, intptr_t>> picked;
// Both refs are stored as integers so that a pick can be compared as a pair. The list belongs to
// this file and xpsim::Reset doesn't empty it, so a test clears it before picking.
void Handler(void* menuRef, void* itemRef) {
  picked.emplace_back(reinterpret_cast<intptr_t>(menuRef), reinterpret_cast<intptr_t>(itemRef));
}

TEST(Menus, SubmenuOfThePluginsMenuAndPickingByPath) {
  xpsim::Reset();
  picked.clear();
  XPLMMenuID plugins = XPLMFindPluginsMenu();
  int item = XPLMAppendMenuItem(plugins, "Ovrilo", nullptr, 1);
  EXPECT_EQ(item, 0);  // indices are the plugin's own
  // The index returned by the append ties the submenu to its parent item, so the item has to exist
  // first. The menu ref 9 reaches the handler along with the ref of the picked item.
  XPLMMenuID sub = XPLMCreateMenu("Ovrilo", plugins, item, Handler, reinterpret_cast<void*>(9));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(XPLMAppendMenuItem(sub, "Assign Functions", reinterpret_cast<void*>(1), 1), 0);
  EXPECT_EQ(XPLMAppendMenuItem(sub, "About", reinterpret_cast<void*>(2), 1), 1);
  EXPECT_EQ(xpsim::MenuItemPaths(), (std::vector<std::string>{"Plugins/Ovrilo", "Plugins/Ovrilo/Assign Functions",
                                                              "Plugins/Ovrilo/About"}));
  EXPECT_TRUE(xpsim::PickMenuItem("Plugins/Ovrilo/About"));
  EXPECT_FALSE(xpsim::PickMenuItem("Plugins/Ovrilo"));  // opens a submenu
  EXPECT_FALSE(xpsim::PickMenuItem("Plugins/Ovrilo/Nothing"));
  EXPECT_FALSE(xpsim::PickMenuItem("Plugins"));
  // The three refused picks didn't reach the handler; the single entry is menu ref 9 with About's
  // item ref 2.
  EXPECT_EQ(picked, (std::vector<std::pair<intptr_t, intptr_t>>{{9, 2}}));
  XPLMDestroyMenu(sub);
  EXPECT_FALSE(xpsim::PickMenuItem("Plugins/Ovrilo/About"));
  // The id of a destroyed menu is refused with -1 rather than an index.
  EXPECT_EQ(XPLMAppendMenuItem(sub, "Late", nullptr, 1), -1);
}

TEST(Menus, CreateMenuRefusesBadArguments) {
  xpsim::Reset();
  XPLMMenuID plugins = XPLMFindPluginsMenu();
  EXPECT_EQ(XPLMCreateMenu("", plugins, 0, Handler, nullptr), nullptr);      // needs a title
  EXPECT_EQ(XPLMCreateMenu("X", plugins, 0, Handler, nullptr), nullptr);     // no item 0 yet
  EXPECT_EQ(XPLMAppendMenuItem(nullptr, "X", nullptr, 1), -1);
  // A null parent puts the menu at the top level, so its path starts with its own title and not
  // with "Plugins".
  XPLMMenuID top = XPLMCreateMenu("Top", nullptr, 0, Handler, nullptr);      // menu bar
  XPLMAppendMenuItem(top, "Go", reinterpret_cast<void*>(3), 1);
  picked.clear();
  EXPECT_TRUE(xpsim::PickMenuItem("Top/Go"));
  EXPECT_EQ(picked.size(), 1u);
}

// ---- Utilities ------------------------------------------------------------------------

TEST(Utilities, SystemPathIsATemporaryRootWithThePluginsFolder) {
  xpsim::Reset();
  char path[512];
  XPLMGetSystemPath(path);
  std::string root = path;
  EXPECT_EQ(root, xpsim::RootPath());
  EXPECT_EQ(root.back(), '/');
  EXPECT_EQ(std::string(XPLMGetDirectorySeparator()), "/");
  // An ofstream creates a file but no folders, so a good stream proves that Resources/plugins is
  // already there.
  std::ofstream probe(root + "Resources/plugins/probe");
  EXPECT_TRUE(probe.good());
  xpsim::Reset();
  // A new root for each session keeps files written in one from being found in the next.
  EXPECT_NE(xpsim::RootPath(), root);
}

TEST(Utilities, VersionsAreConfigurable) {
  xpsim::Reset();
  int xp = 0, xplm = 0, host = 0;
  XPLMGetVersions(&xp, &xplm, &host);
  EXPECT_EQ(xp, 12100);
  EXPECT_EQ(xplm, 410);
  EXPECT_EQ(host, xplm_Host_XPlane);
  xpsim::SetVersions(699, 200);
  // The host pointer may be null when that answer isn't wanted.
  XPLMGetVersions(&xp, &xplm, nullptr);
  EXPECT_EQ(xp, 699);
  EXPECT_EQ(xplm, 200);
}

TEST(Utilities, VersionsFollowTheProfileUnlessSet) {
  // The last row sets just the X-Plane number, yet the switch to xp11 changes neither version:
  // XPLM stays 410 instead of becoming that profile's 303.
  struct Case {
    const char* what;
    const char* reset;
    const char* switchTo;  // SetProfile afterwards, or null
    int setXPlane;         // SetVersions first when not 0
    int xplane, xplm;
  } cases[] = {
      {"xp12", "xp12", nullptr, 0, 12100, 410},
      {"xp11", "xp11", nullptr, 0, 11550, 303},
      {"legacy", "legacy", nullptr, 0, 11550, 303},
      {"switched to xp11", "xp12", "xp11", 0, 11550, 303},
      {"switched back to xp12", "xp11", "xp12", 0, 12100, 410},
      {"set versions survive a switch", "xp12", "xp11", 11000, 11000, 410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset(c.reset);
    // This has to come before the switch, because the case checks that set versions outlast it.
    if (c.setXPlane) xpsim::SetVersions(c.setXPlane);
    if (c.switchTo) {
      ASSERT_TRUE(xpsim::SetProfile(c.switchTo));
    }
    int xp = 0, xplm = 0;
    XPLMGetVersions(&xp, &xplm, nullptr);
    EXPECT_EQ(xp, c.xplane);
    EXPECT_EQ(xplm, c.xplm);
  }
  xpsim::Reset("xp11");
  xpsim::SetVersions(699, 200);
  // The same profile is used again, so a return to 11550 can come only from dropping the 699 set
  // above.
  xpsim::Reset("xp11");  // Reset forgets what was set
  EXPECT_EQ(xpsim::XPlaneVersion(), 11550);
}

TEST(Utilities, DebugStringAppendsToLogTxtAtOnce) {
  xpsim::Reset();
  XPLMDebugString("one\n");
  XPLMDebugString("two\n");
  // The log is read through a separate stream while the session is still running, so text held
  // back in a buffer would be missing here.
  std::ifstream f(xpsim::LogPath());
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), "one\ntwo\n");
  EXPECT_EQ(xpsim::LogText(), "one\ntwo\n");
}

TEST(Utilities, DebugStringOffTheMainThreadIsLoggedAndAMisuse) {
  xpsim::Reset();
  // Joining before the second thread starts fixes the order of the two lines and keeps the calls
  // from overlapping.
  std::thread([] { XPLMDebugString("from a reader thread\n"); }).join();
  std::thread([] { XPLMDebugString("and again\n"); }).join();
  EXPECT_EQ(xpsim::LogText(), "from a reader thread\nand again\n");
  ASSERT_EQ(xpsim::Warnings().size(), 1u);  // once per session
  EXPECT_NE(xpsim::Warnings()[0].find("XPLMDebugString called from a thread other than the main one"),
            std::string::npos);
  xpsim::Reset();
  XPLMDebugString("main\n");
  EXPECT_TRUE(xpsim::Warnings().empty());
}

TEST(Utilities, KeyStrokesAndButtonsAreRecordedWithTheirFrame) {
  xpsim::Reset();
  // Three frames put the frame number at 3, which the key stroke records; one more before the
  // release gives that event 4.
  xpsim::RunFrames(3);
  XPLMCommandKeyStroke(xplm_key_otto_hdg);
  XPLMCommandButtonPress(xplm_joy_start_0);
  EXPECT_TRUE(xpsim::IsButtonHeld(xplm_joy_start_0));
  xpsim::RunFrames(1);
  XPLMCommandButtonRelease(xplm_joy_start_0);
  EXPECT_FALSE(xpsim::IsButtonHeld(xplm_joy_start_0));
  ASSERT_EQ(xpsim::KeyStrokes().size(), 1u);
  EXPECT_EQ(xpsim::KeyStrokes()[0].key, 12);
  EXPECT_EQ(xpsim::KeyStrokes()[0].frame, 3);
  ASSERT_EQ(xpsim::ButtonEvents().size(), 2u);
  EXPECT_TRUE(xpsim::ButtonEvents()[0].pressed);
  EXPECT_EQ(xpsim::ButtonEvents()[1].frame, 4);
  xpsim::ClearRecords();
  EXPECT_TRUE(xpsim::KeyStrokes().empty());
}

// A key is found by its full name, by the name without its prefix or by its number as text. Keys
// and buttons are numbered separately: 93 is tranID as a key and lanlights as a button. An unknown
// name gives -1, and an id without a name gives an empty string.
TEST(Utilities, KeyAndButtonNames) {
  EXPECT_EQ(xpsim::KeyIdByName("xplm_key_otto_hdg"), 12);
  EXPECT_EQ(xpsim::KeyIdByName("otto_hdg"), 12);
  EXPECT_EQ(xpsim::KeyIdByName("12"), 12);
  EXPECT_EQ(xpsim::KeyIdByName("tranID"), 93);
  EXPECT_EQ(xpsim::KeyIdByName("nonsense"), -1);
  EXPECT_EQ(xpsim::ButtonIdByName("xplm_joy_start_0"), 2);
  EXPECT_EQ(xpsim::ButtonIdByName("lanlights"), 93);
  EXPECT_EQ(xpsim::KeyName(0), "xplm_key_pause");
  EXPECT_EQ(xpsim::ButtonName(94), "");
}

TEST(Utilities, ReactionsRunAfterTheRecordAndResetRemovesThem) {
  xpsim::Reset();
  // A view key: no default reaction of the host touches the parking brake for it.
  const char* brake = "sim/flightmodel/controls/parkbrake";
  size_t recordedFirst = 0;
  // The reaction sees one key stroke already recorded, which proves the order. It captures locals
  // by reference, so it must be removed before the test ends; the Reset below does that.
  xpsim::AddKeyReaction([&](int key) {
    recordedFirst = xpsim::KeyStrokes().size();
    if (key == xplm_key_zoomin) xpsim::SetValue(brake, 0.25);
  });
  XPLMCommandKeyStroke(xplm_key_zoomin);
  EXPECT_EQ(recordedFirst, 1u);
  EXPECT_EQ(xpsim::GetValue(brake), 0.25);
  xpsim::Reset();
  XPLMCommandKeyStroke(xplm_key_zoomin);
  // With the reaction still in place the brake would read 0.25 again.
  EXPECT_EQ(xpsim::GetValue(brake), 1);
}

TEST(Utilities, TheGearTravelsWhenItsHandleMovesLegsLockingOneAfterAnother) {
  const char* handle = "sim/cockpit/switches/gear_handle_status";
  const char* deploy = "sim/aircraft/parts/acf_gear_deploy";
  auto legs = [&] {
    return std::vector<double>{xpsim::GetValue(deploy, 0), xpsim::GetValue(deploy, 1),
                               xpsim::GetValue(deploy, 2)};
  };
  xpsim::Reset();
  // Ratios set by hand stay where they are while the handle does not move.
  xpsim::SetValue(deploy, 0.5, 1);
  xpsim::RunFrames(30);
  EXPECT_EQ(legs(), (std::vector<double>{1, 0.5, 1}));
  // Puts the second leg back to 1 so that all three start the retraction fully down.
  xpsim::SetValue(deploy, 1, 1);
  // Taking the journal also empties it, so the text compared at the end starts with the handle's
  // move.
  xpsim::TakeJournal();
  xpsim::SetValue(handle, 0);
  xpsim::RunSeconds(1.0);
  for (double v : legs()) {
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  xpsim::RunSeconds(1.0);  // leg 1 takes 2 s, the others longer
  EXPECT_EQ(xpsim::GetValue(deploy, 0), 0);
  EXPECT_GT(xpsim::GetValue(deploy, 2), 0);
  // That makes 4.1 s in all, a little more than the slowest leg needs.
  xpsim::RunSeconds(2.1);  // leg 3 takes 4 s
  EXPECT_EQ(legs(), (std::vector<double>{0, 0, 0}));
  xpsim::SetValue(handle, 1);  // and back down
  xpsim::RunSeconds(4.1);
  EXPECT_EQ(legs(), (std::vector<double>{1, 1, 1}));
  std::string journal;
  for (const std::string& line : xpsim::TakeJournal()) journal += line + "\n";
  // Each direction gives one line at the start and one at the end of travel, however many legs
  // arrive in between.
  EXPECT_EQ(journal,
            "aircraft: gear travelling up\naircraft: gear up\n"
            "aircraft: gear travelling down\naircraft: gear down and locked\n");
}

}  // namespace
