#include "plugin/frame_loop.h"

#include "controllers/framework.h"
#include "plugin/overlay.h"
#include "plugin/shell.h"

namespace xpov {

float EveryFrameCallback(float, float, int, void*) {
  FlushQueuedLog();
  if (DrainControlEvents() > 0) RefreshAllControllers();
  return -1.0f;
}

float HalfSecondCallback(float, float, int, void*) {
  ShellState& s = Shell();
  if (!s.configurationLoaded) {
    LoadAllUnits();
    s.configurationLoaded = true;
    if (s.debugLevel != 0) return 0.5f;
    SetStatusText(kBanner);
  } else {
    RefreshAllControllers();
  }
  if (s.debugLevel != 0) return 0.5f;  // the overlay stays for good
  if (s.overlayTicks >= 6) {
    DestroyStatusOverlay();
    return 0.5f;
  }
  ++s.overlayTicks;
  return 0.5f;
}

}  // namespace xpov
