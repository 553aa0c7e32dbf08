// Replug soak through the real HID stack: every model, emulated on uhid, unplugged and
// plugged in again 100 times while the whole plugin runs in the simulated X-Plane with its
// virtual bus withdrawn. While the modules are away the simulator changes; back, each
// driven one must be shown the current state and its controls must act; the process's
// threads and file descriptors must stay where they were. Runs in the rig's guest.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "guard_watch.h"
#include "uhid_emulator.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::Module;

// The soak takes a baseline of handles, threads and descriptors with all modules plugged in, then
// repeats a cycle of removal, simulator change, return, display check, control input and leak
// check. The expected values come from kHalves, whose two entries alternate and depend on each
// other, since the taxi light carries over from one cycle to the next. RunUntil drives the
// simulator while waiting, so the plugin gets frames in which to react. The first failing cycle
// ends the run.
constexpr uint16_t kVendor = static_cast<uint16_t>(XPOV_VENDOR_ID);
// An even number, so both halves run equally often, 50 times here.
constexpr int kCycles = 100;

constexpr const char* kLanding = "sim/cockpit/electrical/landing_lights_on";
constexpr const char* kTaxi = "sim/cockpit/electrical/taxi_light_on";
constexpr const char* kNav = "sim/cockpit/electrical/nav_lights_on";
constexpr const char* kBeacon = "sim/cockpit/electrical/beacon_lights_on";
// Frequencies are held in hundredths: 11850 is 118.50 on a display.
constexpr const char* kCom1 = "sim/cockpit/radios/com1_freq_hz";
constexpr const char* kCom1Standby = "sim/cockpit/radios/com1_stdby_freq_hz";
constexpr const char* kHeading = "sim/cockpit/autopilot/heading_mag";

// Every model the device layer knows, one port each.
const char* const kModels[] = {"OV-B8",  "OV-S8",  "OV-KB12", "OV-R1",  "OV-R8",  "OV-RDU",
                               "OV-APC", "OV-GTW", "OV-TL6",  "OV-TRX", "OV-U100"};
// These index both kModels and modules_, so their order must match the names above. kModelCount,
// being last, is 11 and sizes the array.
enum { kB8, kS8, kKb12, kR1, kR8, kRdu, kApc, kGtw, kTl6, kTrx, kU100, kModelCount };

std::string PluginPath() {
  const char* bin = std::getenv("XPOV_RIG_BIN");
  return std::string(bin ? bin : ".") + "/XPOV/lin_x64/XPOV.xpl";
}

// Names starting with a dot are skipped, which leaves out the "." and ".." entries. A folder that
// cannot be opened gives -1, distinct from an empty one.
int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}
int Threads() { return CountEntries("/proc/self/task"); }
// The directory being read is itself an open descriptor and appears in its own listing, hence the
// 1 taken off.
int Fds() { return CountEntries("/proc/self/fd") - 1; }  // less opendir's own

// Open descriptors of this process on hidraw nodes: the plugin's handles on the modules.
int HidrawHandles() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* e = readdir(dir)) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink does not terminate the string, so its length is used to build it. For entries that
    // are not links it returns -1, and the test below passes over them.
    const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    // A prefix match, so a descriptor still open on a node that has been removed counts too,
    // though its link text then has a suffix. That is what lets the wait for 0 prove the old
    // handles are closed.
    if (len > 0 && std::string(target, size_t(len)).rfind("/dev/hidraw", 0) == 0) ++n;
  }
  closedir(dir);
  return n;
}

// Runs frames until done() holds, giving the units' threads real time between frames.
bool RunUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    xpsim::RunFrames(1);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The newest report with this id the module was sent; empty when none.
Bytes Newest(Module& m, uint8_t id) {
  // Searches a copy from the back, so reports with other ids sent later do not hide the one
  // wanted, and older states with the same id are ignored.
  const std::vector<Bytes> got = m.received();
  for (auto it = got.rbegin(); it != got.rend(); ++it)
    if (!it->empty() && (*it)[0] == id) return *it;
  return {};
}

// The dot takes no position of its own, so "118.50" fits in 5 positions and " 121.90" in 6.
Bytes DisplayReport(uint8_t id, xpsim::DisplayKind kind, const std::string& text, int positions) {
  Bytes r = xpsim::EncodeDisplay(kind, text, positions);
  r.insert(r.begin(), id);
  return r;
}

// Used for failure messages, where an empty report stands for a module that was sent nothing with
// that id.
std::string Hex(const Bytes& b) { return b.empty() ? "nothing" : xpsim::HexBytes(b); }

// What the simulator holds while the modules are away, and what their controls make of it.
struct Half {
  // Set while the modules are away. The taxi light is absent on purpose: it keeps what the
  // previous cycle's button press left.
  double landing, nav, beacon, com1, standby, heading;
  Bytes b8Leds, s8Leds, kb12Leds;          // on return
  std::string r1Numeric, rduStandby, apcHeading;
  Bytes b8Press, s8Switch, r1Knobs, rduKnobs, apcKnobs;  // controls worked
  // Values once the controls have acted. The beacon has no field, because it goes from 1 to 0 in
  // both halves.
  double taxiAfter, navAfter, com1After, standbyAfter, headingAfter;
  Bytes b8LedsAfter, s8LedsAfter;
  std::string r1NumericAfter, rduStandbyAfter, apcHeadingAfter;
};

