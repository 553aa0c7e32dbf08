// The plugin's log: lines for the simulator's Log.txt, the trace level ("Debug" of
// section CONFIG) and the one-line status the overlay shows. The bottom of every layer.
#pragma once

#include <atomic>

namespace xpov {

// Lines the status sink receives are cut to this many bytes, terminator included.
constexpr int kStatusTextSize = 200;

// The key "Debug": 1 traces every settings read; any non-zero value keeps the overlay.
int DebugLevel();
void SetDebugLevel(int level);
inline bool Tracing() { return DebugLevel() == 1; }

// Where status lines go (the overlay registers itself); null: nowhere.
using StatusSink = void (*)(const char* text);
void SetStatusSink(StatusSink sink);
// Hands text to the status sink, if any.
void ShowStatus(const char* text);

// Where log lines go: the simulator's log once the plugin has started (XPLMDebugString);
// standard error while nothing is set (tools, tests).
using LineSink = void (*)(const char* line);
void SetLogSink(LineSink sink);

// Main thread: writes a line to the simulator's log (adds the newline if missing) and,
// when asked, shows it as the status line.
void LogLine(const char* text, bool showStatus);

// Any thread: keeps a line for the simulator's log, written by the next FlushQueuedLog on
// the main thread (the SDK is called from the main thread only).
void QueueLogLine(const char* text);
void FlushQueuedLog();

namespace log_detail {
extern std::atomic<bool> gQueuedAny;  // lets the every-frame flush skip the lock
}  // namespace log_detail

// Any thread: a queued line waits for FlushQueuedLog.
inline bool LogLinesQueued() { return log_detail::gQueuedAny.load(std::memory_order_acquire); }

}  // namespace xpov
