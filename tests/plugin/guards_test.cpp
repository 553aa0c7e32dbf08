// Nothing escapes into X-Plane: failures inside the entry points, the flight loops and
// the event path are caught, logged, and leave the plugin in a defined state.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/guard.h"
#include "base/log.h"
#include "bindings/power.h"
#include "controllers/collections.h"
#include "device/ovdev.h"
#include "entry_points.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"
#include "plugin_state.h"

// ---- Allocation failure on demand, main thread only ----------------------------------

namespace {
std::atomic<long> gFailAt{-1};  // allocations on the armed thread until one fails
std::atomic<std::thread::id> gArmedThread{};

void* Allocate(size_t size) {
  if (gArmedThread.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
      gFailAt.load(std::memory_order_relaxed) >= 0 &&
      gFailAt.fetch_sub(1, std::memory_order_relaxed) == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Fails the n-th allocation (0 first) the calling thread makes from now on.
void FailAllocation(long n) {
  gArmedThread.store(std::this_thread::get_id());
  gFailAt.store(n);
}
// True when the armed failure was not reached.
bool Disarm() {
  const bool unused = gFailAt.exchange(-1) >= 0;
  gArmedThread.store({});
  return unused;
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }


namespace {

using namespace xpov;

constexpr const char* kBeacon = "sim/cockpit/electrical/beacon_lights_on";

class Guards : public ::testing::Test {
 protected:
  void SetUp() override {
    xpsim::Reset();
    xpsim::ResetBus();
    xpov::testing::ResetPluginState();  // a fresh load of the plugin
    xpsim::SetValue(kBeacon, 0);
  }
  void TearDown() override {
    Disarm();
    OVDev_CloseAll();
    xpsim::ResetBus();
  }
  static void Settings(const char* text) {
    std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary) << text;
  }
  // XPluginStart with X-Plane's buffers; the description stays in desc_.
  bool Start() {
    char name[256] = {}, sig[256] = {};
    memset(desc_, 0, sizeof desc_);
    return XPluginStart(name, sig, desc_) == 1;
  }
  char desc_[256] = {};
  static int DataAccessorsOfOurs() {
    int n = 0;
    for (const std::string& path : xpsim::DatarefPaths())
      if (path.rfind("xpov/", 0) == 0) ++n;
    return n;
  }
};

// Every allocation XPluginStart makes on the main thread fails once, one run each: the
// start either succeeds or says why in its description and keeps no overlay, and the
// plugin starts as new in a fresh simulator afterwards. (What the simulated X-Plane itself
// held when one of its own allocations failed is its business, not checked here.)
TEST_F(Guards, StartThatFailsAnywhereReturnsZeroAndCanStartAgain) {
  int failedRuns = 0;
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 5000) << "XPluginStart never ran without reaching the failure";
    xpsim::Reset();
    xpov::testing::ResetPluginState();
    FailAllocation(n);
    const bool started = Start();
    const bool reached = !Disarm();
    if (started) XPluginStop();
    if (!reached) {
      ASSERT_TRUE(started);
      break;
    }
    if (started) continue;  // a failure that a guard inside absorbed
    ++failedRuns;
    SCOPED_TRACE(n);
    EXPECT_NE(strstr(desc_, "could not start"), nullptr) << desc_;
    EXPECT_EQ(Shell().statusOverlay, nullptr);  // no overlay left
    xpsim::Reset();
    xpov::testing::ResetPluginState();
    ASSERT_TRUE(Start());
    EXPECT_EQ(DataAccessorsOfOurs(), 13);
    EXPECT_EQ(xpsim::Windows().size(), 1u);
    XPluginStop();
  }
#if !defined(_WIN32)
  // Most of these are the simulated X-Plane's allocations, which reach this program's
  // operator new on Linux only: a Windows DLL keeps its own.
  EXPECT_GT(failedRuns, 0);
#endif
}

// Every allocation XPluginStop makes fails once, one run each: whatever a guard caught there
// is written to the log before the stop returns (after it, nothing of ours runs again to
// write what is still queued).
TEST_F(Guards, StopThatFailsAnywhereLeavesNothingUnwritten) {
  int caught = 0;
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 5000) << "XPluginStop never ran without reaching the failure";
    xpsim::Reset();
    xpov::testing::ResetPluginState();
    ASSERT_TRUE(Start());
    const unsigned before = FailureCount();
    FailAllocation(n);
    XPluginStop();
    const bool reached = !Disarm();
    if (!reached) break;
    if (FailureCount() == before) continue;  // the host's own allocation, or absorbed inside
    ++caught;
    SCOPED_TRACE(n);
    const std::string written = xpsim::LogText();
    FlushQueuedLog();
    EXPECT_EQ(xpsim::LogText(), written) << "lines still queued after the stop";
  }
#if !defined(_WIN32)
  EXPECT_GT(caught, 0);
#endif
}

