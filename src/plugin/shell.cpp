#include "plugin/shell.h"

#include <cstdio>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace xpov {

ShellState& Shell() {
  static ShellState state;
  return state;
}

void SetStatusText(const char* text) {
  snprintf(Shell().statusText, sizeof Shell().statusText, "%s", text ? text : "");
}

void LogLine(const char* text, bool showOnOverlay) {
  // Whole, however long: a cut line would lose its newline and the next would run on.
  std::string line = text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  XPLMDebugString(line.c_str());
  if (showOnOverlay) SetStatusText(text);
}

namespace {
std::mutex gQueuedMutex;
std::vector<std::string> gQueued;
std::atomic<bool> gQueuedAny{false};  // lets the every-frame flush skip the lock
constexpr size_t kMaxQueuedLines = 64;  // a flood of device messages must not grow memory
}  // namespace

void QueueLogLine(const char* text) {
  std::lock_guard<std::mutex> lock(gQueuedMutex);
  if (gQueued.size() < kMaxQueuedLines) gQueued.emplace_back(text);
  gQueuedAny.store(true, std::memory_order_release);
}

void FlushQueuedLog() {
  if (!gQueuedAny.load(std::memory_order_acquire)) return;
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(gQueuedMutex);
    gQueuedAny.store(false, std::memory_order_relaxed);
    lines.swap(gQueued);
  }
  for (const std::string& line : lines) LogLine(line.c_str(), false);
}

}  // namespace xpov
