// Widgets: callbacks newest first, dispatch modes, properties, descriptors, destruction,
// visibility, and the standard classes a user clicks on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/xplm.h"
#include "xpsim/sim.h"

namespace {

// Which callback saw which message on which widget, in order.
struct Seen {
  std::string who;
  int msg;
  XPWidgetID widget;
  // The second parameter is dropped. The first tells how a create or destroy came about, or which
  // slider moved.
  intptr_t p1;
};
// Shared by the tests in this file and out of reach of xpsim::Reset, so a test clears it after its
// setup; otherwise the messages sent while widgets are created would be counted too.
std::vector<Seen> seen;
std::vector<int> handles;  // messages the "handler" callback accepts

// Drawing messages are left out, so frames do not add entries. It returns 0, so a callback that
// passes this result on does not claim the message.
int Record(const char* who, XPWidgetMessage m, XPWidgetID w, intptr_t p1) {
  if (m == xpMsg_Draw || m == xpMsg_Paint) return 0;
  seen.push_back({who, m, w, p1});
  return 0;
}
int Old(XPWidgetMessage m, XPWidgetID w, intptr_t p1, intptr_t) { return Record("old", m, w, p1); }
// Records before it decides, so a message it accepts is listed as well. What it accepts is
// whatever handles holds at the moment of the call.
int Handler(XPWidgetMessage m, XPWidgetID w, intptr_t p1, intptr_t) {
  Record("handler", m, w, p1);
  return std::find(handles.begin(), handles.end(), m) != handles.end();
}

// One entry per callback call, repeats kept, so the size counts deliveries and the order is the
// order of calls.
std::vector<std::string> Who(int msg) {
  std::vector<std::string> out;
  for (const Seen& s : seen)
    if (s.msg == msg) out.push_back(s.who);
  return out;
}
// The same selection as Who, but by widget: a widget with two recording callbacks appears twice
// for one message.
std::vector<XPWidgetID> Where(int msg) {
  std::vector<XPWidgetID> out;
  for (const Seen& s : seen)
    if (s.msg == msg) out.push_back(s.widget);
  return out;
}

// Taken from the range left to users, so it does not collide with a message of the widget library.
constexpr int kMsg = xpMsg_UserStart + 1;

TEST(Widgets, NewestCallbackFirstUntilOneHandles) {
  xpsim::Reset();
  XPWidgetID w = XPCreateCustomWidget(0, 100, 100, 0, 1, "w", 1, nullptr, Old);
  seen.clear();
  XPAddWidgetCallback(w, Handler);
  ASSERT_EQ(seen.size(), 1u);  // the new callback is told it was added as a subclass
  EXPECT_EQ(seen[0].msg, xpMsg_Create);
  EXPECT_EQ(seen[0].p1, 1);
  struct Case {
    bool handled;
    int mode;
    std::vector<std::string> order;
  } cases[] = {
      {false, xpMode_Direct, {"handler", "old"}},
      {true, xpMode_Direct, {"handler"}},
      {true, xpMode_DirectAllCallbacks, {"handler", "old"}},
      {false, xpMode_Once, {"handler"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    seen.clear();
    handles = c.handled ? std::vector<int>{kMsg} : std::vector<int>{};
    // With xpMode_DirectAllCallbacks the old callback runs last and returns 0, yet the result is
    // 1: one callback that handles the message is enough, whichever comes last.
    EXPECT_EQ(XPSendMessageToWidget(w, kMsg, c.mode, 0, 0), c.handled ? 1 : 0);
    EXPECT_EQ(Who(kMsg), c.order);
  }
}

struct Tree {
  XPWidgetID root, child, grandchild, sibling;
};
// Root holds child and sibling, and child holds grandchild. Each starts with Old as its callback,
// so one message leaves one record per widget reached. The numbers are left, top, right, bottom.
Tree MakeTree() {
  Tree t;
  t.root = XPCreateCustomWidget(0, 200, 200, 0, 1, "root", 1, nullptr, Old);
  t.child = XPCreateCustomWidget(10, 190, 190, 10, 1, "child", 0, t.root, Old);
  t.grandchild = XPCreateCustomWidget(20, 180, 100, 100, 1, "grandchild", 0, t.child, Old);
  t.sibling = XPCreateCustomWidget(10, 50, 50, 10, 1, "sibling", 0, t.root, Old);
  return t;
}

TEST(Widgets, UpChainStopsAtTheFirstParentThatHandles) {
  xpsim::Reset();
  // Left over from an earlier test, handles could make Handler accept kMsg and cut the first chain
  // short.
  handles.clear();
  Tree t = MakeTree();
  XPAddWidgetCallback(t.child, Handler);
  seen.clear();
  EXPECT_EQ(XPSendMessageToWidget(t.grandchild, kMsg, xpMode_UpChain, 0, 0), 0);
  // The child is listed twice because it has two callbacks, Handler and then Old, and neither
  // handles the message, so it goes on to the root.
  EXPECT_EQ(Where(kMsg), (std::vector<XPWidgetID>{t.grandchild, t.child, t.child, t.root}));
  handles = {kMsg};
  seen.clear();
  EXPECT_EQ(XPSendMessageToWidget(t.grandchild, kMsg, xpMode_UpChain, 0, 0), 1);
  // Handler accepts on the child, so neither the child's older callback nor the root is asked.
  EXPECT_EQ(Where(kMsg), (std::vector<XPWidgetID>{t.grandchild, t.child}));
}

TEST(Widgets, RecursiveReachesEveryDescendantDepthFirst) {
  xpsim::Reset();
  handles.clear();
  Tree t = MakeTree();
  seen.clear();
  XPSendMessageToWidget(t.root, kMsg, xpMode_Recursive, 0, 0);
  // The grandchild comes before the sibling; going level by level would swap these two.
  EXPECT_EQ(Where(kMsg), (std::vector<XPWidgetID>{t.root, t.child, t.grandchild, t.sibling}));
}

TEST(Widgets, DestroyWithChildrenDestroysThemFirst) {
  xpsim::Reset();
  Tree t = MakeTree();
  seen.clear();
  XPDestroyWidget(t.root, 1);
  // Children come before their parent at each level: the grandchild before the child, and the root
  // last.
  EXPECT_EQ(Where(xpMsg_Destroy), (std::vector<XPWidgetID>{t.grandchild, t.child, t.sibling, t.root}));
  std::vector<intptr_t> viaParent;
  for (const Seen& s : seen)
    if (s.msg == xpMsg_Destroy) viaParent.push_back(s.p1);
  // The parameter is 1 for a widget destroyed along with its parent and 0 for the one named in the
  // call, here the root, which comes last.
  EXPECT_EQ(viaParent, (std::vector<intptr_t>{1, 1, 1, 0}));
  EXPECT_TRUE(xpsim::Windows().empty());  // the root's window went with it
  EXPECT_TRUE(xpsim::Warnings().empty());
}

TEST(Widgets, DestroyWithoutChildrenLeavesThemParentless) {
  xpsim::Reset();
  Tree t = MakeTree();
  XPDestroyWidget(t.child, 0);
  EXPECT_EQ(XPIsWidgetVisible(t.grandchild), 0);  // no longer in a rooted chain
  // Writing and reading back the descriptor shows that the orphan's id is still valid, although
  // its parent is gone.
  XPSetWidgetDescriptor(t.grandchild, "still here");
  char buf[32] = {};
  XPGetWidgetDescriptor(t.grandchild, buf, sizeof buf);
  EXPECT_STREQ(buf, "still here");
  EXPECT_TRUE(xpsim::Warnings().empty());
}

TEST(Widgets, PropertiesExistOnceSetAndAnnounceChanges) {
  xpsim::Reset();
  XPWidgetID w = XPCreateCustomWidget(0, 10, 10, 0, 1, "", 1, nullptr, Old);
  // Neither 0 nor 1, so the check below fails if the call leaves the flag unwritten.
  int exists = 7;
  EXPECT_EQ(XPGetWidgetProperty(w, xpProperty_UserStart, &exists), 0);
  EXPECT_EQ(exists, 0);
  seen.clear();
  XPSetWidgetProperty(w, xpProperty_UserStart, 42);
  EXPECT_EQ(XPGetWidgetProperty(w, xpProperty_UserStart, &exists), 42);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(XPGetWidgetProperty(w, xpProperty_UserStart, nullptr), 42);
  // One set, one message: the reads before and after it announce nothing.
  ASSERT_EQ(Who(xpMsg_PropertyChanged).size(), 1u);
}

struct DescriptorCase {
  int max;
  const char* expected;  // bytes copied, then the sentinel '#' untouched
};

TEST(Widgets, DescriptorCopiesLikeStrncpy) {
  xpsim::Reset();
  XPWidgetID w = XPCreateCustomWidget(0, 10, 10, 0, 1, "Assign", 1, nullptr, Old);
  // Without a buffer the call still returns the full length, 6 for "Assign", so a caller can ask
  // for the size first.
  EXPECT_EQ(XPGetWidgetDescriptor(w, nullptr, 0), 6);
  // Room for 3 cuts the text and room for 6 just fits it, both without a terminating zero; room
  // for 8 fills the last two bytes with zeros.
  const DescriptorCase cases[] = {{3, "Ass#"}, {6, "Assign#"}, {8, "Assign\0\0#"}};
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.max);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(XPGetWidgetDescriptor(w, buf, c.max), 6);
    // One byte more than max is compared, so a write past the end would show in the '#'. A string
    // comparison would stop at the first zero and miss the padding.
    EXPECT_EQ(std::memcmp(buf, c.expected, static_cast<size_t>(c.max) + 1), 0);
  }
}

TEST(Widgets, GeometryIsGlobalAndVisibilityFollowsParents) {
  xpsim::Reset();
  Tree t = MakeTree();
  int l = 0, top = 0;
  XPGetWidgetGeometry(t.grandchild, &l, &top, nullptr, nullptr);
  // The values given at creation come back unchanged, not as offsets from the child, whose left is
  // 10 and top 190.
  EXPECT_EQ(l, 20);
  EXPECT_EQ(top, 180);
  EXPECT_EQ(XPIsWidgetVisible(t.grandchild), 1);
  XPHideWidget(t.child);
  EXPECT_EQ(XPIsWidgetVisible(t.grandchild), 0);
  XPShowWidget(t.child);
  EXPECT_EQ(XPIsWidgetVisible(t.grandchild), 1);
  // Created visible, but neither a root nor given a parent, so it does not count as visible.
  XPWidgetID loose = XPCreateCustomWidget(0, 1, 1, 0, 1, "", 0, nullptr, Old);
  EXPECT_EQ(XPIsWidgetVisible(loose), 0);
}

TEST(Widgets, BadClassAndJunkIds) {
  xpsim::Reset();
  EXPECT_EQ(XPCreateWidget(0, 1, 1, 0, 1, "", 1, nullptr, 99), nullptr);
  int junk = 0;
  EXPECT_EQ(XPSendMessageToWidget(&junk, kMsg, xpMode_Direct, 0, 0), 0);
  // The unknown class and the pointer that is no widget together leave exactly one warning.
  EXPECT_EQ(xpsim::Warnings().size(), 1u);
}

// What a test or a scenario step sees of the widget tree.
TEST(Widgets, ListedInCreationOrderWithWhatTheUserSees) {
  xpsim::Reset();
  XPWidgetID win = XPCreateWidget(10, 200, 300, 10, 1, "Main", 1, nullptr, xpWidgetClass_MainWindow);
  XPWidgetID shown = XPCreateWidget(20, 190, 80, 178, 1, "a caption", 0, win, xpWidgetClass_Caption);
  XPWidgetID hidden = XPCreateCustomWidget(90, 190, 200, 178, 0, "A;B;", 0, win, Old);
  XPWidgetID loose = XPCreateWidget(0, 5, 5, 0, 1, "not rooted", 0, nullptr, xpWidgetClass_Caption);
  // Destroyed at once, so it must be missing from the list: five widgets are created and four
  // remain.
  XPDestroyWidget(XPCreateWidget(0, 5, 5, 0, 1, "gone", 0, win, xpWidgetClass_Caption), 0);
  const std::vector<xpsim::WidgetInfo> all = xpsim::Widgets();
  ASSERT_EQ(all.size(), 4u);
  struct Want {
    XPWidgetID id, parent;
    // The visible flag is the widget's own. Being shown also needs a visible chain up to a root,
    // so the loose caption is visible but not shown.
    bool visible, shown, root;
    int widgetClass;
    const char* text;
  };
  // In creation order, since the loop compares by index. A custom widget has no standard class and
  // reports -1.
  const Want want[] = {{win, nullptr, true, true, true, xpWidgetClass_MainWindow, "Main"},
                       {shown, win, true, true, false, xpWidgetClass_Caption, "a caption"},
                       {hidden, win, false, false, false, -1, "A;B;"},
                       {loose, nullptr, true, false, false, xpWidgetClass_Caption, "not rooted"}};
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(all[i].id, want[i].id);
    EXPECT_EQ(all[i].parent, want[i].parent);
    EXPECT_EQ(all[i].visible, want[i].visible);
    EXPECT_EQ(all[i].shown, want[i].shown);
    EXPECT_EQ(all[i].root, want[i].root);
    EXPECT_EQ(all[i].widgetClass, want[i].widgetClass);
    EXPECT_EQ(all[i].descriptor, want[i].text);
  }
  EXPECT_EQ(std::vector<int>({all[1].left, all[1].top, all[1].right, all[1].bottom}),
            std::vector<int>({20, 190, 80, 178}));
  // Hiding the window leaves the caption's own flag alone, but the caption is no longer shown.
  XPHideWidget(win);
  EXPECT_FALSE(xpsim::Widgets()[1].shown);
}

