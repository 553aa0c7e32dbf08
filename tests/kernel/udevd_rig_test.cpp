// The hidraw backend and the device layer where udevd runs, as on a desktop: notices come
// from udevd's own events, after its rules have set the node's mode. Runs in the rig's
// guest after run-rig has started systemd-udevd (XPOV_RIG_UDEVD=1).
#include <dirent.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>

#include "device/hid/hidraw.h"
#include "device/ovdev.h"
#include "uhid_emulator.h"

namespace xpov {
namespace {

using hid::DeviceInfo;
using testing::Module;

constexpr uint16_t kVendor = static_cast<uint16_t>(XPOV_VENDOR_ID);

// Whether an unprivileged user could open the node right now.
bool OpenableByNobody(const std::string& node) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setuid(65534) != 0) _exit(2);
    _exit(::access(node.c_str(), R_OK | W_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Shrinks the receive buffer of every uevent socket of this process to the kernel's
// minimum, so that a few events overflow it; returns how many there were.
int ShrinkUeventSockets() {
  int shrunk = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 0;
  while (dirent* e = ::readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == ::dirfd(dir)) continue;
    int domain = 0, protocol = 0;
    socklen_t len = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_NETLINK)
      continue;
    len = sizeof protocol;
    if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0 ||
        protocol != NETLINK_KOBJECT_UEVENT)
      continue;
    int size = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0) ++shrunk;
  }
  ::closedir(dir);
  return shrunk;
}

bool gRuleInForce = false;  // set once by the suite's set-up

class KernelUdevd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("XPOV_RIG_UDEVD")) return;
    // A uhid module has no USB parent, so the rule names the HID device instead of the
    // USB ids the shipped rule uses; it opens the node to everyone, as uaccess would to
    // the seated user.
    char rule[256];
    std::snprintf(rule, sizeof rule,
                  "SUBSYSTEM==\"hidraw\", KERNELS==\"0003:%04X:*\", MODE=\"0666\"\n", kVendor);
    ::mkdir("/etc/udev", 0755);
    ::mkdir("/etc/udev/rules.d", 0755);
    std::ofstream("/etc/udev/rules.d/70-xpov-rig.rules") << rule;
    std::system("udevadm control --reload-rules");
    // The tests measure when notices come, so the rule must be in force before they
    // start: a module plugged in now must get its mode (a udevd that had loaded its rules
    // just before the file was written may not have it yet).
    if (auto probe = Module::Plug(*testing::FindModel("OV-S8"), kVendor, testing::PortName(63))) {
      const std::string node = probe->node();
      gRuleInForce = !node.empty() && testing::WaitFor([&] {
        if (OpenableByNobody(node)) return true;
        std::system("udevadm control --reload-rules 2>/dev/null");
        return false;
      });
    }
    std::system("udevadm settle 2>/dev/null");  // the probe's removal, before any test
  }
  void SetUp() override {
    if (!std::getenv("XPOV_RIG_UDEVD")) GTEST_SKIP() << "run by run-rig with udevd";
    ASSERT_EQ(::access("/run/udev/control", F_OK), 0) << "udevd is not running";
    ASSERT_TRUE(gRuleInForce) << "udevd never gave a module the rig rule's mode";
  }
  Module& plug(const char* model, int port) {
    modules_.push_back(Module::Plug(*testing::FindModel(model), kVendor, testing::PortName(port)));
    EXPECT_NE(modules_.back(), nullptr);
    EXPECT_FALSE(modules_.back()->node().empty());
    return *modules_.back();
  }
  std::vector<std::unique_ptr<Module>> modules_;
};

