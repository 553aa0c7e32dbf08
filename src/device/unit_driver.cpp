#include "device/unit_driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/guard.h"
#include "base/os/wake_word.h"
#include "device/ovdev.h"

namespace xpov::device {
namespace {

constexpr int kReadBackoffMs = 100;  // after a transient read failure
constexpr int kLeverPaceMs = 50;     // lever streams: one pass per 50 ms
constexpr int kMaxBacklog = 1024;    // lever streams: most reports taken in one pass
constexpr int kRetryMs = 10;         // own-handle writer: next attempt of a failed report
constexpr int kRduMaxAttempts = 3;
constexpr int kUnknownInputLength = 64;
constexpr int kMaxInputLength = 4096;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool OwnHandle(WriterKind kind) { return kind == WriterKind::kOwn || kind == WriterKind::kOwnRdu; }

// The one word every writer sleeps on, each on a channel of its own choosing, so a pass
// that queued for many units wakes their writers with one call. While a batch is open the
// channels rung are only noted, and rung together when the last batch closes. Never
// destroyed before a writer that may outlive the plugin's stop.
struct WriterBell {
  os::WakeWord word;
  std::atomic<int> batches{0};
  std::atomic<uint32_t> held{0};  // channels rung during the open batches
  std::atomic<uint32_t> nextChannel{0};
  // The relay: waking a hundred writers costs the waking thread a millisecond, so the
  // caller (the simulator's frame) only wakes the relay, which rings for it.
  os::WakeWord relayWord;
  std::atomic<uint32_t> relayed{0};  // channels the relay is to ring
  std::atomic<bool> relayRunning{false};
  std::atomic<bool> relayStop{false};
};
constinit WriterBell gBell;

// Started and ended by the layer's owner (one thread). Never destroyed: a joinable thread
// destroyed at exit would end the process.
std::thread& Relay() {
  static std::thread* relay = new std::thread;
  return *relay;
}

// Rings now, through the relay when there is one.
void RingNow(uint32_t channels) {
  if (!gBell.relayRunning.load()) {
    gBell.word.ring(channels);
    return;
  }
  gBell.relayed.fetch_or(channels);
  gBell.relayWord.ring(1);  // no system call while the relay is awake
  // Stopped meanwhile: its last look may have come before these.
  if (!gBell.relayRunning.load())
    if (const uint32_t left = gBell.relayed.exchange(0)) gBell.word.ring(left);
}

void Ring(uint32_t channels) {
  if (gBell.batches.load() > 0) {
    gBell.held.fetch_or(channels);
    if (gBell.batches.load() > 0) return;  // the close rings it
    // The last batch closed meanwhile and may have missed these: ring what is held.
    channels = gBell.held.exchange(0);
    if (channels == 0) return;
  }
  RingNow(channels);
}

void RelayLoop() {
  while (!gBell.relayStop.load()) {
    // Read before the look: channels handed over after it move the word on.
    const uint32_t seen = gBell.relayWord.value();
    const uint32_t channels = gBell.relayed.exchange(0);
    if (channels != 0)
      gBell.word.ring(channels);
    else
      gBell.relayWord.wait(seen, 1, -1);
  }
  // Whatever came last is still rung.
  if (const uint32_t channels = gBell.relayed.exchange(0)) gBell.word.ring(channels);
}

}  // namespace

void BeginWriterBatch() { gBell.batches.fetch_add(1); }

void EndWriterBatch() {
  if (gBell.batches.fetch_sub(1) != 1) return;
  const uint32_t channels = gBell.held.exchange(0);
  if (channels != 0) RingNow(channels);
}

void StartWriterRelay() {
  if (Relay().joinable()) return;
  gBell.relayStop.store(false);
  try {
    Relay() = std::thread([] { Guarded("the writers' relay", [] { RelayLoop(); }); });
  } catch (...) {
    return;  // no thread to be had: callers ring themselves
  }
  gBell.relayRunning.store(true);
}

void StopWriterRelay() {
  if (!Relay().joinable()) return;
  gBell.relayRunning.store(false);  // rings from now on go straight to the writers
  gBell.relayStop.store(true);
  gBell.relayWord.ring(1);
  Relay().join();
}

bool ReportQueue::pushBack(const Report& report) {
  if (full()) return false;
  ring_[(head_ + count_) & (kCapacity - 1)] = report;
  ++count_;
  return true;
}

void ReportQueue::pushFront(const Report& report) {
  if (count_ >= kCapacity) return;  // cannot happen: one report is out for every put-back
  head_ = (head_ + kCapacity - 1) & (kCapacity - 1);
  ring_[head_] = report;
  ++count_;
}

Report ReportQueue::popFront() {
  Report r = ring_[head_];
  head_ = (head_ + 1) & (kCapacity - 1);
  --count_;
  return r;
}

UnitDriver::UnitDriver(const ModelInfo& model, hid::Backend& backend,
                       const hid::DeviceInfo& device, int unitIndex, InputSink sink)
    : model_(model),
      backend_(backend),
      sink_(sink),
      identity_(Upper(device.identity.empty() ? device.path : device.identity)),
      unitIndex_(unitIndex),
      channel_(1u << (gBell.nextChannel.fetch_add(1) % 32)),
      path_(device.path) {
  begin(true);
}

UnitDriver::~UnitDriver() { stop(); }

std::string UnitDriver::path() const {
  std::lock_guard<std::mutex> lock(mu_);
  return path_;
}

void UnitDriver::setPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  path_ = path;
}

