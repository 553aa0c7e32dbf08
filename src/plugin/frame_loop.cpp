#include "plugin/frame_loop.h"

#include "base/guard.h"
#include "base/log.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "plugin/overlay.h"
#include "plugin/shell.h"

namespace xpov {

namespace {

void EveryFrame() {
  // The frame's reports (its events' and its refresh's) wake the writers once, at its end.
  OVDev_Batch batch;
  FlushQueuedLog();
  // Modules plugged in since the last frame; configured once the first load has run.
  if (AddArrivedUnits(Shell().configurationLoaded) > 0) FlushQueuedLog();
  // Unplugged with a control held down: nothing else lets go of its command.
  ReleaseGoneUnits();
  if (DrainControlEvents() > 0) RefreshAllControllers();
}

void HalfSecond() {
  OVDev_Batch batch;
  ShellState& s = Shell();
  if (!s.configurationLoaded) {
    // Set first: a load that fails part-way is not tried again every half second.
    s.configurationLoaded = true;
    LoadAllUnits();
    if (DebugLevel() != 0) return;
    SetStatusText(kBanner);
  } else {
    RefreshAllControllers();
  }
  if (DebugLevel() != 0) return;  // the overlay stays for good
  if (s.overlayTicks >= 6) {
    DestroyStatusOverlay();
    return;
  }
  ++s.overlayTicks;
}

}  // namespace

float EveryFrameCallback(float, float, int, void*) {
  // Most frames find nothing waiting: one look at all of it, then back to the simulator.
  if (LogLinesQueued() || UnitsArrived() || ControlEventsWaiting())
    Guarded("the every-frame callback", [] { EveryFrame(); });
  return -1.0f;
}

float HalfSecondCallback(float, float, int, void*) {
  Guarded("the half-second callback", [] { HalfSecond(); });
  return 0.5f;
}

}  // namespace xpov
