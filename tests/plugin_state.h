// What every test of the plugin's own parts starts from.
#pragma once

#include "base/log.h"
#include "bindings/power.h"
#include "controllers/collections.h"
#include "plugin/shell.h"
#include "settings/profiles.h"
#include "sdk/xplm.h"

namespace xpov::testing {

// The plugin's process-wide state as a fresh load has it: the shell's, no trace, the log
// and status lines going where the plugin sends them, the power test's handles looked up
// again, no aircraft known, and every model's collection empty with no event queued. The simulated host is
// the caller's to reset (first).
inline void ResetPluginState() {
  Shell() = ShellState{};
  SetDebugLevel(0);
  SetLogSink(XPLMDebugString);
  SetStatusSink(SetStatusText);
  forgetPowerDatarefs();
  ForgetUserAircraft();
  ClearControllers();
}

}  // namespace xpov::testing
