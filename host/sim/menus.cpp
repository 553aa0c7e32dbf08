// Menus: the Plugins menu, plugin menus and submenus, picking an item by its path.
#include <sstream>

#include "state.h"

namespace xpsim::detail {

namespace {

// A null handle is turned down quietly, while an unknown one also gets a warning that names the
// API function in call. The pointer is looked up by value before the cast, so a stale handle is
// never dereferenced.
Menu* MenuOf(XPLMMenuID id, const char* call) {
  if (!id) return nullptr;
  if (!S().menuHandles.count(id)) {
    Warn(std::string(call) + " with a menu that does not exist (destroyed or junk)");
    return nullptr;
  }
  return static_cast<Menu*>(id);
}

// The path a person reads: a submenu is named by the item it hangs on.
std::string PathOf(const Menu* m) {
  if (!m->parent) return m->name;
  const Menu* p = m->parent;
  // When parentItem no longer fits the parent's item list, the menu's own name stands in. A
  // submenu on item 2, named "B", of a root named "A" gives "A/B".
  std::string item = m->parentItem >= 0 && m->parentItem < static_cast<int>(p->items.size())
                         ? p->items[m->parentItem].name
                         : m->name;
  return PathOf(p) + "/" + item;
}

// Marks the menu and the live submenus below it dead and withdraws their handles, so MenuOf turns
// them down from then on. The Menu objects stay in S().menus, which is why other code has to test
// alive.
void Kill(Menu* m) {
  m->alive = false;
  S().menuHandles.erase(m);
  for (MenuItem& item : m->items)
    if (item.submenu && item.submenu->alive) Kill(item.submenu);
}

// Depth first, each item before the items of its submenu. An item that opens a submenu is listed
// too, although PickMenuItem returns false for it.
void CollectPaths(const Menu* m, const std::string& prefix, std::vector<std::string>& out) {
  for (const MenuItem& item : m->items) {
    std::string path = prefix + "/" + item.name;
    out.push_back(path);
    if (item.submenu && item.submenu->alive) CollectPaths(item.submenu, path, out);
  }
}

}  // namespace

// Unhooks the menu from its parent's item first, so that item becomes an ordinary one that
// PickMenuItem can pick.
void KillMenu(Menu* m) {
  if (m->parent) {
    for (MenuItem& item : m->parent->items)
      if (item.submenu == m) item.submenu = nullptr;
  }
  Kill(m);
}

}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

bool PickMenuItem(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/')) parts.push_back(part);
  if (parts.size() < 2) return false;
  Menu* menu = nullptr;
  for (auto& m : S().menus)
    if (m->alive && !m->parent && m->name == parts[0]) menu = m.get();
  // For "A/B/C", "A" chose the root menu above, "B" must carry a live submenu, and "C" is the item
  // whose handler runs. If "B" has none, menu becomes null, the loop ends and the result is false.
  for (size_t i = 1; menu && i < parts.size(); ++i) {
    MenuItem* found = nullptr;
    for (MenuItem& item : menu->items)
      if (item.name == parts[i]) {
        found = &item;
        // Of items with equal names in one menu, the first one wins.
        break;
      }
    if (!found) return false;
    if (i + 1 < parts.size()) {
      menu = found->submenu && found->submenu->alive ? found->submenu : nullptr;
      continue;
    }
    if (found->submenu && found->submenu->alive) return false;  // opens a submenu
    Journal("menu item " + Quote(path) + " picked");
    // The handler is plugin code and may change the menus, so nothing reads menu or found after
    // it. An item in a menu without a handler still counts as picked.
    if (menu->handler) menu->handler(menu->menuRef, found->ref);
    return true;
  }
  return false;
}

std::vector<std::string> MenuItemPaths() {
  std::vector<std::string> out;
  for (auto& m : S().menus)
    if (m->alive && !m->parent) CollectPaths(m.get(), m->name, out);
  return out;
}

}  // namespace xpsim

using namespace xpsim;
using namespace xpsim::detail;

XPLMMenuID XPLMFindPluginsMenu(void) { return S().pluginsMenu; }

XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                          XPLMMenuHandler_f inHandler, void* inMenuRef) {
  if (!inName || !*inName) return nullptr;  // even a submenu needs a title
  Menu* parent = nullptr;
  if (inParentMenu) {
    parent = MenuOf(inParentMenu, "XPLMCreateMenu");
    if (!parent || inParentItem < 0 || inParentItem >= static_cast<int>(parent->items.size()))
      return nullptr;
  }
  Sim& s = S();
  // Each Menu is allocated on its own, so its address can serve as the handle while the list
  // grows.
  s.menus.push_back(std::make_unique<Menu>());
  Menu* m = s.menus.back().get();
  m->name = inName;
  m->parent = parent;
  m->parentItem = parent ? inParentItem : -1;
  m->handler = inHandler;
  m->menuRef = inMenuRef;
  // PurgePlugin uses this mark to kill the menu when the plugin is unloaded.
  m->byPlugin = PluginLoaded();
  s.menuHandles.insert(m);
  if (parent) {
    // An item carries at most one submenu: hanging a second on it kills the first with everything
    // below it.
    Menu* old = parent->items[inParentItem].submenu;
    if (old && old->alive) KillMenu(old);
    parent->items[inParentItem].submenu = m;
  }
  Journal("menu " + Quote(PathOf(m)) + " created");
  return m;
}

// The index returned is what XPLMCreateMenu takes as inParentItem to hang a submenu on this item;
// -1 means that nothing was added.
int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef,
                       int /*inDeprecatedAndIgnored*/) {
  Menu* m = MenuOf(inMenu, "XPLMAppendMenuItem");
  if (!m || !inItemName) return -1;
  m->items.push_back({inItemName, inItemRef, nullptr, PluginLoaded()});
  Journal("menu item " + Quote(PathOf(m) + "/" + inItemName) + " added");
  return static_cast<int>(m->items.size()) - 1;
}

void XPLMDestroyMenu(XPLMMenuID inMenuID) {
  Menu* m = MenuOf(inMenuID, "XPLMDestroyMenu");
  if (!m) return;
  if (m == S().pluginsMenu) {
    Warn("XPLMDestroyMenu on the Plugins menu");
    return;
  }
  std::string path = PathOf(m);
  KillMenu(m);
  Journal("menu " + Quote(path) + " destroyed");
}
