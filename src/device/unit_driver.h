// One driver per unit: the working device handle, a reader thread that decodes input
// reports and hands them on, and (for models that are written) a writer thread that sends
// the reports queued by the Set operations.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/codecs.h"
#include "device/hid/hid.h"
#include "device/models.h"

namespace xpov::device {

// Reports waiting for a unit's writer, oldest first. Not locked itself: the driver's unit
// lock guards it. Appends stop at kLimit; a report put back at the front always fits.
class ReportQueue {
 public:
  static constexpr int kLimit = 25;

  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  bool full() const { return count_ >= kLimit; }
  // False (and nothing queued) when kLimit reports wait already.
  bool pushBack(const Report& report);
  void pushFront(const Report& report);
  Report popFront();  // only when not empty
  void clear() { head_ = count_ = 0; }

 private:
  // Room for one put back beyond kLimit, rounded up so that positions wrap by a mask.
  static constexpr int kCapacity = 32;
  static_assert(kCapacity > kLimit && (kCapacity & (kCapacity - 1)) == 0);
  std::array<Report, kCapacity> ring_;
  int head_ = 0;
  int count_ = 0;
};

// Reports queued between these two (they nest; any thread) wake their writers together
// when the last batch ends: one system call for a whole refresh pass or frame. Outside a
// batch a queued report wakes its writer at once.
void BeginWriterBatch();
void EndWriterBatch();
// A thread that does the waking for whoever queued, so the caller pays for one wake-up
// however many writers it wakes; without it each caller wakes the writers itself. Started
// and stopped by one thread, with the layer.
void StartWriterRelay();
void StopWriterRelay();

// Receives every decoded input record: (model code, unit index, record).
using InputSink = void (*)(int32_t model, int32_t unit, const void* record);

class UnitDriver {
 public:
  static constexpr int kReportIds = 17;

  // Opens the device, reads the model's initial feature report and starts the threads.
  // The driver exists (and answers by its present flag) even when the open failed.
  UnitDriver(const ModelInfo& model, hid::Backend& backend, const hid::DeviceInfo& device,
             int unitIndex, InputSink sink);
  // Stops (sending what is queued) and releases everything.
  ~UnitDriver();
  UnitDriver(const UnitDriver&) = delete;
  UnitDriver& operator=(const UnitDriver&) = delete;

  using Clock = std::chrono::steady_clock;

  // (Re)starts the threads on a freshly opened working handle; stops first if running.
  void start();
  // Ends the threads (the writer sends what is queued first) and closes the handles.
  void stop();

  // A stop bounded in time, for the shutdown of every unit at once: beginStop asks both
  // threads to end, the writer offering what is queued until the deadline and dropping
  // the rest. finishStop then waits for them until the same deadline. True: stopped, as
  // by stop(). False: the writer is still in a send the system cannot interrupt; it is
  // left to end on its own and then deletes this driver, which the caller must no longer
  // touch. Either way `dropped` is raised by the reports that were never offered.
  void beginStop(Clock::time_point deadline);
  bool finishStop(Clock::time_point deadline, int& dropped);

  const ModelInfo& model() const { return model_; }
  int unitIndex() const { return unitIndex_; }
  // Upper-cased; names the port the unit is plugged into.
  const std::string& identity() const { return identity_; }
  std::string path() const;
  // The device node to open from now on; only while stopped.
  void setPath(const std::string& path);

  bool present() const { return present_.load(std::memory_order_acquire); }
  // Marks the unit gone, or back: a unit coming back shows nothing, so every report id a
  // Set operation asked for is sent again with its newest contents.
  void setPresent(bool present);

  // Remembers the report as the newest of its id and, when the unit is present, queues it
  // (a full queue keeps it aside and queues it when there is room). False: not present.
  bool queue(const Report& report);
  // Runs f(modelState) under the unit lock; false (f not run) when not present.
  template <class F>
  bool withState(F&& f) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!present()) return false;
    f(static_cast<void*>(state_.data()));
    return true;
  }
  // Synchronous feature read on the working handle: bytes read, or -1.
  int readFeature(uint8_t* buffer, int length);

  // For tests and benchmarks.
  int queueLength() const;
  // The writer sleeps until a ring (and none has come for it yet).
  bool writerSleeping() const;
  bool running() const { return reader_.joinable(); }
  bool hasWorkingHandle() const;

 private:
  void begin(bool initialRead);
  std::unique_ptr<hid::Device> openChecked(const std::string& path);
  void readInitialFeature();
  void readerLoop(hid::Device* device, int length);
  void writerLoop(hid::Device* working, std::string path);
  void sendDrained(hid::Device* working, std::unique_lock<std::mutex>& lock);
  void writerEnded();
  void dropQueued();  // unit lock held: everything waiting counts as dropped at stop
  void clearAside();  // unit lock held
  // Unit lock held. Whether the writer sleeps waiting for a ring; it counts as awake
  // from now on, so the reports after this one ring no more.
  bool takeAsleep();
  // Writer, unit lock held: sleeps until a ring of its channel (a report or the stop).
  void sleepUntilRung(std::unique_lock<std::mutex>& lock);
  bool stopRequested() const { return stop_.load(std::memory_order_acquire); }
  // Waits until stop is asked for, or for at most `ms` milliseconds (negative: no limit).
  void waitForStop(int ms);
  // Moves reports kept aside by a full queue into the queue while there is room.
  void refill();

  const ModelInfo& model_;
  hid::Backend& backend_;
  const InputSink sink_;
  const std::string identity_;
  const int unitIndex_;
  const uint32_t channel_;  // the writer's bit of the bell

  // Unit lock: queue, model state, present, remembered reports, how the stop goes.
  mutable std::mutex mu_;
  std::condition_variable stopWake_;
  std::condition_variable writerEndedWake_;
  ReportQueue queue_;
  std::array<Report, kReportIds> newest_{};         // newest report per id (length 0: none)
  std::array<Report, kReportIds> aside_{};          // dropped by a full queue, newest per id
  std::array<uint64_t, kReportIds> asideOrder_{};  // when each was kept aside
  uint64_t asideClock_ = 0;
  int asideCount_ = 0;        // reports aside
  bool writerAsleep_ = false;  // the writer sleeps on its channel of the bell
  // Read in place as the model's packed record: its 16-bit fields must not land on odd
  // addresses whatever comes before it here.
  alignas(8) std::array<uint8_t, kMaxRecord> state_{};
  std::string path_;
  std::atomic<bool> present_{false};
  std::atomic<bool> stop_{false};
  Clock::time_point stopDeadline_ = Clock::time_point::max();  // the drain's end
  int droppedAtStop_ = 0;
  bool writerDone_ = false;  // the writer has left its loop
  bool orphaned_ = false;    // the writer owns this driver now

  mutable std::mutex handleMu_;  // guards working_ against on-demand feature reads
  std::unique_ptr<hid::Device> working_;
  std::thread reader_;
  std::thread writer_;
  int rduAttempts_ = 0;  // writer thread only
};

}  // namespace xpov::device
