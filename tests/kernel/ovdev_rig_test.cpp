// The device layer's public operations on emulated modules through the real kernel HID
// stack and the hidraw backend. Runs in the rig's guest, where no udevd runs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "device/ovdev.h"
#include "uhid_emulator.h"

namespace xpov {
namespace {

using testing::Bytes;
using testing::Module;
using testing::ModelLayout;
using testing::WaitFor;

// Plugs emulated modules into the kernel, opens the device layer on them and checks both
// directions: what a module sends must reach the callback decoded, and what an operation sets must
// reach the module as exact bytes. Modules are normally plugged before the layer opens; the replug
// test also plugs them later, to see arrivals noticed. Record() collects input in g_events under a
// mutex, while the test thread polls copies of that list. Since layer and kernel work in their own
// time, tests wait on a condition before they look at a result.
constexpr uint16_t kVendor = static_cast<uint16_t>(XPOV_VENDOR_ID);

// Size of each model's input record as the callback receives it.
int RecordSize(int code) {
  // A code without an entry gives 0, so Record() then stores an empty record instead of reading
  // bytes of unknown extent.
  switch (code) {
    case 1: return 4;
    case 2: case 3: return 1;
    case 4: return 3;
    case 5: return 5;
    case 6: return 12;
    case 7: return 9;
    case 8: return 5;
    case 9: return 7;
    case 10: return 3;
    case 12: return 16;
    default: return 0;
  }
}

struct Event {
  int32_t model;
  int32_t unit;
  Bytes record;
};

// Guards g_events: the callback adds to it while a test thread is merely polling, so the two run
// at the same time.
std::mutex g_eventsMutex;
std::vector<Event> g_events;

int32_t Record(int32_t model, int32_t unit, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  // The bytes are copied, so an event stays valid after the callback returns. The mask keeps the
  // low 16 bits of unit, which the tests compare with the unit's index.
  g_events.push_back({model, unit & 0xFFFF, Bytes(p, p + RecordSize(model))});
  return 0;
}

// Returns a copy, so callers can index it without the lock while more events arrive.
std::vector<Event> Events() {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  return g_events;
}

// Counts from the start of the test, not from the call: take Events().size() before sending, then
// wait for that plus the number expected.
bool WaitEvents(size_t n) { return WaitFor([&] { return Events().size() >= n; }); }

class KernelOvdev : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/uhid here";
    // The list is global and outlives each fixture, so events of an earlier test must go before
    // this one counts.
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.clear();
  }
  void TearDown() override {
    // The layer closes while its modules still exist; the other way round it would meet the
    // removal of every module during teardown.
    OVDev_CloseAll();
    modules_.clear();
  }

  // The reference stays good when more modules are plugged, since the vector holds pointers and
  // growing it moves no Module. An unplugged module keeps its entry too.
  Module& plug(const char* model, int port) {
    const ModelLayout* layout = testing::FindModel(model);
    EXPECT_NE(layout, nullptr) << model;
    modules_.push_back(Module::Plug(*layout, kVendor, testing::PortName(port)));
    EXPECT_NE(modules_.back(), nullptr);
    EXPECT_FALSE(modules_.back()->node().empty()) << model << " got no hidraw node";
    return *modules_.back();
  }
  // Finds the first module plugged with that name. After a failure it still has to return a
  // reference, so at least one module must be plugged.
  Module& module(const char* name) {
    for (auto& m : modules_)
      if (std::string(m->model().name) == name) return *m;
    ADD_FAILURE() << name << " not plugged";
    return *modules_.front();
  }
  // Ports count up from 1 in the order of Models(), so extra modules need port numbers beyond that
  // range.
  void plugOneOfEach() {
    int port = 1;
    for (const ModelLayout& m : testing::Models()) plug(m.name, port++);
  }
  void openLayer() {
    OVDev_Open(nullptr);
    // A failed assertion here leaves openLayer() alone; the calling test goes on.
    ASSERT_EQ(OVDev_SetInputCallback(Record), 1);
  }

