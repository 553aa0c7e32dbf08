// The small OS HID interface the device layer is written against. One backend per
// platform (hidraw on Linux) plus the simulated host's virtual bus; no OS type crosses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xpov::hid {

struct DeviceInfo {
  std::string path;      // what Backend::open takes (the current device node)
  std::string identity;  // stays the same when the module returns to the same port
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

// Outcomes of Device::read besides a positive byte count.
enum ReadOutcome : int {
  kReadGone = -1,    // device removed: further reads will not succeed
  kReadError = -2,   // transient failure: back off and try again
  kReadWoken = -3,   // cancel() was called
  kReadTimeout = -4, // no report came within the read's time limit
};

// Time limits of Device::read, in milliseconds; a positive value waits at most that long.
constexpr int kReadBlock = -1;  // no limit: wait for a report, the removal or cancel()
constexpr int kReadPoll = 0;    // take a report that is waiting already, never wait

class Device {
 public:
  virtual ~Device() = default;
  // Vendor and product id of what this handle is open on now; false if it cannot tell.
  virtual bool ids(uint16_t& vendorId, uint16_t& productId) = 0;
  // Input report length including the report id byte; 0 when unknown.
  virtual int inputReportLength() = 0;
  // Waits at most timeoutMs (kReadBlock: no limit, kReadPoll: not at all) for one whole
  // input report and returns its length, or kReadGone, kReadError, kReadWoken or
  // kReadTimeout. A read that times out loses nothing: a report arriving later goes to a
  // later read. Only one thread reads a device at a time.
  virtual int read(uint8_t* buffer, int length, int timeoutMs) = 0;
  // Wakes a blocked read and makes every later read return kReadWoken. Thread-safe.
  virtual void cancel() = 0;
  // Synchronous feature reports, report id in byte 0, length counting it.
  virtual bool sendFeature(const uint8_t* report, int length) = 0;
  virtual int getFeature(uint8_t* report, int length) = 0;  // bytes read, or -1
};

class Backend {
 public:
  // arrived true: a device appeared; false: it went away (only identity and path are set).
  using Notify = std::function<void(bool arrived, const DeviceInfo& device)>;

  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual std::vector<DeviceInfo> enumerate() = 0;
  virtual std::unique_ptr<Device> open(const std::string& path) = 0;
  // Starts delivering arrival and removal notices on a thread of the backend's.
  virtual bool startMonitor(Notify notify) = 0;
  // Stops them; when it returns no notice is running or will run.
  virtual void stopMonitor() = 0;
};

// The simulated host's virtual bus when the host offers one, else the platform backend.
Backend& ActiveBackend();

}  // namespace xpov::hid
