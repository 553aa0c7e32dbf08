// The path of a control change from a reader thread to the main thread: a fixed ring of
// events with one producer at a time and one consumer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace xpov {

struct ControlEvent {
  int32_t modelCode;
  int32_t unitIndex;
  int32_t control;
  int32_t value;
};

// Single producer (reader threads, serialised by the device layer's callback mutex), single
// consumer (main thread). An entry is released only after the consumer has read it; when
// the ring is full a new event is dropped and counted, never written over a queued one.
class ControlEventQueue {
 public:
  static constexpr int kCapacity = 128;

  bool push(const ControlEvent& event);  // producer; false when full (counted)
  bool pop(ControlEvent& event);         // consumer; false when empty
  int freeSlots() const;                 // producer: room that is sure to be there
  int size() const { return count_.load(std::memory_order_acquire); }
  void countDropped(int n) { dropped_.fetch_add(n, std::memory_order_relaxed); }
  unsigned dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Forgets every queued event. Only while nothing produces (no callback registered).
  void discardAll();

 private:
  ControlEvent entries_[kCapacity] = {};
  int writeIndex_ = 0;  // producer only
  int readIndex_ = 0;   // consumer only
  std::atomic<int> count_{0};
  std::atomic<unsigned> dropped_{0};
};

ControlEventQueue& EventQueue();

namespace event_queue_detail {
extern ControlEventQueue gQueue;  // constant-initialized: no guard on the every-frame look
extern unsigned gReportedDrops;   // main thread only
}  // namespace event_queue_detail

// Main thread: DrainControlEvents has an event to hand on or drops to report.
inline bool ControlEventsWaiting() {
  const ControlEventQueue& q = event_queue_detail::gQueue;
  return q.size() > 0 || q.dropped() != event_queue_detail::gReportedDrops;
}

// The device layer's input callback: decodes the record of that unit and queues one
// event per change. Always returns 1.
int32_t ModuleInputCallback(int32_t modelCode, int32_t unitIndex, const void* record);

// Main thread, every frame: hands each queued event, in arrival order, to its
// controller, then reports dropped events. Returns the number of events handled.
int DrainControlEvents();

// Main thread: one log line with the number of events dropped since the last line, at
// most one line every few seconds; those dropped meanwhile go into the next line.
void ReportDroppedEvents(std::chrono::steady_clock::time_point now);

}  // namespace xpov
