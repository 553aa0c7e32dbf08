/*
 * Simulates USB modules and the system that lists them: a test scripts a FakeUnit, and the device
 * layer reaches that same unit through handles opened by path. Unit state is guarded by the unit's
 * mu, the node list and notice queue by the backend's mu_, and the two locks are not held
 * together. Notices are posted by the caller, handled one at a time on a monitor thread and
 * acknowledged by serial, so plug and unplug return true only after the notice was handled.
 */
#include "fake_backend.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

#include <algorithm>
#include <cstring>

namespace xpov::testing {

void FakeUnit::push(Bytes report) {
  std::lock_guard<std::mutex> lock(mu);
  input.push_back(std::move(report));
  // Readers and stalled senders of all handles share this cv; waking just one could wake a thread
  // that cannot use the report.
  cv.notify_all();
}

void FakeUnit::setFailSends(int n) {
  std::lock_guard<std::mutex> lock(mu);
  failSends = n;
}

void FakeUnit::setStall(bool stall) {
  std::lock_guard<std::mutex> lock(mu);
  stallSends = stall;
  cv.notify_all();
}

void FakeUnit::setReadErrors(int n) {
  std::lock_guard<std::mutex> lock(mu);
  readErrors = n;
  cv.notify_all();
}

std::vector<Bytes> FakeUnit::sentReports() {
  std::lock_guard<std::mutex> lock(mu);
  return sent;
}

int FakeUnit::handles() {
  std::lock_guard<std::mutex> lock(mu);
  return openHandles;
}

int FakeUnit::attempts() {
  std::lock_guard<std::mutex> lock(mu);
  return sendAttempts;
}

bool FakeUnit::waitUntil(const std::function<bool(FakeUnit&)>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu);
      // pred runs with mu held, so it must look at the fields directly; sentReports() or handles()
      // would lock the non-recursive mutex a second time.
      if (pred(*this)) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> lock(mu);
  return pred(*this);
}

namespace {

// One open handle. It shares ownership of its unit but only refers to the backend's live counter,
// so it must be destroyed before the FakeBackend.
class FakeDevice : public hid::Device {
 public:
  FakeDevice(std::shared_ptr<FakeUnit> unit, std::atomic<int>& live)
      : unit_(std::move(unit)), live_(live) {
    ++live_;
  }
  ~FakeDevice() override {
    std::lock_guard<std::mutex> lock(unit_->mu);
    // Balances the increment in FakeBackend::open, not one in the constructor.
    --unit_->openHandles;
    unit_->log.push_back("close");
    --live_;
  }

  bool ids(uint16_t& vendorId, uint16_t& productId) override {
    std::lock_guard<std::mutex> lock(unit_->mu);
    vendorId = unit_->vendorId;
    productId = unit_->productId;
    return true;
  }

  int inputReportLength() override {
    std::lock_guard<std::mutex> lock(unit_->mu);
    return unit_->inputLength;
  }

