// The hidraw backend against the real kernel HID stack, with uhid modules. Runs in the
// rig's guest (tests/kernel/run-rig), where /dev/uhid exists and no udevd runs.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "device/hid/hidraw.h"
#include "uhid_emulator.h"

namespace xpov {
namespace {

using namespace std::chrono_literals;
using hid::Backend;
using hid::Device;
using hid::DeviceInfo;
using testing::Bytes;
using testing::Module;
using testing::ModelLayout;

constexpr uint16_t kVendor = static_cast<uint16_t>(XPOV_VENDOR_ID);

// Notices from the backend's monitor thread.
struct Notices {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<bool, DeviceInfo>> seen;

  void record(bool arrived, const DeviceInfo& d) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.emplace_back(arrived, d);
    cv.notify_all();
  }
  Backend::Notify sink() {
    return [this](bool arrived, const DeviceInfo& d) { record(arrived, d); };
  }
  // The first notice of that kind for that identity, waiting for it.
  bool wait(bool arrived, const std::string& identity, DeviceInfo& out,
            std::chrono::milliseconds timeout = testing::kPatience) {
    std::unique_lock<std::mutex> lock(mutex);
    auto match = [&] {
      for (auto& [a, d] : seen)
        if (a == arrived && d.identity == identity) {
          out = d;
          return true;
        }
      return false;
    };
    return cv.wait_for(lock, timeout, match);
  }
  int count(bool arrived, const std::string& identity) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const auto& n) {
      return n.first == arrived && n.second.identity == identity;
    }));
  }
  std::string list() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string text;
    for (auto& [a, d] : seen)
      text += (a ? "  arrived " : "  removed ") + d.identity + " " + d.path + "\n";
    return text.empty() ? "  (none)\n" : text;
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.empty();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    seen.clear();
  }
};

// Holds whoever passes until it is opened.
class Gate {
 public:
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Whether the thread is asleep in the kernel (blocked in poll, for a reader), from
// /proc/self/task/TID/stat.
bool Sleeping(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name = stat.rfind(')');  // the command name may hold spaces
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

class KernelBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/uhid here";
    backend_ = hid::MakeHidrawBackend();
  }

  Module& plug(const ModelLayout& model, int port) {
    modules_.push_back(Module::Plug(model, kVendor, testing::PortName(port)));
    EXPECT_NE(modules_.back(), nullptr);
    EXPECT_FALSE(modules_.back()->node().empty()) << model.name << " got no hidraw node";
    return *modules_.back();
  }
  void plugAll() {
    int port = 1;
    for (const ModelLayout& m : testing::Models()) plug(m, port++);
  }
  static const DeviceInfo* byIdentity(const std::vector<DeviceInfo>& list,
                                      const std::string& identity) {
    for (const DeviceInfo& d : list)
      if (d.identity == identity) return &d;
    return nullptr;
  }

  Notices notices_;  // outlives backend_, whose monitor may still tell it something
  std::unique_ptr<Backend> backend_;
  std::vector<std::unique_ptr<Module>> modules_;
};

TEST_F(KernelBackend, EnumeratesEveryModelWithItsIdsAndPort) {
  plugAll();
  for (bool libudev : {true, false}) {
    hid::HidrawOptions options;
    options.useLibudev = libudev;
    std::vector<DeviceInfo> list = hid::MakeHidrawBackend(options)->enumerate();
    for (auto& m : modules_) {
      SCOPED_TRACE(std::string(m->model().name) + (libudev ? " via libudev" : " via sysfs"));
      const DeviceInfo* d = byIdentity(list, m->port());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->path, m->node());
      EXPECT_EQ(d->vendorId, kVendor);
      EXPECT_EQ(d->productId, m->model().productId);
    }
  }
}

TEST_F(KernelBackend, HandleReportsIdsAndInputLength) {
  plugAll();
  for (auto& m : modules_) {
    SCOPED_TRACE(m->model().name);
    std::unique_ptr<Device> d = backend_->open(m->node());
    ASSERT_NE(d, nullptr);
    uint16_t vendor = 0, product = 0;
    ASSERT_TRUE(d->ids(vendor, product));
    EXPECT_EQ(vendor, kVendor);
    EXPECT_EQ(product, m->model().productId);
    EXPECT_EQ(d->inputReportLength(), m->model().inputLength);
  }
}

