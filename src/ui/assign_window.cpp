#include "ui/assign_window.h"

#include <cstdint>

#include "base/guard.h"
#include "base/log.h"

namespace xpov {

// The window itself is not part of this build yet: say so instead of opening nothing.
void OnAssignMenuItem(void*, void* itemRef) {
  if (reinterpret_cast<intptr_t>(itemRef) != 1) return;
  Guarded("the Plugins menu", [] {
    LogLine("XPOV: the Assign Functions window is not available in this build; edit XPOV.ini",
            true);
  });
}

void CloseAssignWindow() {}

}  // namespace xpov