// An enable that fails part-way is refused and leaves no thread, flight loop or callback:
// a later enable works as the first.
TEST_F(Guards, EnableThatFailsAnywhereIsRefusedAndCanBeRepeated) {
  Settings("[OVB8_1]\nFunction1=BEACON_LTS\n");
  xpsim::Plug("OV-B8");
  ASSERT_TRUE(Start());
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 5000);
    FailAllocation(n);
    const bool enabled = XPluginEnable() == 1;
    const bool reached = !Disarm();
    if (enabled) XPluginDisable();
    if (!reached) break;
    if (!enabled) {
      // Nothing runs: frames pass without a flight loop of ours or a unit being driven.
      EXPECT_EQ(OVDev_B8_Count(), 0) << n;
      xpsim::RunFrames(2);
    }
  }
  ASSERT_EQ(XPluginEnable(), 1);
  xpsim::RunSeconds(1.0);
  xpsim::Press("OV-B8 1", 1);
  ASSERT_TRUE(xpsim::WaitInputConsumed("OV-B8 1"));
  xpsim::RunFrames(2);
  EXPECT_EQ(xpsim::GetValue(kBeacon), 1);
  XPluginDisable();
  XPluginStop();
}

// A control whose action throws (here the simulator's key stroke) is logged once; the
// events after it in the same frame and the refresh still happen.
TEST_F(Guards, ControlThatThrowsCostsOnlyItself) {
  Settings("[OVB8_1]\nFunction1=AP_GPS_HOLD\nFunction2=BEACON_LTS\n");
  xpsim::AddKeyReaction([](int) { throw std::runtime_error("key stroke refused"); });
  xpsim::Plug("OV-B8");
  ASSERT_TRUE(Start());
  ASSERT_EQ(XPluginEnable(), 1);
  xpsim::RunSeconds(1.0);
  const unsigned before = FailureCount();
  xpsim::Press("OV-B8 1", 1);
  xpsim::Press("OV-B8 1", 2);
  ASSERT_TRUE(xpsim::WaitInputConsumed("OV-B8 1"));
  xpsim::RunFrames(2);
  EXPECT_GT(FailureCount(), before);
  EXPECT_EQ(xpsim::GetValue(kBeacon), 1);
  EXPECT_TRUE(xpsim::WaitFor([] { return xpsim::Leds("OV-B8 1") == 0x02; }));
  const std::string log = xpsim::LogText();
  EXPECT_NE(log.find("key stroke refused (in handling a control)"), std::string::npos) << log;
  // Once per place, however often it happens.
  xpsim::Release("OV-B8 1", 1);
  xpsim::Press("OV-B8 1", 1);
  ASSERT_TRUE(xpsim::WaitInputConsumed("OV-B8 1"));
  xpsim::RunFrames(2);
  const std::string later = xpsim::LogText();
  EXPECT_EQ(later.find("key stroke refused"), later.rfind("key stroke refused"));
  XPluginDisable();
  XPluginStop();
}

// A disable whose blanking throws (letting go of a held starter) still shuts the device
// layer down, so no reader or writer thread outlives the plugin's enable.
TEST_F(Guards, DisableThatThrowsStillClosesTheModules) {
  Settings("[OVB8_1]\nFunction1=ENG_1_START\n");
  xpsim::Plug("OV-B8");
  ASSERT_TRUE(Start());
  ASSERT_EQ(XPluginEnable(), 1);
  xpsim::RunSeconds(1.0);
  xpsim::Press("OV-B8 1", 1);  // held: the starter turns while the button is down
  ASSERT_TRUE(xpsim::WaitInputConsumed("OV-B8 1"));
  xpsim::RunFrames(2);
  xpsim::AddButtonReaction([](int, bool pressed) {
    if (!pressed) throw std::runtime_error("release refused");
  });
  XPluginDisable();
  EXPECT_EQ(OVDev_B8_Count(), 0);
  EXPECT_NE(xpsim::LogText().find("release refused"), std::string::npos);
  XPluginStop();
}

// The message handler and the guard itself.
TEST(Guard, GivesTheFallbackAndLogsOncePerPlace) {
  xpsim::Reset();
  SetLogSink(XPLMDebugString);
  const unsigned before = FailureCount();
  EXPECT_EQ(Guarded("a test place", 7, []() -> int { throw std::logic_error("boom"); }), 7);
  EXPECT_EQ(Guarded("a test place", 7, []() -> int { throw 42; }), 7);
  EXPECT_EQ(Guarded("a test place", 7, [] { return 3; }), 3);
  Guarded("another test place", [] { throw std::runtime_error("bang"); });
  EXPECT_EQ(FailureCount(), before + 3);
  FlushQueuedLog();
  const std::string log = xpsim::LogText();
  EXPECT_NE(log.find("XPOV: boom (in a test place)"), std::string::npos) << log;
  EXPECT_EQ(log.find("(in a test place)"), log.rfind("(in a test place)"));
  EXPECT_NE(log.find("XPOV: bang (in another test place)"), std::string::npos) << log;
}

}  // namespace