// ---- Standard classes, as a user meets them ------------------------------------------

int Window(XPWidgetMessage m, XPWidgetID w, intptr_t p1, intptr_t) {
  Record("window", m, w, p1);
  return m == xpMessage_CloseButtonPushed || m == xpMsg_ScrollBarSliderPositionChanged ||
         m == xpMsg_PushButtonPressed;
}

TEST(StandardWidgets, CaptionsAndTitleAreDrawnText) {
  xpsim::Reset();
  XPWidgetID win = XPCreateWidget(100, 500, 600, 150, 1, "Ovrilo: Assign Functions", 1, nullptr,
                                  xpWidgetClass_MainWindow);
  XPCreateWidget(110, 480, 200, 468, 1, "Function 1", 0, win, xpWidgetClass_Caption);
  XPCreateWidget(110, 460, 200, 448, 0, "hidden", 0, win, xpWidgetClass_Caption);
  xpsim::RunFrames(1);
  std::vector<std::string> texts;
  for (const xpsim::DrawnText& t : xpsim::DrawnTexts()) texts.push_back(t.text);
  // The title comes before the caption inside it, and the caption created hidden adds no text.
  EXPECT_EQ(texts, (std::vector<std::string>{"Ovrilo: Assign Functions", "Function 1"}));
}