// First half: landing is on and taxi off, so the B8 shows 0x01; button 2 turns taxi on and the
// LEDs become 0x03. Second half: landing is off but taxi is still on, giving 0x02, and the same
// press brings 0x00, which is where the first half starts again. R1's first knob moves COM1 by 100
// (11850 to 11950), its second by 2 (13000 to 13002). Changing one half's taxi result breaks the
// other.
const Half kHalves[2] = {
    {1, 0, 1, 11850, 12190, 45, {0x02, 0x01}, {0x02, 0x00}, {0x02, 0x01}, "118.50", " 121.90", "045",
     {0x01, 0x02}, {0x01, 0x04}, {0x01, 0x01, 0x00}, {0x01, 0x00, 0x01, 0x00},
     {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
     1, 1, 11950, 12192, 46, {0x02, 0x03}, {0x02, 0x04}, "119.50", " 121.92", "046"},
    {0, 1, 1, 13000, 13200, 270, {0x02, 0x02}, {0x02, 0x04}, {0x02, 0x01}, "130.00", " 132.00", "270",
     {0x01, 0x02}, {0x01, 0x00}, {0x01, 0x00, 0x01}, {0x01, 0xFF, 0x00, 0x00},
     {0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
     0, 0, 13002, 13100, 269, {0x02, 0x00}, {0x02, 0x00}, "130.02", " 131.00", "269"},
};

class KernelSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/uhid here";
    if (::access(PluginPath().c_str(), R_OK) != 0) GTEST_SKIP() << "no " << PluginPath();
  }
  // The plugin goes on after a guard caught an exception: only its log line tells.
  void TearDown() override { testing::ExpectNoGuardFailureLogged(); }
  void PlugAll() {
    for (int i = 0; i < kModelCount; ++i) {
      modules_[i] = Module::Plug(*testing::FindModel(kModels[i]), kVendor, testing::PortName(i + 1));
      ASSERT_NE(modules_[i], nullptr) << kModels[i];
    }
    for (int i = 0; i < kModelCount; ++i) ASSERT_FALSE(modules_[i]->node().empty()) << kModels[i];
  }
  Module& m(int i) { return *modules_[i]; }
  std::unique_ptr<Module> modules_[kModelCount];
};