  std::vector<std::unique_ptr<Module>> modules_;
};

TEST_F(KernelOvdev, FindsEveryModel) {
  plugOneOfEach();
  plug("OV-B8", 20);
  plug("OV-APC", 21);
  openLayer();
  EXPECT_EQ(OVDev_R1_Count(), 1);
  EXPECT_EQ(OVDev_R8_Count(), 1);
  EXPECT_EQ(OVDev_B8_Count(), 2);
  EXPECT_EQ(OVDev_KB12_Count(), 1);
  EXPECT_EQ(OVDev_S8_Count(), 1);
  EXPECT_EQ(OVDev_GTW_Count(), 1);
  EXPECT_EQ(OVDev_RDU_Count(), 1);
  EXPECT_EQ(OVDev_APC_Count(), 2);
  EXPECT_EQ(OVDev_TL6_Count(), 1);
  // The modules plugged in first come first.
  EXPECT_EQ(OVDev_B8_SetLeds(1, 0x01), OVDEV_OK);
  // Two units have indexes 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(OVDev_B8_SetLeds(2, 0x01), OVDEV_NOT_PRESENT);
  // The last two entries are the extra OV-B8 on port 20 and the OV-APC on port 21, so size() - 2
  // is the second OV-B8.
  EXPECT_EQ(modules_[modules_.size() - 2]->waitReceived(1).size(), 1u) << "unit 1 is port 20";
}

struct InputCase {
  const char* model;
  Bytes report;  // as the module sends it, id byte first
  Bytes record;  // as the callback receives it
};

