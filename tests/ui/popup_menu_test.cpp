// The popup menu: its items, columns of 60, placement on the button and onto the area, what
// it draws (texts, separators, highlight, backgrounds in both looks), picks on mouse-up
// over enabled items only, the item-picked message up the parent chain, and its lifetime.
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/gl.h"
#include "ui/popup_fixture.h"

namespace xpov::testing {
namespace {

// With the default prefix each item takes nine characters with its ";", so item n starts at offset
// 9 * n, up to 999. The ";" after the last item adds no empty item.
std::string Numbered(int n, const char* prefix = "ITEM_") {
  std::string list;
  for (int i = 0; i < n; ++i) {
    char item[16];
    snprintf(item, sizeof item, "%s%03d;", prefix, i);
    list += item;
  }
  return list;
}

// A ";" ends an item rather than parting two, so ";" is one empty item and "" is none. Only an
// item that is exactly "-" is a separator; a leading "(" disables the item and is removed once, so
// "((x" becomes "(x".
TEST(PopupItems, SplitAndParsed) {
  struct Case {
    std::string list;
    std::vector<std::string> texts;
    std::vector<int> kinds;  // 1 enabled, 0 disabled, 2 separator
  } cases[] = {
      {"A;B;", {"A", "B"}, {1, 1}},
      {"A;;B", {"A", "", "B"}, {1, 1, 1}},
      {"A;B", {"A", "B"}, {1, 1}},
      {";", {""}, {1}},
      {"", {}, {}},
      {"-;(Off);((x;(", {"-", "Off)", "(x", ""}, {2, 0, 0, 0}},
      {"--;-x", {"--", "-x"}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Both functions must count alike, because an index into the parsed items is also used as an
    // index into the split ones.
    EXPECT_EQ(SplitItems(c.list).size(), c.texts.size());
    std::vector<std::string> texts;
    std::vector<int> kinds;
    for (const PopupItem& item : ParsePopupItems(c.list)) {
      texts.push_back(item.text);
      kinds.push_back(item.separator ? 2 : item.enabled ? 1 : 0);
      // The kind of 2 hides the enabled flag, so a separator marked as enabled would go unnoticed
      // without this check.
      EXPECT_FALSE(item.separator && item.enabled);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(kinds, c.kinds);
  }
}

// A column is 35 plus the character width times the longest text: "ITEM_000" at 7 pixels gives 91.
// Items are 12 high and separators 2. The menu is raised by the height of the items above the
// current one, then moved to lie within 10 to 1014 across and 10 to 738 up.
TEST(PopupLayout, ColumnsPlacementAndTheArea) {
  const std::string longItem(100, 'W');
  struct Case {
    const char* what;
    std::string list;
    // x and y are the button's top left corner. For current item 5 of twenty the top becomes 519 +
    // 5 * 12 = 579. An index outside the list raises nothing.
    int x, y, current;
    MenuBox screen;
    // Offsets from the menu's left edge, for the columns after the first; empty when there is one
    // column.
    std::vector<int> columnStarts;
  } cases[] = {
      {"current item 5 on the button", Numbered(20), 522, 519, 5, {522, 579, 613, 339}, {}},
      {"60 items: one column", Numbered(60), 100, 730, 0, {100, 730, 191, 10}, {}},
      {"61 items: a second column with the last", Numbered(61), 100, 730, 0, {100, 730, 282, 10}, {91}},
      {"120 items: no empty third column", Numbered(120), 100, 730, 0, {100, 730, 282, 10}, {91}},
      {"current in the second column, moved up", Numbered(61), 500, 400, 60, {409, 730, 591, 10}, {91}},
      {"long items push it left", longItem + ";B;", 522, 519, 0, {279, 519, 1014, 495}, {}},
      {"current near the bottom", Numbered(20), 300, 50, 19, {300, 278, 391, 38}, {}},
      {"first item near the bottom: moved up", Numbered(20), 300, 50, 0, {300, 250, 391, 10}, {}},
      {"above 738: moved down", Numbered(20), 300, 700, 10, {300, 738, 391, 498}, {}},
      {"left of 10: moved right", Numbered(20), 0, 519, 0, {10, 519, 101, 279}, {}},
      {"beyond the last: its own corner", Numbered(20), 300, 500, 25, {300, 500, 391, 260}, {}},
      {"negative: as the first", Numbered(20), 300, 500, -3, {300, 500, 391, 260}, {}},
      {"separators are 2 high", "A;-;B", 300, 500, 2, {300, 514, 342, 488}, {}},
      {"a disabled item is as wide as its text", "(Off);B", 300, 500, 0, {300, 500, 363, 476}, {}},
      {"no items", "", 300, 500, 0, {300, 500, 335, 500}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 7 is the character width in pixels.
    const MenuLayout m = LayoutPopupMenu(ParsePopupItems(c.list), 7, c.x, c.y, c.current);
    EXPECT_EQ(std::vector<int>({m.screen.left, m.screen.top, m.screen.right, m.screen.bottom}),
              std::vector<int>({c.screen.left, c.screen.top, c.screen.right, c.screen.bottom}));
    EXPECT_EQ(m.columnStarts, c.columnStarts);
  }
  const MenuLayout m = LayoutPopupMenu(ParsePopupItems(Numbered(61)), 7, 100, 730, 0);
  ASSERT_EQ(m.items.size(), 61u);
  EXPECT_EQ(m.items[59].bottom, -720);  // the 60th crosses 718 and stays
  // Item boxes count from the menu's top left corner with y going down into negative values, and
  // each column starts again at 0.
  EXPECT_EQ(std::vector<int>({m.items[60].left, m.items[60].top, m.items[60].right, m.items[60].bottom}),
            std::vector<int>({91, 0, 182, -12}));
  // The menu itself would hang below the area at this position and be moved, yet the item boxes
  // stay the same because they are relative to it.
  const MenuLayout s = LayoutPopupMenu(ParsePopupItems("A;-;B"), 7, 0, 0, 0);
  EXPECT_EQ(s.items[1].top, -12);
  EXPECT_EQ(s.items[1].bottom, -14);
  EXPECT_EQ(s.items[2].top, -14);
}

// The menu spans 100 to 282 across and 730 down to 10. An item owns its left and bottom edges but
// not its right and top ones, so neighbours share no point: y 718 belongs to item 0 and 717 to
// item 1.
TEST(PopupLayout, ItemUnderAPoint) {
  const MenuLayout m = LayoutPopupMenu(ParsePopupItems(Numbered(61)), 7, 100, 730, 0);
  struct Case {
    int x, y, item;
  } cases[] = {
      {100, 729, 0},   // left edge and just below the top
      {100, 730, -1},  // the top edge is outside
      {190, 718, 0},   // right edge excluded: 191 is the next column
      {191, 729, 60},
      {100, 718, 0},   // an item's bottom edge is its own
      {100, 717, 1},
      {100, 11, 59},
      {100, 10, 59},
      {100, 9, -1},
      {99, 700, -1},
      {282, 729, -1},
      {200, 600, -1},  // below the second column's only item
  };
  for (const Case& c : cases) EXPECT_EQ(MenuItemAt(m, c.x, c.y), c.item) << c.x << "," << c.y;
}

// One of each kind: indices 0, 1 and 5 are plain items, 2 is disabled, 3 a separator and 4 an
// empty item that can still be picked.
const char* const kMixed = "No Selection;AP_MASTER;(Off);-;;LAST";
// With the popup at row 0 and current item 1, 7-pixel characters: columns 119 wide.
constexpr int kMenuL = 522, kMenuT = 531, kMenuR = 641, kMenuB = 469;

TEST_F(PopupTest, MenuOpensOnTheButtonAndDrawsItsItems) {
  // Two greys far apart, so that the first colour channel alone tells an enabled text from a
  // disabled one.
  for (int i = 0; i < 3; ++i) {
    xpsim::SetValue("sim/graphics/colors/menu_text_rgb", 0.9f, i);
    xpsim::SetValue("sim/graphics/colors/menu_text_disabled_rgb", 0.3f, i);
  }
  XPWidgetID popup = Popup(kMixed);
  XPSetWidgetProperty(popup, kPopupCurrentItem, 1);
  Open(popup);
  ASSERT_TRUE(IsPopupMenuOpen());  // the mouse-up of the opening click went to the button
  EXPECT_EQ(PlainWindows(), 1);
  const std::vector<xpsim::WindowInfo> windows = xpsim::Windows();
  const auto menu = std::find_if(windows.begin(), windows.end(), [](auto& w) { return !w.widgetRoot; });
  // The menu's window covers the whole screen, not just the box that is drawn. That is how a click
  // beside the items still reaches the menu and closes it.
  EXPECT_EQ(std::vector<int>({menu->left, menu->top, menu->right, menu->bottom}),
            std::vector<int>({0, 768, 1024, 0}));
  struct Seen {
    std::string text;
    int x, y;
    float grey;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const xpsim::DrawnText& t : TextsOf(MenuWindow())) {
    seen.push_back({t.text, t.x, t.y, t.color[0]});
    EXPECT_EQ(t.font, kMenuFontId);
  }
  // Six items give four texts: the separator and the empty item draw none. Each text sits 18 right
  // of the menu's edge and 2 above its item's bottom, so the first is at 519 + 2 = 521.
  EXPECT_EQ(seen, (std::vector<Seen>{{"No Selection", kMenuL + 18, 521, 0.9f},
                                    {"AP_MASTER", kMenuL + 18, 509, 0.9f},
                                    {"Off)", kMenuL + 18, 497, 0.3f},
                                    {"LAST", kMenuL + 18, 471, 0.9f}}));
  // The separator: a light line over a dark one at its top, drawn untextured after text.
  std::vector<xpsim::DrawnShape> lines;
  float lite[3], dark[3];
  // The colours are read back through the same function instead of being written out, so the check
  // is about which colour goes on which line.
  GetMenuColor(kMenuLite, lite);
  GetMenuColor(kMenuDark, dark);
  for (const xpsim::DrawnShape& s : ShapesOf(MenuWindow()))
    if (s.mode == GL_LINES) lines.push_back(s);
  ASSERT_EQ(lines.size(), 2u);
  // The separator spans 495 to 493: the dark line lies on its top edge and the light one a pixel
  // below. The light line is drawn first.
  EXPECT_EQ(lines[0].vertices[0].y, 494);
  EXPECT_EQ(lines[0].vertices[0].color[0], lite[0]);
  EXPECT_EQ(lines[1].vertices[0].y, 495);
  EXPECT_EQ(lines[1].vertices[0].color[0], dark[0]);
  for (const xpsim::DrawnShape& l : lines) {
    EXPECT_EQ(l.textureUnits, 0);
    EXPECT_EQ(l.vertices[0].x, kMenuL);
    EXPECT_EQ(l.vertices[1].x, kMenuR);
  }
}

TEST_F(PopupTest, MenuBackgroundInBothLooks) {
  for (int version : {699, 12100}) {
    SCOPED_TRACE(version);
    Start(version);
    // Only green is halved, so the light level must be applied to each channel separately for both
    // colour checks below to hold.
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_r", 1.0f);
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_g", 0.5f);
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_b", 1.0f);
    XPWidgetID popup = Popup(kMixed);
    XPSetWidgetProperty(popup, kPopupCurrentItem, 1);
    Open(popup);
    const std::vector<xpsim::DrawnShape> shapes = ShapesOf(MenuWindow());
    ASSERT_FALSE(shapes.empty());
    // The background has to be the first thing drawn, or it would cover the lines, the highlight
    // and the texts.
    const xpsim::DrawnShape& back = shapes[0];
    EXPECT_EQ(back.mode, GL_QUADS);
    if (version < 700) {
      // X-Plane publishes no menu_bkgnd_rgb: the built-in colour times the light level.
      EXPECT_EQ(back.textureUnits, 0);
      ASSERT_EQ(back.vertices.size(), 4u);
      EXPECT_FLOAT_EQ(back.vertices[0].color[0], 0.20703125f);
      EXPECT_FLOAT_EQ(back.vertices[0].color[1], 0.125f);
      EXPECT_EQ(back.vertices[0].x, kMenuL);
      EXPECT_EQ(back.vertices[0].y, kMenuT);
      EXPECT_EQ(back.vertices[2].x, kMenuR);
      EXPECT_EQ(back.vertices[2].y, kMenuB);
      ASSERT_GE(shapes.size(), 3u);
      EXPECT_EQ(shapes[1].mode, GL_LINE_STRIP);
      EXPECT_EQ(shapes[2].mode, GL_LINE_STRIP);
      ASSERT_EQ(shapes[1].vertices.size(), 3u);
      // Each strip joins two edges with three points: this one runs up the left side and along the
      // top, the next along the bottom and up the right side.
      EXPECT_EQ(std::vector<int>({shapes[1].vertices[0].x, shapes[1].vertices[0].y, shapes[1].vertices[1].x,
                                  shapes[1].vertices[1].y, shapes[1].vertices[2].x, shapes[1].vertices[2].y}),
                std::vector<int>({kMenuL, kMenuB, kMenuL, kMenuT, kMenuR, kMenuT}));
      EXPECT_EQ(std::vector<int>({shapes[2].vertices[0].x, shapes[2].vertices[0].y, shapes[2].vertices[1].x,
                                  shapes[2].vertices[1].y, shapes[2].vertices[2].x, shapes[2].vertices[2].y}),
                std::vector<int>({kMenuL, kMenuB, kMenuR, kMenuB, kMenuR, kMenuT}));
    } else {
      EXPECT_EQ(back.textureUnits, 1);
      EXPECT_EQ(back.texture, xpsim::kGeneralInterfaceTexture);
      // The textured background is made of many quads, so its outline is found from the extremes
      // of all their vertices.
      int l = 99999, b = 99999, r = -99999, t = -99999;
      for (const xpsim::DrawnVertex& v : back.vertices) {
        l = std::min(l, v.x);
        b = std::min(b, v.y);
        r = std::max(r, v.x);
        t = std::max(t, v.y);
      }
      // The frame reaches past the items by 8 at each side, 13 below and 2 above. Clicks go by the
      // item boxes, not by this larger frame.
      EXPECT_EQ(std::vector<int>({l, b, r, t}), std::vector<int>({kMenuL - 8, kMenuB - 13, kMenuR + 8, kMenuT + 2}));
      // The first vertex is the top left corner of the bottom left piece, so it carries the
      // patch's left edge, 70, and the top of its bottom row, 329.
      EXPECT_EQ(static_cast<int>(back.vertices[0].s * 512 + 0.5f), 70);
      EXPECT_EQ(static_cast<int>(back.vertices[0].t * 512 + 0.5f), 329);
      // Texturing must be off again once the background is done, or the lines and the highlight
      // would be drawn with the interface texture.
      for (size_t i = 1; i < shapes.size(); ++i) EXPECT_EQ(shapes[i].textureUnits, 0) << i;
    }
  }
}

// The highlight marks exactly what a mouse-up would pick, so disabled items, separators and points
// outside the menu stay unlit.
TEST_F(PopupTest, TheEnabledItemUnderTheMouseIsHighlighted) {
  struct Case {
    int version;
    int x, y;
    bool lit;
    float alpha;
  } cases[] = {
      {12100, 530, 510, true, 0.25f},   // AP_MASTER, translucent
      {699, 530, 510, true, 1.0f},      // opaque before X-Plane 7
      {12100, 530, 485, true, 0.25f},   // the empty item can be picked, so it lights
      {12100, 530, 500, false, 0},      // (Off)
      {12100, 530, 494, false, 0},      // the separator
      {12100, 900, 100, false, 0},      // outside the menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.y));
    Start(c.version);
    XPWidgetID popup = Popup(kMixed);
    XPSetWidgetProperty(popup, kPopupCurrentItem, 1);
    Open(popup);
    xpsim::MoveMouse(c.x, c.y);
    // The highlight belongs to a frame, so one has to be drawn after the mouse has moved.
    xpsim::RunFrames(1);
    float hilite[3];
    GetMenuColor(kMenuHilite, hilite);
    std::vector<xpsim::DrawnShape> lit;
    const std::vector<xpsim::DrawnShape> shapes = ShapesOf(MenuWindow());
    for (size_t i = 1; i < shapes.size(); ++i)  // past the background
      if (shapes[i].mode == GL_QUADS) lit.push_back(shapes[i]);
    ASSERT_EQ(lit.size(), c.lit ? 1u : 0u);
    // An unlit case ends here, since lit[0] does not exist for it.
    if (!c.lit) continue;
    const xpsim::DrawnShape& q = lit[0];
    EXPECT_EQ(q.blending, c.version >= 700);
    EXPECT_EQ(q.textureUnits, 0);
    EXPECT_FLOAT_EQ(q.vertices[0].color[0], hilite[0]);
    EXPECT_FLOAT_EQ(q.vertices[0].color[3], c.alpha);
    EXPECT_EQ(q.vertices[0].x, kMenuL);
    EXPECT_EQ(q.vertices[1].x, kMenuR);
    // The same edges as in the hit test: the bottom belongs to the item and the top does not.
    EXPECT_LE(q.vertices[2].y, c.y);
    EXPECT_GT(q.vertices[0].y, c.y);
    EXPECT_EQ(q.vertices[0].y - q.vertices[2].y, 12);
  }
}

// With 61 items there are two columns and one boundary. The list has no separators, so the only
// line shapes are the pair at that boundary.
TEST_F(PopupTest, ColumnsAreParted) {
  XPWidgetID popup = Popup(Numbered(61));
  Open(popup);
  // 720 high from the button down: moved up onto the area, to 10.
  std::vector<xpsim::DrawnShape> lines;
  for (const xpsim::DrawnShape& s : ShapesOf(MenuWindow()))
    if (s.mode == GL_LINES) lines.push_back(s);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].vertices[0].x, kPopL + 91 - 1);  // dark, then light
  EXPECT_EQ(lines[1].vertices[0].x, kPopL + 91);
  // The lines run the full height of the menu, although the second column holds a single item.
  EXPECT_EQ(lines[0].vertices[0].y, 730);
  EXPECT_EQ(lines[0].vertices[1].y, 10);
  EXPECT_EQ(TextsOf(MenuWindow()).size(), 61u);
}

// The menu acts on the mouse-up and takes the item under that point, wherever the button went
// down. Each case starts with item 1 current, so a pick of another item shows in the property and
// a failed pick leaves it at 1.
TEST_F(PopupTest, PicksOnMouseUpOverEnabledItemsOnly) {
  struct Case {
    const char* what;
    int downX, downY, upX, upY;  // 0, 0 for down: down and up at the same point
    int picked;                  // -1: no pick
  } cases[] = {
      {"AP_MASTER", 0, 0, 530, 510, 1},
      {"No Selection", 0, 0, 530, 525, 0},
      {"LAST", 0, 0, 530, 475, 5},
      {"the empty item", 0, 0, 530, 485, 4},
      {"(Off), disabled", 0, 0, 530, 500, -1},
      {"the separator", 0, 0, 530, 494, -1},
      {"outside every item", 0, 0, 900, 100, -1},
      {"the menu's top edge", 0, 0, 530, kMenuT, -1},
      {"down on one item, up on another", 530, 510, 530, 475, 5},
      {"down on an item, up outside", 530, 510, 900, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(12100);
    XPWidgetID popup = Popup(kMixed);
    XPSetWidgetProperty(popup, kPopupCurrentItem, 1);
    // The callback sits on the button itself, so the message stops there and the receiver and the
    // sender are the same widget.
    XPAddWidgetCallback(popup, Owner);
    Open(popup);
    ASSERT_TRUE(IsPopupMenuOpen());
    // 0 stands for no separate mouse-down, so a case cannot use x 0 as a real position.
    if (c.downX) {
      xpsim::MouseDown(c.downX, c.downY);
      xpsim::MouseDrag(c.upX, c.upY);
      EXPECT_TRUE(IsPopupMenuOpen());  // a down or a drag picks nothing
      xpsim::MouseUp(c.upX, c.upY);
    } else {
      Click(c.upX, c.upY);
    }
    EXPECT_FALSE(IsPopupMenuOpen());  // the first mouse-up closes it, picked or not
    EXPECT_EQ(PlainWindows(), 0);
    if (c.picked < 0) {
      EXPECT_TRUE(Picks().empty());
      // Closing without a pick sends no message and leaves the current item as it was.
      EXPECT_EQ(Prop(popup, kPopupCurrentItem), 1);
      continue;
    }
    ASSERT_EQ(Picks().size(), 1u);  // exactly once
    const Pick& p = Picks()[0];
    EXPECT_EQ(p.widget, popup);
    EXPECT_EQ(p.param1, reinterpret_cast<intptr_t>(popup));
    EXPECT_EQ(p.param2, c.picked);
    // The owner reads the property while it handles the message, so the menu must set it before
    // sending.
    EXPECT_EQ(p.currentThen, c.picked);  // current before the owner hears of it
    EXPECT_EQ(Prop(popup, kPopupCurrentItem), c.picked);
    xpsim::RunFrames(1);
    // The split list keeps the "(" that the button drops, so the two agree only because the picked
    // items here have none.
    EXPECT_EQ(Shown(), std::string(SplitItems(kMixed)[static_cast<size_t>(c.picked)]));
  }
}

TEST_F(PopupTest, ThePickGoesUpTheChainToTheFirstHandler) {
  // Only the window's callback: it hears of the pick, once, from the popup.
  XPWidgetID popup = Popup("A;B;C;");
  // A second button in the same window, 20 lower, to show that the message climbs through parents
  // and does not touch siblings.
  XPWidgetID sibling = Popup("X;Y;", kPopL, kPopT - 20, kPopR, kPopB - 20);
  XPAddWidgetCallback(window_, Owner);
  Open(popup);
  ASSERT_TRUE(ClickItem("C"));
  ASSERT_EQ(Picks().size(), 1u);
  // The receiver is the window, but the first parameter still names the button that sent the pick.
  // An owner with several buttons tells them apart by it.
  EXPECT_EQ(Picks()[0].widget, window_);
  EXPECT_EQ(Picks()[0].param1, reinterpret_cast<intptr_t>(popup));
  EXPECT_EQ(Picks()[0].param2, 2);
  EXPECT_EQ(Prop(sibling, kPopupCurrentItem), 0);
  // A handler on the popup takes it: the window hears nothing.
  Picks().clear();
  // Owner returns 1, which marks the message as handled and ends its way up.
  XPAddWidgetCallback(popup, Owner);
  Open(popup);
  ASSERT_TRUE(ClickItem("A"));
  ASSERT_EQ(Picks().size(), 1u);
  EXPECT_EQ(Picks()[0].widget, popup);
}

// Nine columns of 91 are 819 wide. From the button's left edge at 272 they would end at 1091, so
// the menu is moved left to end at 1014.
TEST_F(PopupTest, PicksInLaterColumnsAndPastFourThousandCharacters) {
  const std::string list = Numbered(500);  // 4500 characters, nine columns
  // The button is 100 wide, which leaves room for the eight characters of ITEM_499, so Shown() can
  // be compared with the whole name.
  XPWidgetID popup = Popup(list, kWinL + 10, kPopT, kWinL + 110, kPopB);
  XPAddWidgetCallback(popup, Owner);
  Open(popup);
  EXPECT_EQ(TextsOf(MenuWindow()).size(), 500u);
  ASSERT_TRUE(ClickItem("ITEM_499"));
  ASSERT_EQ(Picks().size(), 1u);
  EXPECT_EQ(Picks()[0].param2, 499);
  // 499 * 9 is 4491, so the slice starts well past the 4095th character.
  EXPECT_EQ(Prop(popup, kPopupTextOffset), 499 * 9);
  xpsim::RunFrames(1);
  EXPECT_EQ(Shown(), "ITEM_499");
  // Item 499 is in the ninth column, so lining it up with the button would put the left edge at
  // 272 - 8 * 91 = -456. The menu is moved right to 10 instead, and ITEM_061 in the second column
  // can be clicked.
  Open(popup);  // opens on the new current item
  ASSERT_TRUE(ClickItem("ITEM_061"));
  EXPECT_EQ(Picks().back().param2, 61);
}

TEST_F(PopupTest, MenuNeverOutlivesItsButton) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the window and the button
    // passed in.
    void (*end)(XPWidgetID window, XPWidgetID popup);
  } cases[] = {
      {"button destroyed", [](XPWidgetID, XPWidgetID p) { XPDestroyWidget(p, 1); }},
      {"window destroyed with its children", [](XPWidgetID w, XPWidgetID) { XPDestroyWidget(w, 1); }},
      {"closed by its owner", [](XPWidgetID, XPWidgetID) { ClosePopupMenu(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(12100);
    XPWidgetID popup = Popup("A;B;");
    XPAddWidgetCallback(window_, Owner);
    Open(popup);
    ASSERT_TRUE(IsPopupMenuOpen());
    c.end(window_, popup);
    EXPECT_FALSE(IsPopupMenuOpen());
    EXPECT_EQ(PlainWindows(), 0);
    Click(900, 100);  // where the menu was
    xpsim::RunFrames(1);
    // However the menu ended, the owner hears of no pick, neither from the closing nor from the
    // later click.
    EXPECT_TRUE(Picks().empty());
    EXPECT_FALSE(IsPopupMenuOpen());
  }
}

TEST_F(PopupTest, OneMenuAtATime) {
  XPWidgetID first = Popup("A;B;");
  XPWidgetID second = Popup("X;Y;", kPopL, kPopT - 20, kPopR, kPopB - 20);
  XPAddWidgetCallback(window_, Owner);
  Open(first);
  // Closes the menu only if it belongs to the given button. A button can therefore call it without
  // checking whose menu is open.
  ClosePopupMenuOf(second);  // not its menu
  EXPECT_TRUE(IsPopupMenuOpen());
  // Another button's menu replaces it (a click beside the area reaches another window).
  OpenPopupMenu(kPopL, kPopT - 20, "X;Y;", 0, nullptr, second);
  // The first menu's window is gone, not just hidden behind the new one.
  EXPECT_EQ(PlainWindows(), 1);
  // The first button no longer has a menu, so destroying it must leave the other button's menu
  // open.
  XPDestroyWidget(first, 1);
  EXPECT_TRUE(IsPopupMenuOpen());
  // This menu was not opened through Open(), which runs a frame itself, and ClickItem() finds an
  // item by the text drawn in the last frame.
  xpsim::RunFrames(1);
  ASSERT_TRUE(ClickItem("Y"));
  EXPECT_FALSE(IsPopupMenuOpen());
  EXPECT_TRUE(Picks().empty());  // that menu was opened without a pick callback
}

// The owner may tear everything down when it hears of a pick.
int DestroyingOwner(XPWidgetMessage message, XPWidgetID widget, intptr_t, intptr_t) {
  if (message != kPopupItemPicked) return 0;
  // The widget is the window that received the message. Passing 1 destroys its children too,
  // including the button whose pick is still being handled.
  XPDestroyWidget(widget, 1);
  return 1;
}

// After sending the message the menu code may not touch the button or the window, because both can
// be gone by the time the call returns.
TEST_F(PopupTest, OwnerMayDestroyEverythingOnAPick) {
  XPWidgetID popup = Popup("A;B;");
  XPAddWidgetCallback(window_, DestroyingOwner);
  Open(popup);
  ASSERT_TRUE(ClickItem("B"));
  EXPECT_TRUE(xpsim::Windows().empty());
  // A frame after the teardown would run any draw callback left behind, and TearDown turns the
  // simulator's warnings into failures.
  xpsim::RunFrames(1);
}

}  // namespace
}  // namespace xpov::testing

// The plugin's entry points are declared here by hand, outside the namespaces and with C linkage,
// so that the names match the ones X-Plane calls.
extern "C" int XPluginStart(char* outName, char* outSig, char* outDesc);
extern "C" void XPluginStop(void);
extern "C" int XPluginEnable(void);
extern "C" void XPluginDisable(void);

namespace xpov::testing {
namespace {

// Runs the real plugin through its life: start, enable, disable, enable, disable, stop. Both
// disable and stop have to close an open menu themselves.
TEST_F(PopupTest, AnOpenMenuClosesAtDisableAndAtStop) {
  char name[256], sig[256], desc[256];
  ASSERT_EQ(XPluginStart(name, sig, desc), 1);
  ASSERT_EQ(XPluginEnable(), 1);
  XPWidgetID popup = Popup("A;B;");
  XPAddWidgetCallback(popup, Owner);
  // The point lies in the window's lower left corner, away from the button. Without this click the
  // one in Open() could be spent on raising the window and open nothing.
  Click(kWinL + 5, kWinB + 5);  // raises the window above the start-up overlay
  Open(popup);
  ASSERT_TRUE(IsPopupMenuOpen());
  XPluginDisable();
  EXPECT_FALSE(IsPopupMenuOpen());
  ASSERT_EQ(XPluginEnable(), 1);
  // Also shows that a menu closed by disabling can be opened again afterwards.
  Open(popup);
  ASSERT_TRUE(IsPopupMenuOpen());
  XPluginDisable();
  Open(popup);  // the window may stay open while the plugin is disabled
  ASSERT_TRUE(IsPopupMenuOpen());
  // Disable has already run, so this menu was opened after its clean-up and only the stop can
  // close it.
  XPluginStop();
  EXPECT_FALSE(IsPopupMenuOpen());
  EXPECT_EQ(PlainWindows(), 0);
  // Closing at disable or stop is not a pick, so the owner has heard nothing.
  EXPECT_TRUE(Picks().empty());
}

}  // namespace
}  // namespace xpov::testing