std::unique_ptr<hid::Device> UnitDriver::openChecked(const std::string& path) {
  std::unique_ptr<hid::Device> device = backend_.open(path);
  if (!device) return nullptr;
  // The node may now belong to some other device: never send it our reports.
  uint16_t vendor = 0, product = 0;
  if (!device->ids(vendor, product) || vendor != OVDEV_VENDOR_ID || product != model_.productId)
    return nullptr;
  return device;
}

void UnitDriver::start() { begin(false); }

void UnitDriver::begin(bool initialRead) {
  if (reader_.joinable() || writer_.joinable()) stop();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_.store(false, std::memory_order_release);
    stopDeadline_ = Clock::time_point::max();
    writerDone_ = false;
  }
  const std::string currentPath = path();
  std::unique_ptr<hid::Device> device = openChecked(currentPath);
  hid::Device* working = device.get();
  {
    std::lock_guard<std::mutex> lock(handleMu_);
    working_ = std::move(device);
  }
  if (initialRead) readInitialFeature();  // before the reader can write the state
  int length = 0;
  if (working) {
    length = working->inputReportLength();
    length = length > 0 ? std::min(length, kMaxInputLength) : kUnknownInputLength;
    length = std::max(length, static_cast<int>(model_.inputBytes));
  }
  try {
    // The outer guards are the last net: a thread that ends by an exception ends the
    // process. Inside, each read and each write has its own.
    reader_ = std::thread([this, working, length] {
      Guarded("a unit's reader", [&] { readerLoop(working, length); });
    });
    if (model_.writer != WriterKind::kNone)
      writer_ = std::thread([this, working, currentPath] {
        Guarded("a unit's writer", [&] { writerLoop(working, currentPath); });
        writerEnded();  // the last use of this driver here: it may be gone after
      });
  } catch (...) {
    stop();  // a reader already running must not outlive this driver
    throw;
  }
}

void UnitDriver::stop() {
  beginStop(Clock::time_point::max());
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
  std::lock_guard<std::mutex> lock(handleMu_);
  working_.reset();
}

void UnitDriver::beginStop(Clock::time_point deadline) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_.store(true, std::memory_order_release);
    stopDeadline_ = deadline;
    writerAsleep_ = false;
  }
  // At once and whatever was rung before: inside a batch the rings of the reports queued
  // so far are still held, and whoever stops waits for the writer's drain.
  gBell.word.ring(channel_);
  stopWake_.notify_all();
  // Only start() and stop() replace working_, and they never run at the same time.
  if (working_) working_->cancel();
}

bool UnitDriver::finishStop(Clock::time_point deadline, int& dropped) {
  // A reader always ends soon: its read is woken and its callback is bounded.
  if (reader_.joinable()) reader_.join();
  {
    std::unique_lock<std::mutex> lock(mu_);
    const bool ended = !writer_.joinable() ||
                       writerEndedWake_.wait_until(lock, deadline, [this] { return writerDone_; });
    if (!ended) {
      // Blocked in the system (a feature report waits for the USB timeout): what it has
      // not offered yet is dropped now, and the thread finishes on its own, owning this.
      dropQueued();
      dropped += droppedAtStop_;
      writer_.detach();
      orphaned_ = true;
      return false;
    }
    dropped += droppedAtStop_;
    droppedAtStop_ = 0;
  }
  stop();
  return true;
}