  int read(uint8_t* buffer, int length, int timeoutMs) override {
    std::unique_lock<std::mutex> lock(unit_->mu);
    ++unit_->reads;
    if (unit_->throwReads > 0) {
      --unit_->throwReads;
      throw std::runtime_error("read thrown by the backend");
    }
    // Checked before the wait, so a scripted error returns at once and leaves queued input in
    // place. A negative count never runs down.
    if (unit_->readErrors != 0) {
      if (unit_->readErrors > 0) --unit_->readErrors;
      return hid::kReadError;
    }
    auto ready = [&] { return cancelled_ || unit_->gone || !unit_->input.empty(); };
    if (timeoutMs < 0)
      unit_->cv.wait(lock, ready);
    else if (!unit_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
      return hid::kReadTimeout;
    // Cancelling outranks removal, and removal outranks input: a report still queued when the unit
    // goes is not delivered. cancelled_ is never reset, so the handle stays woken.
    if (cancelled_) return hid::kReadWoken;
    if (unit_->gone) return hid::kReadGone;
    Bytes report = std::move(unit_->input.front());
    unit_->input.pop_front();
    // A report longer than the buffer is cut and its rest dropped: 8 bytes read with length 2
    // return 2.
    const int n = std::min(length, static_cast<int>(report.size()));
    std::memcpy(buffer, report.data(), static_cast<size_t>(n));
    return n;
  }

  void cancel() override {
    std::lock_guard<std::mutex> lock(unit_->mu);
    cancelled_ = true;
    unit_->cv.notify_all();
  }

  bool sendFeature(const uint8_t* report, int length) override {
    std::unique_lock<std::mutex> lock(unit_->mu);
    ++unit_->sendAttempts;
    if (unit_->throwSends > 0) {
      --unit_->throwSends;
      unit_->cv.notify_all();
      throw std::runtime_error("send thrown by the backend");
    }
    // The attempt is already counted here, so a test can see a send that is blocked. Clearing the
    // stall or unplugging releases it; cancel() does not.
    unit_->cv.wait(lock, [&] { return !unit_->stallSends || unit_->gone; });
    bool ok = !unit_->gone;
    // A send to a removed unit does not use up the count. With failSends at 2, two sends fail and
    // the third is accepted.
    if (ok && unit_->failSends != 0) {
      if (unit_->failSends > 0) --unit_->failSends;
      ok = false;
    }
    unit_->log.push_back(ok ? "send" : "fail");
    if (ok) unit_->sent.emplace_back(report, report + length);
    unit_->cv.notify_all();
    return ok;
  }

  int getFeature(uint8_t* report, int length) override {
    std::lock_guard<std::mutex> lock(unit_->mu);
    if (unit_->gone) return -1;
    auto it = unit_->features.find(report[0]);
    if (it == unit_->features.end()) return -1;
    const int n = std::min(length, static_cast<int>(it->second.size()));
    // The reply overwrites the id that selected it, so stored replies must begin with their id:
    // {3, 5} under key 3 returns 2 and puts 3, 5 in the buffer.
    std::memcpy(report, it->second.data(), static_cast<size_t>(n));
    return n;
  }

 private:
  std::shared_ptr<FakeUnit> unit_;
  std::atomic<int>& live_;
  bool cancelled_ = false;  // guarded by unit_->mu
};

}  // namespace

FakeBackend::FakeBackend() = default;

FakeBackend::~FakeBackend() { stopMonitor(); }

std::shared_ptr<FakeUnit> FakeBackend::add(const std::string& path, uint16_t productId,
                                           const std::string& identity, uint16_t vendorId) {
  auto unit = std::make_shared<FakeUnit>();
  // The default identity comes from the first path and stays with the unit, so plugging it in at
  // another node still looks like the same port.
  unit->identity = identity.empty() ? "usb-port-" + path : identity;
  unit->productId = productId;
  unit->vendorId = vendorId != 0 ? vendorId : XPOV_VENDOR_ID;
  place(unit, path);
  return unit;
}

void FakeBackend::place(const std::shared_ptr<FakeUnit>& unit, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(unit->mu);
    unit->gone = false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  // Keeps paths unique, so add followed by plug at the same path lists the unit once. A displaced
  // unit is not marked gone; its open handles keep working.
  std::erase_if(nodes_, [&](const auto& node) { return node.first == path; });
  nodes_.emplace_back(path, unit);
}

hid::DeviceInfo FakeBackend::infoOf(const std::string& path, FakeUnit& unit) {
  std::lock_guard<std::mutex> lock(unit.mu);
  return hid::DeviceInfo{path, unit.identity, unit.vendorId, unit.productId};
}

bool FakeBackend::plug(const std::shared_ptr<FakeUnit>& unit, const std::string& path) {
  place(unit, path);
  return notify(true, infoOf(path, *unit));
}

bool FakeBackend::unplug(const std::shared_ptr<FakeUnit>& unit) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
      if (it->second == unit) {
        path = it->first;
        nodes_.erase(it);
        break;
      }
    }
  }
  std::string identity;
  {
    std::lock_guard<std::mutex> lock(unit->mu);
    unit->gone = true;
    identity = unit->identity;
    unit->cv.notify_all();
  }
  // The ids are 0, which leaves only path and identity to match the removal by.
  return notify(false, hid::DeviceInfo{path, identity, 0, 0});
}

