// Records what the input callback receives.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "device/models.h"

namespace xpov::testing {

// Input records are copied from the thread that runs the callback into one process-wide list,
// which test threads poll or copy out; mu_ guards both sides. The list outlives a single test, so
// it must be cleared before the next one counts events.
struct InputEvent {
  int32_t model;
  int32_t unit;
  std::vector<uint8_t> record;
};

class EventLog {
 public:
  static EventLog& instance() {
    static EventLog log;
    return log;
  }
  // Suitable for OVDev_SetInputCallback.
  static int32_t Callback(int32_t model, int32_t unit, const void* data) {
    instance().add(model, unit, data);
    return 0;
  }
  void add(int32_t model, int32_t unit, const void* data) {
    const int row = device::ModelRowOfCode(model);
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> lock(mu_);
    // The bytes are copied, so data need only be valid during the call. The length comes from the
    // model table; an unknown code (row below 0) is logged with an empty record.
    events_.push_back({model, unit, {bytes, bytes + (row < 0 ? 0 : device::kModels[row].recordSize)}});
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.clear();
  }
  std::vector<InputEvent> events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  // Waits (at most 5 s) until at least n events were seen.
  bool waitFor(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (events_.size() >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(mu_);
    return events_.size() >= n;
  }

 private:
  std::mutex mu_;
  std::vector<InputEvent> events_;
};

}  // namespace xpov::testing