TEST_F(KernelBackend, InputReportsArriveWholeAndInOrder) {
  plugAll();
  for (auto& m : modules_) {
    SCOPED_TRACE(m->model().name);
    std::unique_ptr<Device> d = backend_->open(m->node());
    ASSERT_NE(d, nullptr);
    const int length = m->model().inputLength;
    std::vector<Bytes> sent;
    for (int k = 0; k < 5; ++k) {
      Bytes r(static_cast<size_t>(length));
      r[0] = 1;
      for (int i = 1; i < length; ++i) r[i] = static_cast<uint8_t>(0x10 * k + i);
      sent.push_back(r);
      ASSERT_TRUE(m->input(r));
    }
    for (const Bytes& want : sent) {
      uint8_t buf[64] = {};
      int n = d->read(buf, sizeof buf, hid::kReadBlock);
      ASSERT_EQ(n, length);
      EXPECT_EQ(Bytes(buf, buf + n), want);
    }
  }
}

TEST_F(KernelBackend, FeatureReportsArriveExactlyAndReadBack) {
  plugAll();
  for (auto& m : modules_) {
    SCOPED_TRACE(m->model().name);
    std::unique_ptr<Device> d = backend_->open(m->node());
    ASSERT_NE(d, nullptr);
    for (const auto& [id, length] : m->model().features) {
      Bytes r(static_cast<size_t>(length));
      r[0] = id;
      for (int i = 1; i < length; ++i) r[i] = static_cast<uint8_t>(id * 7 + i);
      m->clearReceived();
      ASSERT_TRUE(d->sendFeature(r.data(), length)) << "feature " << int(id);
      std::vector<Bytes> got = m->received();
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], r) << "feature " << int(id);
      Bytes back(static_cast<size_t>(length), 0);
      back[0] = id;
      ASSERT_EQ(d->getFeature(back.data(), length), length) << "feature " << int(id);
      EXPECT_EQ(back, r);
    }
  }
}

TEST_F(KernelBackend, FailingFeatureRequestsFailCleanly) {
  Module& m = plug(*testing::FindModel("OV-B8"), 1);
  std::unique_ptr<Device> d = backend_->open(m.node());
  ASSERT_NE(d, nullptr);
  const uint8_t leds[2] = {0x02, 0x55};
  m.failFeatures(true);
  EXPECT_FALSE(d->sendFeature(leds, 2));
  uint8_t back[2] = {0x03, 0};
  EXPECT_EQ(d->getFeature(back, 2), -1);
  m.failFeatures(false);
  EXPECT_TRUE(d->sendFeature(leds, 2));
  // A report the module does not declare is refused by the module, not lost silently.
  const uint8_t unknown[2] = {0x09, 0x01};
  EXPECT_FALSE(d->sendFeature(unknown, 2));
}

