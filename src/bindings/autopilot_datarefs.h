// The thirteen datarefs this plugin publishes under "xpov/autopilot/": a view of the
// autopilot that is the same on every simulator version. Magnetic courses and heading
// that fall back to the true ones (with the magnetic variation where it applies), the
// autopilot modes as 0/1 that toggle on any write, and a Mach/knots selector that converts
// the speed target when toggled. The bindings find them by path like any other dataref.
#pragma once

#include "sdk/xplm.h"

namespace xpov {

constexpr int kPublishedAutopilotDatarefs = 13;

// At plugin start. Looks up the simulator datarefs behind them and registers all
// thirteen; a second call while registered does nothing.
void registerAutopilotDatarefs();

// True for the published modes and the Mach selector: a write to one of them toggles it
// (a key stroke, or a converted speed target) whatever value is written. False for null.
bool isTogglingAutopilotDataref(XPLMDataRef ref);

// At plugin stop: unregisters every one, so no other plugin calls into an unloaded
// library, and forgets the simulator handles. Safe to call when nothing is registered.
void unregisterAutopilotDatarefs();

}  // namespace xpov
