// Process-wide state of the plugin shell. Main thread only.
#pragma once

#include "sdk/xplm.h"

namespace xpov {

constexpr int kStatusTextSize = 200;

struct ShellState {
  void* moduleInstance = nullptr;  // none on Linux: the device layer needs no window handle
  int xplaneVersion = 0;           // from XPLMGetVersions at start
  int debugLevel = 0;              // leading integer of CONFIG/Debug
  bool configurationLoaded = false;
  int overlayTicks = 0;            // 0..6
  XPLMWindowID statusOverlay = nullptr;
  bool showUnitCounts = false;
  char statusText[kStatusTextSize] = {};
};

ShellState& Shell();

// Copies text into the overlay's line, cut to fit.
void SetStatusText(const char* text);

// Writes a line to the simulator's log (adds the newline if missing) and, when asked,
// shows it on the overlay.
void LogLine(const char* text, bool showOnOverlay);

// Any thread: keeps a line for the simulator's log, written by the next FlushQueuedLog on
// the main thread (the SDK is called from the main thread only).
void QueueLogLine(const char* text);
void FlushQueuedLog();

}  // namespace xpov