void UnitDriver::writerEnded() {
  bool orphaned = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    writerDone_ = true;
    orphaned = orphaned_;
    writerEndedWake_.notify_all();
  }
  // Nobody else refers to an orphaned driver any more; its reader has been joined.
  if (orphaned) delete this;
}

void UnitDriver::dropQueued() {
  droppedAtStop_ += queue_.size() + asideCount_;
  queue_.clear();
  clearAside();
}

void UnitDriver::clearAside() {
  for (Report& r : aside_) r.length = 0;
  asideCount_ = 0;
}

bool UnitDriver::takeAsleep() {
  const bool asleep = writerAsleep_;
  writerAsleep_ = false;  // one ring is enough until it sleeps again
  return asleep;
}

void UnitDriver::sleepUntilRung(std::unique_lock<std::mutex>& lock) {
  // Read before the lock goes: a report queued after it moves the word on.
  const uint32_t seen = gBell.word.value();
  writerAsleep_ = true;
  lock.unlock();
  gBell.word.wait(seen, channel_, -1);
  lock.lock();
  writerAsleep_ = false;
}

void UnitDriver::readInitialFeature() {
  if (model_.initialFeatureId == 0) return;
  uint8_t buffer[kMaxInputBytes] = {};
  buffer[0] = model_.initialFeatureId;
  const int n = readFeature(buffer, model_.initialFeatureLength);
  if (n <= 0 || model_.decodeInitialFeature == nullptr) return;
  std::lock_guard<std::mutex> lock(mu_);
  model_.decodeInitialFeature(buffer, state_.data());
}

int UnitDriver::readFeature(uint8_t* buffer, int length) {
  std::lock_guard<std::mutex> lock(handleMu_);
  if (!working_) return -1;
  const int n = working_->getFeature(buffer, length);
  return n > length ? length : n;
}

bool UnitDriver::hasWorkingHandle() const {
  std::lock_guard<std::mutex> lock(handleMu_);
  return working_ != nullptr;
}

int UnitDriver::queueLength() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}

bool UnitDriver::writerSleeping() const {
  std::lock_guard<std::mutex> lock(mu_);
  return writerAsleep_;
}

void UnitDriver::waitForStop(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  auto stopping = [this] { return stopRequested(); };
  if (ms < 0)
    stopWake_.wait(lock, stopping);
  else
    stopWake_.wait_for(lock, std::chrono::milliseconds(ms), stopping);
}

void UnitDriver::readerLoop(hid::Device* device, int length) {
  if (device == nullptr) {  // the open failed: nothing to read until the next start
    waitForStop(-1);
    return;
  }
  // A backend that throws is treated as a read that failed for now.
  auto readInto = [&](std::vector<uint8_t>& into, int timeoutMs) {
    return Guarded("reading a unit", int{hid::kReadError},
                   [&] { return device->read(into.data(), length, timeoutMs); });
  };
  std::vector<uint8_t> buffer(static_cast<size_t>(length), 0);
  std::vector<uint8_t> later(model_.pacedReader ? buffer.size() : 0, 0);
  while (!stopRequested()) {
    int n = readInto(buffer, hid::kReadBlock);
    int end = n;  // how the pass's reading ended
    if (n > 0 && model_.pacedReader) {
      // A paced stream hands on where the levers are now: every report that came during
      // the pause is taken and only the newest kept, so no backlog builds and the last
      // position is never left behind (the kernel drops the newest when its buffer fills).
      for (int i = 0; i < kMaxBacklog; ++i) {
        end = readInto(later, hid::kReadPoll);
        if (end <= 0) break;
        buffer.swap(later);
        n = end;
      }
    }
    if (n > 0) {
      if (stopRequested()) break;
      // Decoders read fixed positions: what a short report did not deliver reads as 0.
      if (n < length) std::memset(buffer.data() + n, 0, static_cast<size_t>(length - n));
      std::array<uint8_t, kMaxRecord> record{};
      model_.decode(buffer.data(), record.data());
      {
        std::lock_guard<std::mutex> lock(mu_);
        std::memcpy(state_.data(), record.data(), model_.recordSize);
      }
      Guarded("the input callback", [&] { sink_(model_.code, unitIndex_, record.data()); });
    }
    if (end == hid::kReadGone || end == hid::kReadWoken) {
      waitForStop(-1);  // nothing more will come from this handle
      break;
    }
    if (n <= 0) waitForStop(kReadBackoffMs);
    if (model_.pacedReader) waitForStop(kLeverPaceMs);
  }
}

