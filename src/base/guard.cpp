#include "base/guard.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "base/log.h"

namespace xpov {

namespace {
std::atomic<unsigned> gFailures{0};
std::mutex gReportedMutex;
const char* gReported[32] = {};  // places already logged (string literals)
int gReportedCount = 0;
}  // namespace

void ReportFailure(const char* where, const char* what) noexcept {
  gFailures.fetch_add(1, std::memory_order_relaxed);
  try {
    {
      std::lock_guard<std::mutex> lock(gReportedMutex);
      for (int i = 0; i < gReportedCount; ++i)
        if (strcmp(gReported[i], where) == 0) return;
      if (gReportedCount < static_cast<int>(std::size(gReported)))
        gReported[gReportedCount++] = where;
    }
    // Queued: this may be a reader thread, and the SDK is for the main thread only.
    std::string line = "XPOV: ";
    line += what ? what : "error";
    line += " (in ";
    line += where;
    line += "); that step was skipped";
    QueueLogLine(line.c_str());
  } catch (...) {
    // Out of memory while reporting: the count above still tells.
  }
}

unsigned FailureCount() noexcept { return gFailures.load(std::memory_order_relaxed); }

}  // namespace xpov