TEST(StandardWidgets, CloseBoxSendsCloseButtonPushed) {
  xpsim::Reset();
  XPWidgetID win = XPCreateWidget(100, 500, 600, 150, 1, "W", 1, nullptr, xpWidgetClass_MainWindow);
  XPSetWidgetProperty(win, xpProperty_MainWindowHasCloseBoxes, 1);
  XPAddWidgetCallback(win, Window);
  seen.clear();
  xpsim::MouseDown(300, 300);  // inside, not on the box
  xpsim::MouseUp(300, 300);
  EXPECT_TRUE(Who(xpMessage_CloseButtonPushed).empty());
  // Eight units in from the right edge at 600 and from the top edge at 500, which lies on the
  // close box.
  xpsim::MouseDown(592, 492);
  xpsim::MouseUp(592, 492);
  EXPECT_EQ(Who(xpMessage_CloseButtonPushed).size(), 1u);
}

TEST(StandardWidgets, SliderFollowsTheMouseAndAnnouncesEachChange) {
  xpsim::Reset();
  XPWidgetID win = XPCreateWidget(0, 500, 500, 0, 1, "W", 1, nullptr, xpWidgetClass_MainWindow);
  XPAddWidgetCallback(win, Window);
  XPWidgetID slider = XPCreateWidget(100, 110, 300, 90, 1, "slider", 0, win, xpWidgetClass_ScrollBar);
  XPSetWidgetProperty(slider, xpProperty_ScrollBarType, xpScrollBarTypeSlider);
  XPSetWidgetProperty(slider, xpProperty_ScrollBarMin, 0);
  XPSetWidgetProperty(slider, xpProperty_ScrollBarMax, 100);
  XPSetWidgetProperty(slider, xpProperty_ScrollBarSliderPosition, 50);
  seen.clear();
  // The bar runs from 100 to 300, so 150 is 50 of 200 units along, a quarter of the range 0 to
  // 100: 25.
  xpsim::MouseDown(150, 100);
  EXPECT_EQ(XPGetWidgetProperty(slider, xpProperty_ScrollBarSliderPosition, nullptr), 25);
  xpsim::MouseDrag(400, 100);  // past the end: clamped
  EXPECT_EQ(XPGetWidgetProperty(slider, xpProperty_ScrollBarSliderPosition, nullptr), 100);
  xpsim::MouseUp(400, 100);
  // Two changes, to 25 and then to 100, each heard once by the window; the release at the same
  // spot adds none.
  EXPECT_EQ(Where(xpMsg_ScrollBarSliderPositionChanged), (std::vector<XPWidgetID>{win, win}));
  for (const Seen& s : seen) {
    if (s.msg == xpMsg_ScrollBarSliderPositionChanged) {
      EXPECT_EQ(s.p1, reinterpret_cast<intptr_t>(slider));
    }
  }
}

