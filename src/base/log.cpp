#include "base/log.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <cstdio>

namespace xpov {

namespace log_detail {
constinit std::atomic<bool> gQueuedAny{false};
}  // namespace log_detail

namespace {

using log_detail::gQueuedAny;
int gDebugLevel = 0;               // main thread only
StatusSink gStatusSink = nullptr;  // main thread only
LineSink gLineSink = nullptr;      // main thread only

std::mutex gQueuedMutex;
std::vector<std::string> gQueued;
constexpr size_t kMaxQueuedLines = 64;  // a flood of device messages must not grow memory
}  // namespace

int DebugLevel() { return gDebugLevel; }
void SetDebugLevel(int level) { gDebugLevel = level; }

void SetLogSink(LineSink sink) { gLineSink = sink; }

void SetStatusSink(StatusSink sink) { gStatusSink = sink; }
void ShowStatus(const char* text) {
  if (gStatusSink != nullptr) gStatusSink(text ? text : "");
}

void LogLine(const char* text, bool showStatus) {
  // Whole, however long: a cut line would lose its newline and the next would run on.
  std::string line = text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  if (gLineSink != nullptr)
    gLineSink(line.c_str());
  else
    fputs(line.c_str(), stderr);
  if (showStatus) ShowStatus(text);
}

void QueueLogLine(const char* text) {
  std::lock_guard<std::mutex> lock(gQueuedMutex);
  if (gQueued.size() < kMaxQueuedLines) gQueued.emplace_back(text ? text : "");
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
