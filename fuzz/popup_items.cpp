// Item lists as popup buttons and the window's choice lists read them: the split, the
// shown items, the menu layout on the screen, and the lookup of a stored value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "ui/choice_lists.h"
#include "ui/popup_menu.h"

using namespace xpov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Two bytes steer the layout (current item, where the button is); the rest is the list,
  // and its first line, when there is one, a stored value to look up.
  const int current = data[0] % 80 - 2;
  const int x = data[1] * 5 - 100, y = data[2] * 4 - 100;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const size_t cut = text.find('\n');
  const std::string list = cut == std::string::npos ? text : text.substr(cut + 1);
  const std::string value = cut == std::string::npos ? "" : text.substr(0, cut);

  const auto raw = SplitItems(list);
  const auto items = ParsePopupItems(list);
  FUZZ_CHECK(raw.size() == items.size(), "%zu raw items, %zu shown", raw.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK(raw[i].find(';') == std::string_view::npos, "item %zu holds a ';'", i);
    FUZZ_CHECK(!(items[i].separator && items[i].enabled), "separator %zu is pickable", i);
  }
  FUZZ_CHECK(ChoiceCount(list) == static_cast<int>(items.size()), "count %d, items %zu",
             ChoiceCount(list), items.size());

  if (!items.empty()) {
    const MenuLayout layout = LayoutPopupMenu(items, 7, x, y, current);
    FUZZ_CHECK(layout.items.size() == items.size(), "%zu boxes", layout.items.size());
    // On the area, unless one column is taller than the area itself.
    const bool fits = layout.screen.top - layout.screen.bottom <= kMenuTopLimit - kMenuBottomLimit;
    if (fits && layout.screen.right - layout.screen.left <= kMenuRightLimit - kMenuLeftLimit) {
      FUZZ_CHECK(layout.screen.left >= kMenuLeftLimit && layout.screen.right <= kMenuRightLimit,
                 "menu x %d..%d", layout.screen.left, layout.screen.right);
      FUZZ_CHECK(layout.screen.bottom >= kMenuBottomLimit && layout.screen.top <= kMenuTopLimit,
                 "menu y %d..%d", layout.screen.bottom, layout.screen.top);
    }
    // A point in an item's box finds that item (or one drawn over it).
    for (size_t i = 0; i < layout.items.size() && i < 64; ++i) {
      const MenuBox& b = layout.items[i];
      if (b.right <= b.left || b.top <= b.bottom) continue;
      const int hit = MenuItemAt(layout, layout.screen.left + (b.left + b.right) / 2,
                                 layout.screen.top + (b.top + b.bottom) / 2);
      FUZZ_CHECK(hit >= -1 && hit < static_cast<int>(items.size()), "hit %d", hit);
    }
  }

  // The stored value's item, and the text stored for every index.
  const int found = FindChoiceIndex(list, value);
  FUZZ_CHECK(found >= 0 && (found == 0 || found < static_cast<int>(items.size())),
             "index %d of %zu", found, items.size());
  for (int i = -1; i <= static_cast<int>(items.size()) && i < 64; ++i) {
    const auto stored = ChoiceText(list, i);
    const bool inside = i >= 0 && i < static_cast<int>(items.size());
    FUZZ_CHECK(stored.has_value() == inside, "index %d of %zu", i, items.size());
    if (stored) FUZZ_CHECK(stored->find(';') == std::string::npos, "text %d holds a ';'", i);
  }
  return 0;
}