TEST_F(KernelSoak, EveryModelReplugged100TimesShowsTheCurrentStateAndLeavesNothingBehind) {
  PlugAll();
  xpsim::Reset("xp12");
  xpsim::SetVirtualBusOffered(false);
  std::ofstream(xpsim::SettingsPath()) << "[OVB8_1]\nFunction1=LANDING_LTS\nFunction2=TAXI_LTS\n"
                                          "[OVS8_1]\nFunction3=NAV_LTS\n"
                                          "[OVKB12_1]\nFunction1=BEACON_LTS\n"
                                          "[OVR1_1]\nFunction=COM1_ACTIVE\n"
                                          "[OVR8_1]\nFunction1=COM2_ACTIVE\n"
                                          "[OVRDU_1]\nFunctionM=COM1_DUAL\n";
  xpsim::SetValue(kTaxi, 0);
  std::string error;
  ASSERT_TRUE(xpsim::LoadPlugin(PluginPath(), error)) << error;
  ASSERT_TRUE(xpsim::StartPlugin());
  ASSERT_TRUE(xpsim::EnablePlugin());
  ASSERT_TRUE(RunUntil([] { return HidrawHandles() >= kModelCount; }))
      << "the plugin holds " << HidrawHandles() << " module handles";
  xpsim::RunSeconds(1);  // the first half-second tick loads the units' configuration
  // Some models' writers have a handle of their own, opened for their first report and
  // woken when the frame that queued it ends: the count holds once the first load's
  // reports are out, and is taken then.
  for (int i : {kB8, kS8, kKb12, kR1, kR8, kRdu, kApc, kGtw})
    ASSERT_TRUE(RunUntil([&] { return !m(i).received().empty(); }))
        << kModels[i] << " was sent nothing by the first load";
  const int handles = HidrawHandles();
  const int threads = Threads(), fds = Fds();
  int highestThreads = threads, highestFds = fds;
  const auto began = std::chrono::steady_clock::now();

  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle + 1) + " of " + std::to_string(kCycles));
    const Half& h = kHalves[cycle % 2];
    for (auto& module : modules_) module.reset();  // unplugged
    // Every unit's handle closed: the plugin has handled every removal.
    ASSERT_TRUE(RunUntil([] { return HidrawHandles() == 0; }))
        << HidrawHandles() << " module handles still open";
    xpsim::SetValue(kLanding, h.landing);
    xpsim::SetValue(kNav, h.nav);
    xpsim::SetValue(kBeacon, h.beacon);
    xpsim::SetValue(kCom1, h.com1);
    xpsim::SetValue(kCom1Standby, h.standby);
    xpsim::SetValue(kHeading, h.heading);
    xpsim::RunFrames(3);

    PlugAll();
    ASSERT_TRUE(RunUntil([&] { return HidrawHandles() == handles; }))
        << "the plugin holds " << HidrawHandles() << " module handles, not " << handles;
    using K = xpsim::DisplayKind;
    struct Want {
      int module;
      Bytes report;
    };
    auto shows = [&](const std::vector<Want>& wants) {
      for (const Want& w : wants) {
        const bool held = RunUntil([&] { return Newest(m(w.module), w.report[0]) == w.report; });
        EXPECT_TRUE(held) << kModels[w.module] << ": expected " << Hex(w.report) << ", was sent "
                          << Hex(Newest(m(w.module), w.report[0]));
        if (!held) return false;
      }
      return true;
    };
    ASSERT_TRUE(shows({{kB8, h.b8Leds},
                       {kS8, h.s8Leds},
                       {kKb12, h.kb12Leds},
                       {kR1, DisplayReport(5, K::SegmentsReversed, h.r1Numeric, 5)},
                       {kRdu, DisplayReport(3, K::Segments, " " + h.r1Numeric, 6)},
                       {kRdu, DisplayReport(5, K::Segments, h.rduStandby, 6)},
                       {kApc, DisplayReport(5, K::SegmentsApc, h.apcHeading, 3)}}))
        << "a module that came back was not shown the current state";

    // Every unit's controls, worked: a press and its release, a switch, knobs, levers.
    ASSERT_TRUE(m(kB8).input(h.b8Press));
    ASSERT_TRUE(m(kB8).input({0x01, 0x00}));
    ASSERT_TRUE(m(kS8).input(h.s8Switch));
    ASSERT_TRUE(m(kKb12).input({0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(m(kKb12).input({0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(m(kR1).input(h.r1Knobs));
    ASSERT_TRUE(m(kR8).input({0x01, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(m(kR8).input({0x01, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(m(kRdu).input(h.rduKnobs));
    ASSERT_TRUE(m(kApc).input(h.apcKnobs));
    ASSERT_TRUE(m(kGtw).input({0x01, static_cast<uint8_t>(cycle % 2 ? 0xFD : 0x03), static_cast<uint8_t>(cycle % 2)}));
    ASSERT_TRUE(m(kTl6).input({0x01, static_cast<uint8_t>(cycle % 2 ? 20 : 200), 0, 0, 0, 0, 0,
                               static_cast<uint8_t>(cycle % 2)}));
    ASSERT_TRUE(m(kTrx).input({0x01, 0x02, static_cast<uint8_t>(cycle % 2)}));
    ASSERT_TRUE(m(kU100).input({0x01, 0x03, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(RunUntil([&] {
      return xpsim::GetValue(kTaxi) == h.taxiAfter && xpsim::GetValue(kNav) == h.navAfter &&
             xpsim::GetValue(kBeacon) == 0 && xpsim::GetValue(kCom1) == h.com1After &&
             xpsim::GetValue(kCom1Standby) == h.standbyAfter && xpsim::GetValue(kHeading) == h.headingAfter;
    })) << "taxi " << xpsim::GetValue(kTaxi) << ", nav " << xpsim::GetValue(kNav) << ", beacon "
        << xpsim::GetValue(kBeacon) << ", COM1 " << xpsim::GetValue(kCom1) << ", standby "
        << xpsim::GetValue(kCom1Standby) << ", heading " << xpsim::GetValue(kHeading);
    ASSERT_TRUE(shows({{kB8, h.b8LedsAfter},
                       {kS8, h.s8LedsAfter},
                       {kKb12, {0x02, 0x00}},
                       {kR1, DisplayReport(5, K::SegmentsReversed, h.r1NumericAfter, 5)},
                       {kRdu, DisplayReport(5, K::Segments, h.rduStandbyAfter, 6)},
                       {kApc, DisplayReport(5, K::SegmentsApc, h.apcHeadingAfter, 3)}}))
        << "the controls' effect was not shown";

    // Flat: a joined thread may still be listed for a moment.
    highestThreads = std::max(highestThreads, Threads());
    highestFds = std::max(highestFds, Fds());
    EXPECT_TRUE(testing::WaitFor([&] { return Threads() <= threads && Fds() <= fds; }))
        << Threads() << " threads (" << threads << " before the first cycle), " << Fds()
        << " file descriptors (" << fds << " before)";
    if (HasFailure()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("rig soak: %d cycles of %d modules in %.1f s; threads %d (before %d, highest at the checks %d), "
              "file descriptors %d (before %d, highest %d), module handles %d\n",
              kCycles, kModelCount, seconds, Threads(), threads, highestThreads, Fds(), fds, highestFds, handles);
  for (auto& module : modules_) module.reset();
  xpsim::UnloadPlugin();
}

}  // namespace
}  // namespace xpov