TEST_F(KernelBackend, CancelWakesABlockedRead) {
  Module& m = plug(*testing::FindModel("OV-S8"), 1);
  std::unique_ptr<Device> d = backend_->open(m.node());
  ASSERT_NE(d, nullptr);
  std::atomic<int> result{0};
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    uint8_t buf[8];
    result = d->read(buf, sizeof buf, hid::kReadBlock);
  });
  EXPECT_TRUE(testing::WaitFor([&] { return result.load() != 0 || (tid && Sleeping(tid)); }));
  EXPECT_EQ(result.load(), 0) << "the read returned with nothing to read";
  d->cancel();
  reader.join();
  EXPECT_EQ(result.load(), hid::kReadWoken);
}

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(KernelBackend, UnplugEndsTheReadWithoutSpinning) {
  Module& m = plug(*testing::FindModel("OV-GTW"), 1);
  const std::string node = m.node();
  std::unique_ptr<Device> d = backend_->open(node);
  ASSERT_NE(d, nullptr);
  std::atomic<int> first{0}, calls{0};
  std::atomic<double> cpu{0};
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    uint8_t buf[8];
    double start = ThreadCpuSeconds();
    first = d->read(buf, sizeof buf, hid::kReadBlock);
    // A reader that simply retries, as the unit drivers do.
    int r;
    do {
      r = d->read(buf, sizeof buf, hid::kReadBlock);
      ++calls;
    } while (r != hid::kReadWoken);
    cpu = ThreadCpuSeconds() - start;
  });
  // Unplugged while the read is blocked in the kernel.
  EXPECT_TRUE(testing::WaitFor([&] { return first.load() != 0 || (tid && Sleeping(tid)); }));
  EXPECT_EQ(first.load(), 0) << "the read returned before the unplug";
  m.unplug();
  EXPECT_TRUE(testing::WaitFor([&] { return first.load() != 0; })) << "the unplug did not end the read";
  EXPECT_EQ(first.load(), hid::kReadGone);
  // Not a wait for something to happen: the time a reader that failed at once would spin.
  std::this_thread::sleep_for(300ms);
  d->cancel();
  reader.join();
  EXPECT_LE(calls.load(), 2) << "reads after the removal must wait, not fail at once";
  EXPECT_LT(cpu.load(), 0.1);
  const uint8_t leds[2] = {0x02, 0x01};
  EXPECT_FALSE(d->sendFeature(leds, 2));
  EXPECT_EQ(backend_->open(node), nullptr);
}

// Without udevd the notices come from the kernel's own uevents.
TEST_F(KernelBackend, HotPlugNoticesCarryTheAnnouncedIdentity) {
  const ModelLayout& b8 = *testing::FindModel("OV-B8");
  plug(b8, 1);
  backend_->enumerate();
  ASSERT_TRUE(backend_->startMonitor(notices_.sink()));

  std::string oldNode = modules_[0]->node();
  modules_[0]->unplug();
  DeviceInfo gone;
  ASSERT_TRUE(notices_.wait(false, testing::PortName(1), gone)) << "no removal notice";
  EXPECT_EQ(gone.path, oldNode);

  // Back into the same port: the same identity.
  Module& again = plug(b8, 1);
  DeviceInfo back;
  ASSERT_TRUE(notices_.wait(true, testing::PortName(1), back)) << "no arrival notice";
  EXPECT_EQ(back.path, again.node());
  EXPECT_EQ(back.vendorId, kVendor);
  EXPECT_EQ(back.productId, b8.productId);
  EXPECT_NE(backend_->open(back.path), nullptr) << "the node is usable when announced";

  // Into another port: another identity.
  Module& other = plug(b8, 7);
  DeviceInfo moved;
  ASSERT_TRUE(notices_.wait(true, testing::PortName(7), moved));
  EXPECT_EQ(moved.path, other.node());

  // A module that arrived while monitored is known at its removal too.
  other.unplug();
  DeviceInfo movedGone;
  ASSERT_TRUE(notices_.wait(false, testing::PortName(7), movedGone));
  EXPECT_EQ(movedGone.path, moved.path);

  backend_->stopMonitor();
  notices_.clear();
  // Another backend's monitor tells the removal; by then a monitor that kept running
  // would have told it too.
  Notices observed;
  std::unique_ptr<Backend> observer = hid::MakeHidrawBackend();
  ASSERT_TRUE(observer->startMonitor(observed.sink()));
  observer->enumerate();
  modules_[1]->unplug();
  DeviceInfo seen;
  EXPECT_TRUE(observed.wait(false, testing::PortName(1), seen)) << "the observer saw no removal";
  observer->stopMonitor();
  EXPECT_TRUE(notices_.empty()) << "notices after stopMonitor:\n" << notices_.list();
}