TEST_F(KernelOvdev, InputReachesTheCallbackDecoded) {
  plugOneOfEach();
  openLayer();
  // Signed bytes widen to 16 bits, low byte first: 0xFE (-2) becomes 0xFE, 0xFF. OV-U100 packs two
  // signed 4-bit values in a byte, high half first: 0x7F gives 7 and -1, 0x08 gives 0 and -8; its
  // last four bytes come out in reverse order. OV-TL6's last byte moves up one bit, 0x0F to 0x1E.
  const InputCase cases[] = {
      {"OV-R1", {1, 0x02, 0xFE}, {0x02, 0x00, 0xFE, 0xFF}},
      {"OV-R8", {1, 0x7F, 0x80, 0x21}, {0x7F, 0x00, 0x80, 0xFF, 0x21}},
      {"OV-B8", {1, 0xA5}, {0xA5}},
      {"OV-S8", {1, 0x3C}, {0x3C}},
      {"OV-KB12", {1, 0x01, 0xFF, 0x03, 0xFD, 0x81},
       {0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0xFD, 0xFF, 0x81}},
      {"OV-GTW", {1, 0xFB, 0x06}, {0xFB, 0xFF, 0x06}},
      {"OV-RDU", {1, 0x01, 0xFF, 0x04}, {0x01, 0x00, 0xFF, 0xFF, 0x04}},
      {"OV-APC", {1, 1, 2, 0xFF, 4, 5, 0x11, 0x22},
       {1, 0, 2, 0, 0xFF, 0xFF, 4, 0, 5, 0, 0x11, 0x22}},
      {"OV-TL6", {1, 0, 64, 128, 192, 255, 7, 0x0F}, {0, 64, 128, 192, 255, 7, 0x1E}},
      {"OV-TRX", {1, 0xFE, 0x5A}, {0xFE, 0xFF, 0x5A}},
      {"OV-U100", {1, 0x7F, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04},
       {7, 0, 0xFF, 0xFF, 0, 0, 0xF8, 0xFF, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.model);
    Module& m = module(c.model);
    // Taken before the input, this is also the index of the event the input will cause.
    size_t before = Events().size();
    ASSERT_TRUE(m.input(c.report));
    ASSERT_TRUE(WaitEvents(before + 1)) << "no input event";
    Event e = Events()[before];
    EXPECT_EQ(e.model, m.model().code);
    EXPECT_EQ(e.unit, 0);
    EXPECT_EQ(e.record, c.record);
  }
  // Two identical reports in a row are two events.
  Module& b8 = module("OV-B8");
  size_t before = Events().size();
  ASSERT_TRUE(b8.input({1, 0x01}));
  ASSERT_TRUE(b8.input({1, 0x01}));
  EXPECT_TRUE(WaitEvents(before + 2));
  uint8_t buttons = 0;
  EXPECT_EQ(OVDev_B8_GetButtons(0, &buttons), OVDEV_OK);
  EXPECT_EQ(buttons, 0x01);
}

struct SetCase {
  const char* model;
  std::function<int32_t()> op;
  Bytes sent;
};

TEST_F(KernelOvdev, SetOperationsArriveAsExactFeatureReports) {
  plugOneOfEach();
  openLayer();
  // The first byte sent is the report id. A decimal point joins the digit before it: in "12.5" the
  // 2 is 0x5B | 0x80 = 0xDB. OV-R1 and OV-R8 take the last position first, so "12" ends in 0x5B,
  // 0x06. Their brightness keeps the low four bits: 0x1F goes out as 0x0F, 16 as 0.
  const SetCase cases[] = {
      {"OV-R1", [] { return OVDev_R1_SetAlphaDisplay(0, "com1"); },
       {0x03, 0x00, 0x39, 0x00, 0x3F, 0x09, 0x76, 0x01, 0x06}},
      {"OV-R1", [] { return OVDev_R1_SetNumericDisplay(0, "12"); },
       {0x05, 0x00, 0x00, 0x00, 0x5B, 0x06}},
      {"OV-R1", [] { return OVDev_R1_SetBrightness(0, 0x1F); }, {0x06, 0x0F}},
      {"OV-R8", [] { return OVDev_R8_SetAlphaDisplay(0, "A.B"); },
       {0x03, 0x62, 0x37, 0x0A, 0x8F, 0x00, 0x00, 0x00, 0x00}},
      {"OV-R8", [] { return OVDev_R8_SetNumericDisplay(0, "118.00"); },
       {0x05, 0x00, 0x3F, 0x3F, 0xFF, 0x06, 0x06}},
      {"OV-R8", [] { return OVDev_R8_SetBrightness(0, 16); }, {0x06, 0x00}},
      {"OV-B8", [] { return OVDev_B8_SetLeds(0, 0xA5); }, {0x02, 0xA5}},
      {"OV-B8", [] { return OVDev_B8_SetBrightness(0, 9); }, {0x03, 0x09}},
      {"OV-S8", [] { return OVDev_S8_SetLeds(0, 0x5A); }, {0x02, 0x5A}},
      {"OV-S8", [] { return OVDev_S8_SetBrightness(0, 3); }, {0x03, 0x03}},
      {"OV-KB12", [] { return OVDev_KB12_SetLeds(0, 0x0F); }, {0x02, 0x0F}},
      {"OV-GTW", [] { return OVDev_GTW_SetLeds(0, 0xF0); }, {0x02, 0xF3}},
      {"OV-GTW", [] { return OVDev_GTW_SetBrightness(0, 12); }, {0x03, 0x0C}},
      {"OV-RDU", [] { return OVDev_RDU_SetDisplay1(0, ".5"); },
       {0x03, 0x00, 0x6D, 0x00, 0x00, 0x00, 0x00}},
      {"OV-RDU", [] { return OVDev_RDU_SetDisplay2(0, "12.5"); },
       {0x05, 0x06, 0xDB, 0x6D, 0x00, 0x00, 0x00}},
      {"OV-RDU", [] { return OVDev_RDU_SetLeds(0, 0x81); }, {0x07, 0x81}},
      {"OV-RDU", [] { return OVDev_RDU_SetBrightness(0, 5); }, {0x06, 0x05}},
      {"OV-APC", [] { return OVDev_APC_SetDisplay1(0, "12.5"); }, {0x03, 0x06, 0xDB, 0x6D}},
      {"OV-APC", [] { return OVDev_APC_SetDisplay2(0, ".5"); }, {0x05, 0x80, 0x6D, 0x00}},
      {"OV-APC", [] { return OVDev_APC_SetDisplay3(0, "-1"); }, {0x07, 0x40, 0x06, 0x00}},
      {"OV-APC", [] { return OVDev_APC_SetDisplay4(0, "ALT"); },
       {0x09, 0x77, 0x38, 0x31, 0x00, 0x00, 0x00}},
      {"OV-APC", [] { return OVDev_APC_SetDisplay5(0, "alt"); },
       {0x0B, 0x5F, 0x06, 0x78, 0x00, 0x00, 0x00}},
      {"OV-APC", [] { return OVDev_APC_SetLeds(0, 0x3C); }, {0x0D, 0x3C}},
      {"OV-APC", [] { return OVDev_APC_SetBrightness(0, 15); }, {0x0C, 0x0F}},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sent));
    Module& m = module(c.model);
    // Several cases share a module, so reports from earlier cases must go, or waitReceived(1)
    // would be met by an old one.
    m.clearReceived();
    ASSERT_EQ(c.op(), OVDEV_OK);
    std::vector<Bytes> got = m.waitReceived(1);
    ASSERT_EQ(got.size(), 1u) << c.model;
    EXPECT_EQ(got[0], c.sent) << c.model;
  }
}

