// The whole plugin in the simulated X-Plane with the virtual bus withdrawn, so that it
// finds emulated modules through the kernel's hidraw nodes. Runs in the rig's guest.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "guard_watch.h"
#include "lever_flood.h"
#include "uhid_emulator.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::Module;

constexpr uint16_t kVendor = static_cast<uint16_t>(XPOV_VENDOR_ID);
constexpr const char* kLandingLights = "sim/cockpit/electrical/landing_lights_on";

std::string RigBin() {
  const char* bin = std::getenv("XPOV_RIG_BIN");
  return bin ? bin : ".";
}
std::string PluginPath() { return RigBin() + "/XPOV/lin_x64/XPOV.xpl"; }

class KernelPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/uhid here";
    if (::access(PluginPath().c_str(), R_OK) != 0) GTEST_SKIP() << "no " << PluginPath();
  }
  // The plugin goes on after a guard caught an exception: only its log line tells.
  void TearDown() override { testing::ExpectNoGuardFailureLogged(); }
  Module& plug(const char* model, int port) {
    modules_.push_back(Module::Plug(*testing::FindModel(model), kVendor, testing::PortName(port)));
    EXPECT_NE(modules_.back(), nullptr);
    EXPECT_FALSE(modules_.back()->node().empty());
    return *modules_.back();
  }
  std::vector<std::unique_ptr<Module>> modules_;
};

// Runs frames until done() holds, giving the units' threads real time between frames.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = testing::kPatience) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    xpsim::RunFrames(1);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool Contains(const std::vector<Bytes>& reports, const Bytes& want) {
  for (const Bytes& r : reports)
    if (r == want) return true;
  return false;
}

TEST_F(KernelPlugin, ButtonPressTogglesTheDatarefAndTheLedComesBack) {
  Module& b8 = plug("OV-B8", 1);
  xpsim::Reset("xp12");
  xpsim::SetVirtualBusOffered(false);
  std::ofstream(xpsim::SettingsPath()) << "[OVB8_1]\nFunction1=LANDING_LTS\n";
  std::string error;
  ASSERT_TRUE(xpsim::LoadPlugin(PluginPath(), error)) << error;
  ASSERT_TRUE(xpsim::StartPlugin());
  ASSERT_TRUE(xpsim::EnablePlugin());
  ASSERT_GT(b8.opens(), 0) << "the plugin did not open the module's node";
  xpsim::RunSeconds(1);  // the first half-second tick loads the unit's configuration
  ASSERT_EQ(xpsim::GetValue(kLandingLights), 0);

  b8.clearReceived();
  ASSERT_TRUE(b8.input({0x01, 0x01}));  // button 1 down
  EXPECT_TRUE(RunUntil([] { return xpsim::GetValue(kLandingLights) == 1; }))
      << "the press did not reach the simulator";
  ASSERT_TRUE(b8.input({0x01, 0x00}));
  EXPECT_TRUE(RunUntil([&] { return Contains(b8.received(), Bytes{0x02, 0x01}); }))
      << "the LED report did not arrive at the module";

  // Pressed again: off, and the LED with it.
  ASSERT_TRUE(b8.input({0x01, 0x01}));
  ASSERT_TRUE(b8.input({0x01, 0x00}));
  EXPECT_TRUE(RunUntil([] { return xpsim::GetValue(kLandingLights) == 0; }));
  EXPECT_TRUE(RunUntil([&] {
    std::vector<Bytes> got = b8.received();
    return !got.empty() && got.back() == Bytes{0x02, 0x00};
  }));

  // Unplugged and back in the same port: the same function again.
  b8.unplug();
  xpsim::RunSeconds(1);
  Module& back = plug("OV-B8", 1);
  ASSERT_TRUE(RunUntil([&] { return back.opens() > 0; })) << "the unit did not come back";
  // The layer shows a unit that came back its LEDs again once it reads from it anew: from
  // then on a press is not lost to a handle about to be replaced.
  ASSERT_TRUE(RunUntil([&] { return Contains(back.received(), Bytes{0x02, 0x00}); }))
      << "the unit that came back was not shown its LEDs again";
  xpsim::RunSeconds(1);
  ASSERT_TRUE(back.input({0x01, 0x01}));
  ASSERT_TRUE(back.input({0x01, 0x00}));
  EXPECT_TRUE(RunUntil([] { return xpsim::GetValue(kLandingLights) == 1; }));
  EXPECT_TRUE(RunUntil([&] { return Contains(back.received(), Bytes{0x02, 0x01}); }));

  xpsim::UnloadPlugin();
}

