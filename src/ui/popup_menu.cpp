/*
 * Turns an item list into a menu window and reports the item the user picks. OpenPopupMenu parses
 * the list, lays the items out and creates a window over the whole area; drawing and clicks then
 * use that one stored layout, so the highlight and the pick agree. The open menu lives in gMenu
 * and the window's refcon points at the same object, which lets the callbacks ignore a menu that
 * is no longer current. Closing empties gMenu before the window is destroyed.
 */
#include "ui/popup_menu.h"

#include <algorithm>
#include <memory>

#include "base/guard.h"
#include "sdk/gl.h"
#include "sdk/xplm.h"
#include "ui/popup_look.h"

namespace xpov {

// The views point into the caller's text and are valid only as long as it is.
std::vector<std::string_view> SplitItems(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Yields one entry per raw item, separators and empty items included, so an index here is also the
// index the button uses. The separator test comes before the "(" is removed: "(-" is a disabled
// item showing "-", not a line.
std::vector<PopupItem> ParsePopupItems(std::string_view list) {
  std::vector<PopupItem> items;
  for (std::string_view raw : SplitItems(list)) {
    const bool separator = raw == "-";
    const bool disabled = !raw.empty() && raw.front() == '(';
    if (disabled) raw.remove_prefix(1);
    items.push_back({std::string(raw), !separator && !disabled, separator});
  }
  return items;
}

// Places the items relative to the menu first, then the menu on screen. With 12-pixel items and
// current 2, that item's top is -24; for y = 500 the menu's top goes to 524, which puts the item
// at 500.
MenuLayout LayoutPopupMenu(const std::vector<PopupItem>& items, int charWidth, int x, int y,
                           int current) {
  MenuLayout m;
  size_t longest = 0;
  for (const PopupItem& item : items) longest = std::max(longest, item.text.size());
  m.columnWidth = static_cast<int>(longest) * charWidth + 35;

  int cx = 0, cy = 0, lowest = 0;
  bool lastStartedColumn = false;
  for (const PopupItem& item : items) {
    const int height = item.separator ? kMenuSeparatorHeight : kMenuItemHeight;
    m.items.push_back({cx, cy, cx + m.columnWidth, cy - height});
    cy -= height;
    lowest = std::min(lowest, cy);
    // The item that crosses the depth stays: a column holds 60 items of 12 pixels.
    lastStartedColumn = cy < -kMenuColumnDepth;
    if (lastStartedColumn) {
      cx += m.columnWidth;
      cy = 0;
      m.columnStarts.push_back(cx);
    }
  }
  if (lastStartedColumn) m.columnStarts.pop_back();  // no item went there

  int ox = 0, oy = 0;
  current = std::max(current, 0);
  if (current < static_cast<int>(m.items.size())) {
    ox = m.items[static_cast<size_t>(current)].left;
    oy = m.items[static_cast<size_t>(current)].top;
  }
  const int columns = static_cast<int>(m.columnStarts.size()) + 1;
  MenuBox& s = m.screen;
  s = {x - ox, y - oy, x + columns * m.columnWidth - ox, y + lowest - oy};
  auto shift = [&s](int dx, int dy) {
    s.left += dx;
    s.right += dx;
    s.top += dy;
    s.bottom += dy;
  };
  // The later shift wins when the menu does not fit: one wider than 1014 - 10 = 1004 pixels keeps
  // its left edge at 10 and runs over on the right, and one too tall keeps its top at 738.
  if (s.right > kMenuRightLimit) shift(kMenuRightLimit - s.right, 0);
  if (s.left < kMenuLeftLimit) shift(kMenuLeftLimit - s.left, 0);
  if (s.bottom < kMenuBottomLimit) shift(0, kMenuBottomLimit - s.bottom);
  if (s.top > kMenuTopLimit) shift(0, kMenuTopLimit - s.top);
  return m;
}

// Boxes are half-open, so neighbouring items never share a point: a first item of 12 pixels covers
// dy -12 to -1. Separators and disabled items are returned too, so callers must check enabled.
int MenuItemAt(const MenuLayout& m, int x, int y) {
  const int dx = x - m.screen.left, dy = y - m.screen.top;
  for (size_t i = 0; i < m.items.size(); ++i) {
    const MenuBox& b = m.items[i];
    if (b.left <= dx && dx < b.right && b.bottom <= dy && dy < b.top) return static_cast<int>(i);
  }
  return -1;
}

namespace {

struct PopupMenu {
  XPLMWindowID window = nullptr;
  std::vector<PopupItem> items;
  MenuLayout layout;
  PopupPickFn pick = nullptr;
  void* reference = nullptr;
};

// At most one menu is open: the window covers the whole area and takes every click.
std::unique_ptr<PopupMenu> gMenu;

constexpr NinePatch kMenuPatch{70, 82, 100, 112, 315, 329, 339, 357};
constexpr float kHiliteAlpha = 0.25f;

void Line(int x0, int y0, int x1, int y1) {
  glBegin(GL_LINES);
  glVertex2i(x0, y0);
  glVertex2i(x1, y1);
  glEnd();
}

void Quad(int left, int bottom, int right, int top) {
  glBegin(GL_QUADS);
  glVertex2i(left, top);
  glVertex2i(right, top);
  glVertex2i(right, bottom);
  glVertex2i(left, bottom);
  glEnd();
}

// The texture reaches past the menu box, 8 pixels at each side, 13 below and 2 above. Both ways
// end in the plain state, which the column lines drawn next need.
void DrawBackground(const MenuBox& s) {
  if (TexturedLook()) {
    UseTexturedState();
    glColor4f(1, 1, 1, 1);
    DrawNinePatch(s.left - 8, s.bottom - 13, s.right + 8, s.top + 2, kMenuPatch);
    UsePlainState();
    return;
  }
  UsePlainState();
  SetMenuColor(kMenuBackground);
  Quad(s.left, s.bottom, s.right, s.top);
  SetMenuColor(kMenuLite);
  glBegin(GL_LINE_STRIP);
  glVertex2i(s.left, s.bottom);
  glVertex2i(s.left, s.top);
  glVertex2i(s.right, s.top);
  glEnd();
  SetMenuColor(kMenuDark);
  glBegin(GL_LINE_STRIP);
  glVertex2i(s.left, s.bottom);
  glVertex2i(s.right, s.bottom);
  glVertex2i(s.right, s.top);
  glEnd();
}

void DrawHilite(int x0, int yt, int x1, int yb) {
  if (TexturedLook()) {
    XPLMSetGraphicsState(0, 0, 0, 0, 1, 0, 0);
    SetMenuAlpha(kHiliteAlpha);
    SetMenuColor(kMenuHilite);
    // Later SetMenuColor calls share this alpha, so it goes back to 1 at once; the current colour
    // has already taken the 0.25.
    SetMenuAlpha(1.0f);
  } else {
    UsePlainState();
    SetMenuColor(kMenuHilite);
  }
  Quad(x0, yb, x1, yt);
}

void DrawMenu(const PopupMenu& menu) {
  int mx = 0, my = 0;
  XPLMGetMouseLocation(&mx, &my);
  const int under = MenuItemAt(menu.layout, mx, my);
  const MenuBox& s = menu.layout.screen;
  DrawBackground(s);
  for (int start : menu.layout.columnStarts) {
    SetMenuColor(kMenuDark);
    Line(s.left + start - 1, s.top, s.left + start - 1, s.bottom);
    SetMenuColor(kMenuLite);
    Line(s.left + start, s.top, s.left + start, s.bottom);
  }
  float enabledText[3], disabledText[3];
  GetMenuColor(kMenuText, enabledText);
  GetMenuColor(kMenuTextDisabled, disabledText);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const PopupItem& item = menu.items[i];
    const MenuBox& b = menu.layout.items[i];
    const int x0 = s.left + b.left, x1 = s.left + b.right;
    const int yt = s.top + b.top, yb = s.top + b.bottom;
    if (item.separator) {
      UsePlainState();  // the text drawn before left texturing on
      SetMenuColor(kMenuLite);
      Line(x0, yt - 1, x1, yt - 1);
      SetMenuColor(kMenuDark);
      Line(x0, yt, x1, yt);
      continue;
    }
    if (item.enabled && static_cast<int>(i) == under) DrawHilite(x0, yt, x1, yb);
    if (item.text.empty()) continue;
    XPLMDrawString(item.enabled ? enabledText : disabledText, x0 + 18, yb + 2,
                   item.text.c_str(), nullptr, kMenuFontId);
  }
}

void DrawMenuWindow(XPLMWindowID, void* refcon) {
  Guarded("the popup menu", [refcon] {
    if (gMenu && gMenu.get() == refcon) DrawMenu(*gMenu);
  });
}

void MenuKey(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

// Every mouse event is the menu's; the first mouse-up closes it, with or without a pick.
int MenuClick(XPLMWindowID, int x, int y, XPLMMouseStatus status, void* refcon) {
  return Guarded("the popup menu", 1, [&] {
    if (status != xplm_MouseUp || !gMenu || gMenu.get() != refcon) return 1;
    int item = MenuItemAt(gMenu->layout, x, y);
    // A mouse-up over a separator or a disabled item closes the menu like one outside it.
    if (item >= 0 && !gMenu->items[static_cast<size_t>(item)].enabled) item = -1;
    // Closed before the owner hears of the pick, so whatever it does (closing its
    // window, opening another menu) meets no half-closed menu.
    std::unique_ptr<PopupMenu> menu = std::move(gMenu);
    XPLMDestroyWindow(menu->window);
    // Called with -1 too, so the owner also hears of a close without a pick. The local pointer
    // owns the menu until the return, even if the callback opens another.
    if (menu->pick) menu->pick(item, menu->reference);
    return 1;
  });
}

}  // namespace

void OpenPopupMenu(int x, int y, std::string_view list, int current, PopupPickFn pick,
                   void* reference) {
  ClosePopupMenu();
  auto menu = std::make_unique<PopupMenu>();
  menu->items = ParsePopupItems(list);
  menu->layout = LayoutPopupMenu(menu->items, MenuFont().width, x, y, current);
  menu->pick = pick;
  menu->reference = reference;
  // The window keeps the raw pointer, which stays valid when ownership moves into gMenu below.
  menu->window = XPLMCreateWindow(0, kMenuAreaHeight, kMenuAreaWidth, 0, 1, DrawMenuWindow,
                                  MenuKey, MenuClick, menu.get());
  // Without a window the menu is freed on return, gMenu stays empty and pick is not called.
  if (menu->window) gMenu = std::move(menu);
}

void ClosePopupMenu() {
  if (!gMenu) return;
  std::unique_ptr<PopupMenu> menu = std::move(gMenu);
  XPLMDestroyWindow(menu->window);
}

void ClosePopupMenuOf(void* reference) {
  if (gMenu && gMenu->reference == reference) ClosePopupMenu();
}

bool IsPopupMenuOpen() { return gMenu != nullptr; }

}  // namespace xpov