TEST(StandardWidgets, PushButtonPressesOnReleaseInside) {
  xpsim::Reset();
  XPWidgetID win = XPCreateWidget(0, 500, 500, 0, 1, "W", 1, nullptr, xpWidgetClass_MainWindow);
  XPAddWidgetCallback(win, Window);
  XPCreateWidget(100, 120, 200, 100, 1, "OK", 0, win, xpWidgetClass_Button);
  seen.clear();
  xpsim::MouseDown(150, 110);
  xpsim::MouseUp(450, 450);  // let go outside: no press
  EXPECT_TRUE(Who(xpMsg_PushButtonPressed).empty());
  xpsim::MouseDown(150, 110);
  xpsim::MouseUp(150, 110);
  // The list was not cleared between the two clicks, so this also shows that the first one added
  // nothing later.
  EXPECT_EQ(Who(xpMsg_PushButtonPressed).size(), 1u);
}

}  // namespace

namespace {

// Destroys the widget while its own message is still being delivered, then returns 1 without using
// the id again.
int ClosesItself(XPWidgetMessage m, XPWidgetID w, intptr_t, intptr_t) {
  if (m != xpMessage_CloseButtonPushed) return 0;
  XPDestroyWidget(w, 1);
  return 1;
}

TEST(StandardWidgets, WindowMayDestroyItselfFromItsCloseBox) {
  xpsim::Reset();
  XPWidgetID win = XPCreateWidget(100, 500, 600, 150, 1, "W", 1, nullptr, xpWidgetClass_MainWindow);
  XPSetWidgetProperty(win, xpProperty_MainWindowHasCloseBoxes, 1);
  XPCreateWidget(110, 480, 200, 468, 1, "caption", 0, win, xpWidgetClass_Caption);
  XPAddWidgetCallback(win, ClosesItself);
  // Draws the window once before it goes, so the empty text list after the next frame means
  // something.
  xpsim::RunFrames(1);
  ASSERT_EQ(xpsim::Windows().size(), 1u);
  xpsim::MouseDown(592, 492);
  xpsim::MouseUp(592, 492);
  EXPECT_TRUE(xpsim::Windows().empty());
  xpsim::RunFrames(1);
  EXPECT_TRUE(xpsim::DrawnTexts().empty());
  // This point lay inside the destroyed window; now nothing takes the click.
  EXPECT_FALSE(xpsim::MouseDown(300, 300));
  EXPECT_TRUE(xpsim::Warnings().empty());
}

}  // namespace

