// The item list of a popup button and the menu it opens: the items laid out in columns,
// placed so that the current item lies on the button, shown in a window of its own until
// the next mouse-up it receives. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xpov {

// The raw items of a ";"-separated list. A ";" at the very end starts no item, two in a
// row make an empty one: "A;B;" has two items, "A;;B" three, "" none.
std::vector<std::string_view> SplitItems(std::string_view list);

// One item as the menu shows it.
struct PopupItem {
  std::string text;  // shown text: a disabled item loses its leading "("
  bool enabled;      // not a separator and not written with a leading "("
  bool separator;    // written exactly "-": a line, never picked
};
std::vector<PopupItem> ParsePopupItems(std::string_view list);

constexpr int kMenuItemHeight = 12;
constexpr int kMenuSeparatorHeight = 2;
// The menu window covers the 1024 by 768 area the window is laid out on; the menu itself
// is kept within these limits (below the top, room for X-Plane's menu bar).
constexpr int kMenuAreaWidth = 1024;
constexpr int kMenuAreaHeight = 768;
constexpr int kMenuLeftLimit = 10;
constexpr int kMenuRightLimit = 1014;
constexpr int kMenuBottomLimit = 10;
constexpr int kMenuTopLimit = 738;
constexpr int kMenuColumnDepth = 718;  // an item reaching below this starts a new column

struct MenuBox {
  int left, top, right, bottom;
};

struct MenuLayout {
  // Per item, offsets from the menu's top-left corner (top 0 or below).
  std::vector<MenuBox> items;
  // The x offset at which each column after the first starts.
  std::vector<int> columnStarts;
  int columnWidth = 0;
  MenuBox screen{};  // the menu on screen
};

// Columns as wide as the longest item (charWidth each) plus 35; the current item's
// top-left corner at (x, y), then moved onto the area. A negative current counts as 0,
// one beyond the last places the menu's own corner there.
MenuLayout LayoutPopupMenu(const std::vector<PopupItem>& items, int charWidth, int x, int y,
                           int current);

// The item under a screen point, or -1.
int MenuItemAt(const MenuLayout& layout, int x, int y);

// Called once when the menu closes: the picked item, or -1 when the mouse-up was outside
// every enabled item (or the menu was closed by its owner).
using PopupPickFn = void (*)(int item, void* reference);

// Opens the menu; one already open closes first, without a pick.
void OpenPopupMenu(int x, int y, std::string_view list, int current, PopupPickFn pick,
                   void* reference);
// Closes the open menu, if any, without a pick (its callback is not called).
void ClosePopupMenu();
// Closes it only when it was opened with this reference (its button is going away).
void ClosePopupMenuOf(void* reference);
bool IsPopupMenuOpen();

}  // namespace xpov