void UnitDriver::refill() {
  while (asideCount_ > 0 && !queue_.full()) {
    int oldest = -1;
    for (int id = 0; id < kReportIds; ++id)
      if (aside_[id].length != 0 && (oldest < 0 || asideOrder_[id] < asideOrder_[oldest]))
        oldest = id;
    if (oldest < 0) return;
    queue_.pushBack(aside_[oldest]);
    aside_[oldest].length = 0;
    --asideCount_;
  }
}

bool UnitDriver::queue(const Report& report) {
  const int id = report.id();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (id < kReportIds) newest_[id] = report;
    if (!present()) return false;
    if (asideCount_ > 0) refill();  // reports kept aside are older than this one
    if (queue_.pushBack(report)) {
      if (asideCount_ > 0 && id < kReportIds && aside_[id].length != 0) {  // superseded
        aside_[id].length = 0;
        --asideCount_;
      }
      wake = takeAsleep();
    } else if (id < kReportIds) {
      if (aside_[id].length == 0) ++asideCount_;
      aside_[id] = report;
      asideOrder_[id] = ++asideClock_;
    }
  }
  if (wake) Ring(channel_);
  return true;
}

void UnitDriver::setPresent(bool present) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    present_.store(present, std::memory_order_release);
    if (!present) return;
    bool any = false;
    for (const Report& r : newest_) any = any || r.length != 0;
    if (!any) return;
    // The newest report of every id supersedes whatever is still queued.
    queue_.clear();
    clearAside();
    for (const Report& r : newest_)
      if (r.length != 0) queue_.pushBack(r);
    wake = takeAsleep();
  }
  if (wake) Ring(channel_);
}

void UnitDriver::writerLoop(hid::Device* working, std::string path) {
  const bool own = OwnHandle(model_.writer);
  std::unique_ptr<hid::Device> ownDevice;
  bool retrying = false;
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopRequested()) {
    if (queue_.empty()) {
      retrying = false;
      sleepUntilRung(lock);
      continue;
    }
    if (retrying) {
      stopWake_.wait_for(lock, std::chrono::milliseconds(kRetryMs),
                         [this] { return stopRequested(); });
      if (stopRequested()) break;
    }
    const Report report = queue_.popFront();
    refill();
    lock.unlock();

    if (model_.writer == WriterKind::kOwnRdu) ++rduAttempts_;
    // A backend that throws is treated as a report that did not go out.
    const bool sent = Guarded("writing to a unit", false, [&] {
      hid::Device* target = working;
      if (own) {
        if (!ownDevice) ownDevice = openChecked(path);
        target = ownDevice.get();
      }
      return target != nullptr && target->sendFeature(report.bytes, report.length);
    });
    if (!sent && own) ownDevice.reset();  // reopened for the next attempt

    lock.lock();
    retrying = false;
    if (sent) {
      rduAttempts_ = 0;
    } else if (own && !(model_.writer == WriterKind::kOwnRdu && rduAttempts_ >= kRduMaxAttempts)) {
      queue_.pushFront(report);
      retrying = true;
    }
  }
  sendDrained(working, lock);
  lock.unlock();
  ownDevice.reset();
}

// Offers every report still waiting to the device once, on the working handle. A module
// that fails one of them is not answering: offering it the rest would hold the caller
// (the simulator, at disable) for the kernel's timeout on each, so they are dropped. The
// newest report of each id is kept apart and still goes out when the unit returns.
void UnitDriver::sendDrained(hid::Device* working, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    refill();
    if (queue_.empty()) return;
    if (Clock::now() >= stopDeadline_) {  // the shutdown's time is up: the rest is not sent
      dropQueued();
      return;
    }
    const Report report = queue_.popFront();
    lock.unlock();
    const bool sent = Guarded("writing to a unit", false, [&] {
      return working != nullptr && working->sendFeature(report.bytes, report.length);
    });
    lock.lock();
    if (!sent) {
      queue_.clear();
      clearAside();
      return;
    }
  }
}

}  // namespace xpov::device
