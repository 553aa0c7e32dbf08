// The hidraw backend and the device layer where udevd runs, as on a desktop: notices come
// from udevd's own events, after its rules have set the node's mode. Runs in the rig's
// guest after run-rig has started systemd-udevd (XPOV_RIG_UDEVD=1).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "device/hid/hidraw.h"
#include "device/ovdev.h"
#include "uhid_emulator.h"

namespace xpov {
namespace {

using namespace std::chrono_literals;
using hid::DeviceInfo;
using rig::Module;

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
  }
  void SetUp() override {
    if (!std::getenv("XPOV_RIG_UDEVD")) GTEST_SKIP() << "run by run-rig with udevd";
    ASSERT_EQ(::access("/run/udev/control", F_OK), 0) << "udevd is not running";
  }
  Module& plug(const char* model, int port) {
    modules_.push_back(Module::Plug(*rig::FindModel(model), kVendor, rig::PortName(port)));
    EXPECT_NE(modules_.back(), nullptr);
    EXPECT_FALSE(modules_.back()->node().empty());
    return *modules_.back();
  }
  std::vector<std::unique_ptr<Module>> modules_;
};

TEST_F(KernelUdevd, ArrivalsComeAfterTheRulesApplied) {
  auto backend = hid::MakeHidrawBackend();
  std::mutex mutex;
  std::vector<std::pair<bool, DeviceInfo>> seen;
  std::atomic<int> openableAtNotice{0};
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
  for (int i = 0; i < 500 && count(true) < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(count(true), 5);
  EXPECT_EQ(openableAtNotice.load(), 5) << "a notice came before udevd had set the mode";
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (int port = 1; port <= 5; ++port) {
      bool found = false;
      for (auto& [a, d] : seen) found |= a && d.identity == rig::PortName(port);
      EXPECT_TRUE(found) << port;
    }
  }
  std::vector<std::string> nodes;
  for (auto& m : modules_) nodes.push_back(m->node());
  modules_.clear();
  for (int i = 0; i < 500 && count(false) < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(count(false), 5);
  std::lock_guard<std::mutex> lock(mutex);
  for (auto& [a, d] : seen) {
    if (a) continue;
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), d.path), nodes.end()) << d.path;
    EXPECT_EQ(d.identity.rfind("usb-0000:00:14.0-", 0), 0u) << "announced identity: " << d.identity;
  }
  backend->stopMonitor();
}

TEST_F(KernelUdevd, UnitComesBackToItsSlot) {
  plug("OV-B8", 1);
  Module& other = plug("OV-B8", 2);
  OVDev_Open(nullptr);
  ASSERT_EQ(OVDev_B8_Count(), 2);
  modules_[0]->unplug();
  for (int i = 0; i < 500 && OVDev_B8_Count() != 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(OVDev_B8_Count(), 1);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_NOT_PRESENT);
  Module& back = plug("OV-B8", 1);
  for (int i = 0; i < 500 && OVDev_B8_Count() != 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(OVDev_B8_Count(), 2);
  back.clearReceived();
  other.clearReceived();
  ASSERT_EQ(OVDev_B8_SetLeds(0, 0x81), OVDEV_OK);
  bool arrived = false;
  for (int i = 0; i < 500 && !arrived; ++i) {
    std::vector<rig::Bytes> got = back.received();
    arrived = !got.empty() && got.back() == rig::Bytes{0x02, 0x81};
    if (!arrived) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(arrived) << "slot 0 does not write to the unit that came back";
  EXPECT_TRUE(other.received().empty());
  OVDev_CloseAll();
}

}  // namespace
}  // namespace xpov