TEST_F(KernelUdevd, ArrivalsComeAfterTheRulesApplied) {
  std::mutex mutex;
  std::vector<std::pair<bool, DeviceInfo>> seen;
  std::atomic<int> openableAtNotice{0};
  auto backend = hid::MakeHidrawBackend();  // stopped (destroyed) before what its notices use
  ASSERT_TRUE(backend->startMonitor([&](bool arrived, const DeviceInfo& d) {
    // Checked inside the notice: the mode must already be set.
    if (arrived && OpenableByNobody(d.path)) ++openableAtNotice;
    std::lock_guard<std::mutex> lock(mutex);
    seen.emplace_back(arrived, d);
  }));
  for (int port = 1; port <= 5; ++port) plug("OV-S8", port);
  auto count = [&](bool arrived) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (auto& [a, d] : seen) n += a == arrived;
    return n;
  };
  testing::WaitFor([&] { return count(true) >= 5; });
  ASSERT_EQ(count(true), 5);
  EXPECT_EQ(openableAtNotice.load(), 5) << "a notice came before udevd had set the mode";
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (int port = 1; port <= 5; ++port) {
      bool found = false;
      for (auto& [a, d] : seen) found |= a && d.identity == testing::PortName(port);
      EXPECT_TRUE(found) << port;
    }
  }
  std::vector<std::string> nodes;
  for (auto& m : modules_) nodes.push_back(m->node());
  modules_.clear();
  testing::WaitFor([&] { return count(false) >= 5; });
  ASSERT_EQ(count(false), 5);
  std::lock_guard<std::mutex> lock(mutex);
  for (auto& [a, d] : seen) {
    if (a) continue;
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), d.path), nodes.end()) << d.path;
    EXPECT_EQ(d.identity.rfind("usb-0000:00:14.0-", 0), 0u) << "announced identity: " << d.identity;
  }
  backend->stopMonitor();
}

// udevd's events come faster than a busy monitor reads them: the events lost to the full
// socket are made up for by a fresh look, and notices keep coming afterwards.
TEST_F(KernelUdevd, OverflowedEventSocketKeepsNoticesComing) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = true;
  std::vector<std::string> arrived;
  auto release = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = false;
    }
    changed.notify_all();
  };
  auto backend = hid::MakeHidrawBackend();
  ASSERT_TRUE(backend->startMonitor([&](bool isArrival, const DeviceInfo& d) {
    std::unique_lock<std::mutex> lock(mutex);
    if (isArrival) arrived.push_back(d.identity);
    changed.notify_all();
    changed.wait(lock, [&] { return !held; });  // the first notice keeps the monitor busy
  }));
  // Should an assertion end the test early: the held notice is let go, so that the
  // monitor can stop.
  struct Stop {
    std::function<void()> release;
    hid::Backend& backend;
    ~Stop() {
      release();
      backend.stopMonitor();
    }
  } stop{release, *backend};
  ASSERT_GE(ShrinkUeventSockets(), 1);
  plug("OV-B8", 1);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, testing::kPatience, [&] { return !arrived.empty(); }));
  }
  for (int port = 2; port <= 9; ++port) plug("OV-B8", port);
  std::system("udevadm settle 2>/dev/null");
  release();
  auto seen = [&](int port) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::count(arrived.begin(), arrived.end(), testing::PortName(port)) == 1;
  };
  auto allSeen = [&](int last) {
    for (int port = 1; port <= last; ++port)
      if (!seen(port)) return false;
    return true;
  };
  testing::WaitFor([&] { return allSeen(9); });
  for (int port = 1; port <= 9; ++port) EXPECT_TRUE(seen(port)) << port;
  plug("OV-B8", 10);  // and the monitor still listens
  testing::WaitFor([&] { return seen(10); });
  EXPECT_TRUE(seen(10));
}

TEST_F(KernelUdevd, UnitComesBackToItsSlot) {
  plug("OV-B8", 1);
  Module& other = plug("OV-B8", 2);
  OVDev_Open(nullptr);
  ASSERT_EQ(OVDev_B8_Count(), 2);
  modules_[0]->unplug();
  ASSERT_TRUE(testing::WaitFor([] { return OVDev_B8_Count() == 1; })) << "removal not seen";
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_NOT_PRESENT);
  Module& back = plug("OV-B8", 1);
  ASSERT_TRUE(testing::WaitFor([] { return OVDev_B8_Count() == 2; })) << "arrival not seen";
  back.clearReceived();
  other.clearReceived();
  ASSERT_EQ(OVDev_B8_SetLeds(0, 0x81), OVDEV_OK);
  EXPECT_TRUE(testing::WaitFor([&] {
    std::vector<testing::Bytes> got = back.received();
    return !got.empty() && got.back() == testing::Bytes{0x02, 0x81};
  })) << "slot 0 does not write to the unit that came back";
  EXPECT_TRUE(other.received().empty());
  OVDev_CloseAll();
}

}  // namespace
}  // namespace xpov