// A module plugged in while the plugin runs, into a port that had no unit at enable: the
// kernel's uevent reaches the plugin's hot-plug listener, and the next frame gives the
// unit its controller and its section.
TEST_F(KernelPlugin, ModulePluggedInMidFlightIsConfiguredAndDrawn) {
  Module& first = plug("OV-B8", 1);
  xpsim::Reset("xp12");
  xpsim::SetVirtualBusOffered(false);
  xpsim::SetValue(kLandingLights, 1);
  std::ofstream(xpsim::SettingsPath())
      << "[OVB8_1]\nFunction1=TAXI_LTS\n[OVB8_2]\nFunction1=LANDING_LTS\n";
  std::string error;
  ASSERT_TRUE(xpsim::LoadPlugin(PluginPath(), error)) << error;
  ASSERT_TRUE(xpsim::StartPlugin());
  ASSERT_TRUE(xpsim::EnablePlugin());
  ASSERT_GT(first.opens(), 0);
  xpsim::RunSeconds(1);  // the first load: only unit 1 is there

  Module& second = plug("OV-B8", 2);
  // Drawn with the current state: the landing lights are on.
  EXPECT_TRUE(RunUntil([&] { return Contains(second.received(), Bytes{0x02, 0x01}); }))
      << "the module plugged in mid-flight was not lit";
  ASSERT_TRUE(second.input({0x01, 0x01}));
  ASSERT_TRUE(second.input({0x01, 0x00}));
  EXPECT_TRUE(RunUntil([] { return xpsim::GetValue(kLandingLights) == 0; }))
      << "the module plugged in mid-flight does nothing";
  xpsim::UnloadPlugin();
}

// The quadrant flooding the kernel's hidraw buffer (64 reports, the newest dropped when
// full): each reader pass empties it, so the simulator follows within a pass and the
// lever's final position is never the report the kernel dropped.
TEST_F(KernelPlugin, LeverFloodEndsWhereTheLeverStopped) {
  Module& tl6 = plug("OV-TL6", 1);
  xpsim::Reset("xp12");
  xpsim::SetVirtualBusOffered(false);
  std::ofstream(xpsim::SettingsPath()) << "[OVTL6_1]\nFunctionA=FLAPS\n";
  std::string error;
  ASSERT_TRUE(xpsim::LoadPlugin(PluginPath(), error)) << error;
  ASSERT_TRUE(xpsim::StartPlugin());
  ASSERT_TRUE(xpsim::EnablePlugin());
  ASSERT_TRUE(RunUntil([&] { return tl6.opens() > 0; }));
  xpsim::RunSeconds(1);
  for (int rate : {60, 125, 1000}) {
    SCOPED_TRACE(std::to_string(rate) + " reports/s");
    const testing::LeverFlood flood = testing::FloodLever(
        rate,
        [&](int position) { tl6.input({0x01, static_cast<uint8_t>(position), 0, 0, 0, 0, 0, 0}); },
        testing::kPatience);
    EXPECT_GE(flood.lagMs, 0) << "the final position never reached the simulator";
    EXPECT_LE(flood.writesAfter, 3) << "the simulator was still fed a backlog";
  }
  xpsim::UnloadPlugin();
}

// xpov-sim itself, told not to offer its bus: the overlay counts the emulated modules.
TEST_F(KernelPlugin, XpovSimWithoutItsBusFindsTheModules) {
  const std::string sim = RigBin() + "/xpov-sim";
  if (::access(sim.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << sim;
  plug("OV-B8", 1);
  plug("OV-B8", 2);
  plug("OV-APC", 3);
  const std::string scenario = "/tmp/hidraw-overlay.scn";
  std::ofstream(scenario) << "start\n"
                             "run 0.5 seconds\n"
                             "mouse down 100 575\n"
                             "run 1\n"
                             "expect drawn \"ovb8:2\"\n"
                             "expect drawn \"ovapc:1\"\n";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(sim.c_str(), sim.c_str(), "--no-vbus", "--plugin", PluginPath().c_str(),
            scenario.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario's expectations did not hold";
}

}  // namespace
}  // namespace xpov