bool FakeBackend::notify(bool arrived, const hid::DeviceInfo& info) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!monitor_.joinable()) return false;
  const uint64_t serial = ++posted_;
  notices_.push_back(Notice{arrived, info, serial});
  cv_.notify_all();
  // Waits for this notice's own serial, so the callback must not call notify: the monitor thread
  // would wait for itself. If the monitor stops first, handled_ stays below serial and the result
  // is false.
  cv_.wait(lock, [&] { return handled_ >= serial || monitorStop_; });
  return handled_ >= serial;
}

bool FakeBackend::monitoring() {
  std::lock_guard<std::mutex> lock(mu_);
  return monitor_.joinable();
}

std::vector<hid::DeviceInfo> FakeBackend::enumerate() {
  ++enumerations_;
  std::vector<std::pair<std::string, std::shared_ptr<FakeUnit>>> nodes;
  {
    std::lock_guard<std::mutex> lock(mu_);
    nodes = nodes_;
  }
  std::vector<hid::DeviceInfo> list;
  for (auto& [path, unit] : nodes) list.push_back(infoOf(path, *unit));
  return list;
}

std::unique_ptr<hid::Device> FakeBackend::open(const std::string& path) {
  std::shared_ptr<FakeUnit> unit;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& node : nodes_)
      if (node.first == path) unit = node.second;
  }
  if (!unit) return nullptr;
  {
    std::lock_guard<std::mutex> lock(unit->mu);
    if (unit->throwOpens > 0) {
      --unit->throwOpens;
      throw std::runtime_error("open thrown by the backend");
    }
    if (unit->failOpen || unit->gone) return nullptr;
    // Refused and throwing opens have left by now, so opens and log show successful ones only.
    ++unit->opens;
    ++unit->openHandles;
    unit->log.push_back("open");
  }
  return std::make_unique<FakeDevice>(unit, liveDevices_);
}

bool FakeBackend::startMonitor(Notify notify) {
  // Assigning to a std::thread that is still joinable would terminate the process.
  stopMonitor();
  std::lock_guard<std::mutex> lock(mu_);
  notify_ = std::move(notify);
  monitorStop_ = false;
  monitor_ = std::thread(&FakeBackend::monitorLoop, this);
  return true;
}

void FakeBackend::stopMonitor() {
  std::thread monitor;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!monitor_.joinable()) return;
    monitorStop_ = true;
    cv_.notify_all();
    monitor = std::move(monitor_);
  }
  // Joined without mu_, which the loop needs in order to finish. Moving the thread out first makes
  // notify refuse new notices and a second stop return at once. The join waits for a running
  // callback, so the callback must not stop the monitor itself.
  monitor.join();
  std::lock_guard<std::mutex> lock(mu_);
  notices_.clear();
  notify_ = nullptr;
}

void FakeBackend::monitorLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return monitorStop_ || !notices_.empty(); });
    if (monitorStop_) return;
    Notice notice = std::move(notices_.front());
    notices_.pop_front();
    Notify notify = notify_;
    // The callback runs unlocked because enumerate and open take mu_ themselves. handled_ moves on
    // only after it returns, which is what notify waits for.
    lock.unlock();
    notify(notice.arrived, notice.info);
    lock.lock();
    handled_ = notice.serial;
    cv_.notify_all();
  }
}

bool WaitFor(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int ThreadCount() {
  // Sanitizer runtimes start a helper thread of their own with the first thread created.
  static const bool warmedUp = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmedUp;
  int count = 0;
#if defined(_WIN32)
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  // The snapshot holds the threads of every process, hence the owner check; Thread32First needs
  // dwSize set beforehand.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
#else
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
#endif
  return count;
}

int ThreadCountSettled(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int count = ThreadCount();
  // Waits for equality, so a count that stays too low costs the full 5 s just as one that stays
  // too high.
  while (count != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = ThreadCount();
  }
  return count;
}

}  // namespace xpov::testing