namespace {

// Eats the click that raises its window, as a popup button does.
int RaisesFirst(XPWidgetMessage m, XPWidgetID w, intptr_t p1, intptr_t p2) {
  // Returns nonzero when the click was used to bring the window forward. The mark below is then
  // not set, which is how the test tells an eaten click from one that got through.
  if (XPUSelectIfNeeded(m, w, p1, p2, 1)) return 1;
  if (m == xpMsg_MouseDown) XPSetWidgetProperty(w, xpProperty_UserStart, 1);
  return m == xpMsg_MouseDown ? 1 : 0;
}

TEST(Widgets, SelectIfNeededRaisesOnlyABuriedWindow) {
  struct Case {
    const char* what;
    bool other, destroyOther;
    bool eaten;
  } cases[] = {
      {"alone", false, false, false},
      {"under another window", true, false, true},
      {"under a window already destroyed", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset();
    XPWidgetID win = XPCreateWidget(100, 500, 600, 150, 1, "W", 1, nullptr, xpWidgetClass_MainWindow);
    XPWidgetID box = XPCreateCustomWidget(110, 480, 200, 468, 1, "", 0, win, RaisesFirst);
    if (c.other) {
      // The other window covers 0 to 50 across and 0 to 100 up, away from the click at 150, 475.
      // What counts is which window is in front, not whether they overlap.
      XPLMWindowID other = XPLMCreateWindow(0, 100, 50, 0, 1, nullptr, nullptr, nullptr, nullptr);
      if (c.destroyOther) XPLMDestroyWindow(other);
    }
    xpsim::MouseDown(150, 475);
    xpsim::MouseUp(150, 475);
    // A property that was not set reads as 0, so 0 means the click was eaten.
    EXPECT_EQ(XPGetWidgetProperty(box, xpProperty_UserStart, nullptr), c.eaten ? 0 : 1);
    xpsim::MouseDown(150, 475);  // in front now
    EXPECT_EQ(XPGetWidgetProperty(box, xpProperty_UserStart, nullptr), 1);
    EXPECT_TRUE(xpsim::Warnings().empty());
  }
}

}  // namespace