TEST_F(KernelOvdev, BrightnessAndInitialStateAreReadFromTheModule) {
  Module& b8 = plug("OV-B8", 1);
  Module& apc = plug("OV-APC", 2);
  b8.setFeature({0x04, 0x5A});  // buttons held at start
  // Set before openLayer(), because the layer has to pick up this state with no input report sent.
  // The last two bytes, 0x66 and 0x77, are the ones read back below.
  apc.setFeature({0x0E, 1, 2, 3, 4, 5, 0x66, 0x77});
  openLayer();
  uint8_t buttons = 0;
  ASSERT_EQ(OVDev_B8_GetButtons(0, &buttons), OVDEV_OK);
  EXPECT_EQ(buttons, 0x5A);
  uint8_t apc1 = 0, apc2 = 0;
  ASSERT_EQ(OVDev_APC_GetState(0, nullptr, nullptr, nullptr, nullptr, nullptr, &apc1, &apc2),
            OVDEV_OK);
  EXPECT_EQ(apc1, 0x66);
  EXPECT_EQ(apc2, 0x77);

  b8.clearReceived();
  ASSERT_EQ(OVDev_B8_SetBrightness(0, 7), OVDEV_OK);
  // The level is read back from the module itself, so the set report must have arrived there
  // first.
  ASSERT_EQ(b8.waitReceived(1).size(), 1u);
  uint16_t level = 0;
  ASSERT_EQ(OVDev_B8_GetBrightness(0, &level), OVDEV_OK);
  EXPECT_EQ(level, 7);
  // 0xC8 has its top bit set: sign-extended to 16 bits it would read 65480 instead of 200.
  apc.setFeature({0x0C, 0xC8});
  ASSERT_EQ(OVDev_APC_GetBrightness(0, &level), OVDEV_OK);
  EXPECT_EQ(level, 200) << "the level byte is zero-extended";

  b8.failFeatures(true);
  // A value no module was given, so a write to the output on failure would show.
  level = 1234;
  EXPECT_EQ(OVDev_B8_GetBrightness(0, &level), OVDEV_READ_FAILED);
  EXPECT_EQ(level, 1234) << "output untouched";
}

