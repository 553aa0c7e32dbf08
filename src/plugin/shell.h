// Process-wide state of the plugin shell. Main thread only.
#pragma once

#include "base/log.h"
#include "sdk/xplm.h"

namespace xpov {

struct ShellState {
  void* moduleInstance = nullptr;  // none on Linux: the device layer needs no window handle
  int xplaneVersion = 0;           // from XPLMGetVersions at start
  bool configurationLoaded = false;
  int overlayTicks = 0;            // 0..6
  XPLMWindowID statusOverlay = nullptr;
  bool showUnitCounts = false;
  char statusText[kStatusTextSize] = {};
};

ShellState& Shell();

// Copies text into the overlay's line, cut to fit. The log's status sink.
void SetStatusText(const char* text);

}  // namespace xpov