// Notices that lag behind a fresh enumeration (the layer enumerates while its notice
// handler waits) must not unplug the device that now holds a reused node number.
TEST_F(KernelBackend, LateNoticesDoNotHitTheDeviceNowOnTheNode) {
  Notices entered, notices;
  Gate gate;
  ASSERT_TRUE(backend_->startMonitor([&](bool arrived, const DeviceInfo& d) {
    entered.record(arrived, d);
    gate.pass();
    notices.record(arrived, d);
  }));
  // Whatever fails below, the handler is let go and the monitor stopped before the
  // notices and the gate go away.
  struct Stop {
    Backend& backend;
    Gate& gate;
    ~Stop() {
      gate.open();
      backend.stopMonitor();
    }
  } stop{*backend_, gate};

  Module& a = plug(*testing::FindModel("OV-B8"), 1);
  const std::string nodeA = a.node();
  // The handler is held inside A's arrival, as the layer's is while it enumerates. (Had A
  // left before the monitor read its arrival, A would rightly never be told at all, and B
  // would be told by its own event.)
  DeviceInfo info;
  ASSERT_TRUE(entered.wait(true, testing::PortName(1), info)) << "A was never announced";
  a.unplug();
  Module& b = plug(*testing::FindModel("OV-S8"), 2);
  ASSERT_EQ(b.node(), nodeA) << "the kernel gives the lowest free node number";
  std::vector<DeviceInfo> list = backend_->enumerate();
  ASSERT_NE(byIdentity(list, testing::PortName(2)), nullptr);
  // A's removal and B's arrival are still queued behind the held notice.
  gate.open();

  // The monitor tells events in the order they came: once a later module's arrival is
  // told, the late events about A's node have all been dealt with.
  plug(*testing::FindModel("OV-B8"), 3);
  ASSERT_TRUE(notices.wait(true, testing::PortName(3), info)) << notices.list();
  DeviceInfo gone;
  EXPECT_TRUE(notices.wait(false, testing::PortName(1), gone, 0ms))
      << "A's removal is still told:\n" << notices.list();
  EXPECT_EQ(gone.path, nodeA);
  EXPECT_EQ(notices.count(false, testing::PortName(2)), 0)
      << "a late removal was taken for the device now on " << nodeA << ":\n" << notices.list();
  // B's arrival was already listed by the enumeration: its own late event tells nothing.
  EXPECT_EQ(notices.count(true, testing::PortName(2)), 0)
      << "B's arrival told again:\n" << notices.list();
  EXPECT_EQ(notices.count(true, testing::PortName(1)), 1) << notices.list();
  EXPECT_EQ(notices.count(false, testing::PortName(1)), 1) << notices.list();

  b.unplug();
  ASSERT_TRUE(notices.wait(false, testing::PortName(2), gone)) << "B's own removal is told";
  EXPECT_EQ(gone.path, nodeA);
}

TEST_F(KernelBackend, ManyModulesAtOnceAreAllAnnounced) {
  ASSERT_TRUE(backend_->startMonitor(notices_.sink()));
  for (int port = 1; port <= 20; ++port) plug(*testing::FindModel("OV-KB12"), port);
  for (int port = 1; port <= 20; ++port) {
    DeviceInfo d;
    ASSERT_TRUE(notices_.wait(true, testing::PortName(port), d)) << port;
  }
  modules_.clear();
  for (int port = 1; port <= 20; ++port) {
    DeviceInfo d;
    ASSERT_TRUE(notices_.wait(false, testing::PortName(port), d)) << port;
  }
  backend_->stopMonitor();
}

// A module the user may not open gets the message that names the udev rule.
TEST_F(KernelBackend, PermissionDeniedNamesTheRule) {
  Module& m = plug(*testing::FindModel("OV-B8"), 1);
  std::string node = m.node();
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(pipefd[1], 2);  // the default log goes to standard error
    if (::setuid(65534) != 0) _exit(10);
    auto backend = hid::MakeHidrawBackend();
    backend->enumerate();
    _exit(backend->open(node) == nullptr ? 0 : 11);
  }
  ::close(pipefd[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(text.find(node), std::string::npos) << text;
  EXPECT_NE(text.find("70-xpov-ovrilo.rules"), std::string::npos) << text;
}

}  // namespace
}  // namespace xpov