TEST_F(KernelOvdev, UnpluggedUnitKeepsItsSlotAndComesBackToIt) {
  plug("OV-B8", 1);
  Module& second = plug("OV-B8", 2);
  openLayer();
  ASSERT_EQ(OVDev_B8_Count(), 2);

  modules_[0]->unplug();
  ASSERT_TRUE(WaitFor([] { return OVDev_B8_Count() == 1; })) << "removal not seen";
  EXPECT_EQ(OVDev_B8_SetLeds(0, 0x01), OVDEV_NOT_PRESENT);
  // Unlike the LEDs, brightness for an absent unit is expected to report success.
  EXPECT_EQ(OVDev_B8_SetBrightness(0, 1), OVDEV_OK);
  uint8_t buttons;
  EXPECT_EQ(OVDev_B8_GetButtons(0, &buttons), OVDEV_NOT_PRESENT);
  second.clearReceived();
  EXPECT_EQ(OVDev_B8_SetLeds(1, 0x42), OVDEV_OK);
  EXPECT_EQ(second.waitReceived(1).size(), 1u) << "the other unit still works";

  // The same port again: slot 0 again, and its events carry index 0.
  Module& back = plug("OV-B8", 1);
  ASSERT_TRUE(WaitFor([] { return OVDev_B8_Count() == 2; })) << "arrival not seen";
  // The count can rise before the slot takes writes, so the call is repeated until it succeeds.
  ASSERT_TRUE(WaitFor([] { return OVDev_B8_SetLeds(0, 0x99) == OVDEV_OK; }));
  // Compares the newest report, as the returning unit may have been sent others before this one.
  EXPECT_TRUE(WaitFor([&] {
    std::vector<Bytes> got = back.received();
    return !got.empty() && got.back() == Bytes{0x02, 0x99};
  })) << "the unit that came back is written again";
  size_t before = Events().size();
  ASSERT_TRUE(back.input({1, 0x10}));
  ASSERT_TRUE(WaitEvents(before + 1));
  EXPECT_EQ(Events()[before].unit, 0);
  EXPECT_EQ(Events()[before].record, Bytes{0x10});

  // Into another port: a new slot; the old one stays, not present.
  back.unplug();
  ASSERT_TRUE(WaitFor([] { return OVDev_B8_Count() == 1; }));
  Module& moved = plug("OV-B8", 9);
  ASSERT_TRUE(WaitFor([] { return OVDev_B8_Count() == 2; }));
  // The count covers present units, not slots: units 1 and 2 make it 2 while slot 0 stays empty,
  // so index 2 is valid although the count is 2.
  EXPECT_EQ(OVDev_B8_SetLeds(0, 0x01), OVDEV_NOT_PRESENT);
  moved.clearReceived();
  ASSERT_EQ(OVDev_B8_SetLeds(2, 0x24), OVDEV_OK);
  std::vector<Bytes> got = moved.waitReceived(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Bytes{0x02, 0x24}));
}

TEST_F(KernelOvdev, ProbeListsTheModules) {
  const char* bin = std::getenv("XPOV_RIG_BIN");
  std::string probe = std::string(bin ? bin : ".") + "/xpov-probe";
  if (::access(probe.c_str(), X_OK) != 0) GTEST_SKIP() << probe << " not in the guest";
  plugOneOfEach();
  // Error output is folded in, so the failure messages below show whatever the probe printed.
  FILE* out = ::popen((probe + " list 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  EXPECT_EQ(::pclose(out), 0);
  for (auto& m : modules_) {
    EXPECT_NE(text.find(std::string(m->model().name) + " "), std::string::npos)
        << m->model().name << " missing in:\n" << text;
    EXPECT_NE(text.find(m->port()), std::string::npos) << text;
    // The trailing space ends the node's name; without it a node ending in 1 would also match one
    // ending in 10.
    EXPECT_NE(text.find(m->node() + " "), std::string::npos) << text;
  }
  EXPECT_NE(text.find("11 modules."), std::string::npos) << text;
  char vendor[32];
  std::snprintf(vendor, sizeof vendor, "0x%04x", kVendor);
  EXPECT_NE(text.find(vendor), std::string::npos) << text;

  // And with nothing plugged in, it says so.
  modules_.clear();
  out = ::popen((probe + " list 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  text.clear();
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  ::pclose(out);
  EXPECT_NE(text.find("No Ovrilo modules found"), std::string::npos) << text;
}

}  // namespace
}  // namespace xpov
