// An in-process HID backend with scripted devices, for the device layer's tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/hid/hid.h"

namespace xpov::testing {

using Bytes = std::vector<uint8_t>;

// One scripted module. Everything is guarded by mu; use the helpers from tests.
struct FakeUnit {
  std::string identity;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  int inputLength = 8;

  std::mutex mu;
  std::condition_variable cv;
  bool gone = false;
  bool failOpen = false;
  int failSends = 0;       // next N sends fail; negative: every send fails
  bool stallSends = false;  // sends block until cleared
  int readErrors = 0;      // next N reads fail transiently; negative: every read
  // The backend throws (a fault in the OS layer): the next N opens, reads or sends.
  int throwOpens = 0;
  int throwReads = 0;
  int throwSends = 0;
  std::deque<Bytes> input;
  std::map<uint8_t, Bytes> features;  // getFeature replies by id; none: the read fails

  std::vector<Bytes> sent;          // feature reports the unit accepted
  std::vector<std::string> log;     // "open", "close", "send", "fail", in order
  int sendAttempts = 0;
  int reads = 0;
  int opens = 0;
  int openHandles = 0;

  void push(Bytes report);
  void setFailSends(int n);
  void setStall(bool stall);
  void setReadErrors(int n);
  std::vector<Bytes> sentReports();
  int handles();
  int attempts();
  // Polls (1 ms) until pred() holds under mu, at most 5 s; returns pred().
  bool waitUntil(const std::function<bool(FakeUnit&)>& pred);
};

class FakeBackend : public hid::Backend {
 public:
  FakeBackend();
  ~FakeBackend() override;

  // A unit plugged in at `path` before the layer enumerates (no notice).
  std::shared_ptr<FakeUnit> add(const std::string& path, uint16_t productId,
                                const std::string& identity = "", uint16_t vendorId = 0);
  // Plug a unit in at `path` and deliver the arrival notice; returns once it was handled
  // (false when no monitor is running).
  bool plug(const std::shared_ptr<FakeUnit>& unit, const std::string& path);
  // Unplug: reads fail as gone, sends fail, the path is free; delivers the removal notice.
  bool unplug(const std::shared_ptr<FakeUnit>& unit);
  // A raw notice, delivered on the monitor thread.
  bool notify(bool arrived, const hid::DeviceInfo& info);
  // Puts another unit's device at a path without a notice (a reused node).
  void place(const std::shared_ptr<FakeUnit>& unit, const std::string& path);

  int liveDevices() const { return liveDevices_.load(); }
  bool monitoring();
  int enumerations() const { return enumerations_.load(); }

  const char* name() const override { return "fake"; }
  std::vector<hid::DeviceInfo> enumerate() override;
  std::unique_ptr<hid::Device> open(const std::string& path) override;
  bool startMonitor(Notify notify) override;
  void stopMonitor() override;

 private:
  hid::DeviceInfo infoOf(const std::string& path, FakeUnit& unit);
  void monitorLoop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::shared_ptr<FakeUnit>>> nodes_;  // in listing order
  std::atomic<int> liveDevices_{0};
  std::atomic<int> enumerations_{0};

  Notify notify_;
  std::thread monitor_;
  bool monitorStop_ = false;
  struct Notice {
    bool arrived;
    hid::DeviceInfo info;
    uint64_t serial;
  };
  std::deque<Notice> notices_;
  uint64_t posted_ = 0;
  uint64_t handled_ = 0;
};

// Polls (1 ms) until pred() holds, at most 5 s; returns pred().
bool WaitFor(const std::function<bool()>& pred);

// Number of threads of this process.
int ThreadCount();
// ThreadCount() once it equals `expected` (an ended thread may linger for a moment after
// its join), or after 5 s whatever it is then.
int ThreadCountSettled(int expected);

}  // namespace xpov::testing
