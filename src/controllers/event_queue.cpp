#include "controllers/event_queue.h"

#include <chrono>
#include <cstdio>

#include "base/guard.h"
#include "base/log.h"
#include "controllers/collections.h"

namespace xpov {

namespace event_queue_detail {
constinit ControlEventQueue gQueue;
unsigned gReportedDrops = 0;
}  // namespace event_queue_detail

namespace {

using event_queue_detail::gReportedDrops;

ControlEventQueue& Queue() { return event_queue_detail::gQueue; }

using Clock = std::chrono::steady_clock;
constexpr auto kDropLineInterval = std::chrono::seconds(5);
Clock::time_point gLastDropLine;  // main thread only
bool gDropLineWritten = false;

}  // namespace

void ReportDroppedEvents(Clock::time_point now) {
  const unsigned dropped = Queue().dropped();
  if (dropped == gReportedDrops) return;
  // A flood drops on every frame: one line per interval, counting all of them. The
  // count stays waiting meanwhile, so the line after a quiet spell is not lost.
  if (gDropLineWritten && now >= gLastDropLine && now - gLastDropLine < kDropLineInterval)
    return;
  char line[160];
  snprintf(line, sizeof line,
           "XPOV: control events dropped: %u (more came at once than the %d the queue holds)",
           dropped - gReportedDrops, ControlEventQueue::kCapacity);
  gReportedDrops = dropped;
  gLastDropLine = now;
  gDropLineWritten = true;
  LogLine(line, Tracing());
}

bool ControlEventQueue::push(const ControlEvent& event) {
  // Acquire pairs with the release in pop: once the lower count is seen, the freed entry has been
  // copied out.
  if (count_.load(std::memory_order_acquire) >= kCapacity) {
    countDropped(1);
    return false;
  }
  entries_[writeIndex_] = event;
  writeIndex_ = (writeIndex_ + 1) % kCapacity;
  count_.fetch_add(1, std::memory_order_release);
  return true;
}

bool ControlEventQueue::pop(ControlEvent& event) {
  if (count_.load(std::memory_order_acquire) <= 0) return false;
  event = entries_[readIndex_];
  readIndex_ = (readIndex_ + 1) % kCapacity;
  // Only now may the producer reuse the entry.
  count_.fetch_sub(1, std::memory_order_release);
  return true;
}

int ControlEventQueue::freeSlots() const {
  return kCapacity - count_.load(std::memory_order_acquire);
}

void ControlEventQueue::discardAll() {
  readIndex_ = writeIndex_;
  count_.store(0, std::memory_order_release);
}

ControlEventQueue& EventQueue() { return Queue(); }

int32_t ModuleInputCallback(int32_t modelCode, int32_t unitIndex, const void* record) {
  if (record == nullptr) return 1;
  // A reader thread: whatever goes wrong in decoding costs this report, not the thread.
  Guarded("the input callback", [&] {
    const int unit = unitIndex & 0xFFFF;
    ModuleController* controller = FindController(modelCode, unit);
    if (controller == nullptr) return;

    ControlEventQueue& queue = Queue();
    // Only the consumer can change the count meanwhile, and it only lowers it, so this room cannot
    // shrink before the pushes below.
    int capacity = queue.freeSlots();
    if (capacity > kMaxChangesPerReport) capacity = kMaxChangesPerReport;
    ControlChange changes[kMaxChangesPerReport];
    const int found =
        controller->DecodeReport(static_cast<const uint8_t*>(record), changes, capacity);
    // With 3 free slots and 5 changes found, 3 are queued and 2 counted as dropped.
    const int taken = found < capacity ? found : capacity;
    for (int i = 0; i < taken; ++i)
      queue.push(ControlEvent{modelCode, unit, changes[i].control, changes[i].value});
    if (found > taken) queue.countDropped(found - taken);
  });
  return 1;
}

int DrainControlEvents() {
  ControlEventQueue& queue = Queue();
  int handled = 0;
  ControlEvent event;
  // Bounded, so a producer that never pauses cannot hold the frame.
  for (int i = 0; i < ControlEventQueue::kCapacity && queue.pop(event); ++i) {
    if (ModuleController* c = FindController(event.modelCode, event.unitIndex))
      Guarded("handling a control", [&] { c->HandleControl(event.control, event.value); });
    ++handled;
  }
  ReportDroppedEvents(Clock::now());
  return handled;
}

}  // namespace xpov
