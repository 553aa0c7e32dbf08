// The virtual HID bus driven through its C table, as the plugin drives it, and seen from the
// test side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/hid/host_symbol.h"
#include "device/hid/vbus_abi.h"
#include "xpsim/vbus.h"

// Works the bus from both ends: the C table enumerates, opens, reads and sends as a client would,
// while the test-side functions plug units, move controls and look up what arrived. A control
// change becomes an input report for a handle that is already open; a feature report sent through
// a handle is recorded for the unit and read back by name. The bus is shared by the whole process,
// so the fixture resets it around each test and closes its handles first. Blocking calls run on
// threads of their own, and the end of such a thread depends on a cancel, an unplug or a released
// gate.
extern "C" const XPOVVbusApi* XPOVSim_VirtualHidBus(void);

namespace xpsim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Holds the strings as copies, so a result does not depend on the callback's pointers staying
// valid.
struct Info {
  std::string path;
  std::string identity;
  uint16_t vendorId;
  uint16_t productId;
};

class BusTest : public ::testing::Test {
 protected:
  // Resetting first makes unit numbers and default paths start at 1 whatever ran before.
  void SetUp() override {
    ResetBus();
    api = XPOVSim_VirtualHidBus();
    ASSERT_NE(api, nullptr);
  }
  // Runs even when the assertion in SetUp has failed; no handle was opened then, so the null table
  // is not touched. Handles are closed before the reset takes their units away.
  void TearDown() override {
    for (void* h : handles) api->close(api->ctx, h);
    ResetBus();
  }

  std::vector<Info> Enumerate() {
    std::vector<Info> found;
    // A lambda without captures converts to the C callback type, so the vector has to travel
    // through the user pointer. The return value must equal the number of callbacks.
    const int n = api->enumerate(
        api->ctx,
        [](void* user, const XPOVVbusDeviceInfo* i) {
          static_cast<std::vector<Info>*>(user)->push_back({i->path, i->identity, i->vendor_id, i->product_id});
        },
        &found);
    EXPECT_EQ(n, int(found.size()));
    return found;
  }
  // Remembers each handle for TearDown, so a test may open one inline without keeping it. A null
  // result is not stored.
  void* Open(const std::string& path) {
    void* h = api->open(api->ctx, path.c_str());
    if (h) handles.push_back(h);
    return h;
  }
  // Forgets the handle before closing it, or TearDown would close it a second time.
  void Close(void* h) {
    std::erase(handles, h);
    api->close(api->ctx, h);
  }
  // Waits without limit, so a test needs a report, a cancel or an unplug to get past it. A
  // negative outcome n becomes the two bytes EE and -n: -3 turns into EE 03.
  Bytes Read(void* h) {
    uint8_t buf[64];
    const int n = api->read(api->ctx, h, buf, sizeof buf, -1);
    if (n < 0) return Bytes{uint8_t(0xEE), uint8_t(-n)};  // outcome marker, never a real report id
    return Bytes(buf, buf + n);
  }
  bool Send(void* h, const Bytes& r) { return api->send_feature(api->ctx, h, r.data(), int(r.size())) == 1; }
  // The wanted report id goes into byte 0 before the call, so length must be at least 1. A failure
  // gives an empty vector; otherwise the result is cut to the bytes delivered.
  Bytes Get(void* h, uint8_t id, int length) {
    Bytes r(size_t(length), 0);
    r[0] = id;
    const int n = api->get_feature(api->ctx, h, r.data(), length);
    if (n < 0) return {};
    r.resize(size_t(n));
    return r;
  }

  const XPOVVbusApi* api = nullptr;
  std::vector<void*> handles;
};

// The forms Read gives to the outcomes -1 and -3, for a handle whose unit is gone and one that was
// cancelled.
const Bytes kGone = {0xEE, 1};
const Bytes kWoken = {0xEE, 3};

TEST_F(BusTest, EntryPointIsFoundByNameAndWithdrawnWhenNotOffered) {
  auto entry = reinterpret_cast<XPOVVbusEntry_f>(xpov::hid::FindProcessSymbol(XPOV_VBUS_ENTRY));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), api);
  EXPECT_EQ(api->abi_version, XPOV_VBUS_ABI_VERSION);
  SetVirtualBusOffered(false);
  // Withdrawing the bus leaves the symbol in place but makes it return null, so a caller has to
  // check the result as well as the lookup.
  EXPECT_EQ(entry(), nullptr);
  SetVirtualBusOffered(true);
  EXPECT_EQ(entry(), api);
}

TEST_F(BusTest, EveryModelHasItsIdsReportLengthAndInitialFeature) {
  const struct {
    const char* model;
    uint16_t productId;
    const char* path;
    int inputLength;
    uint8_t initialId;  // 0: none
    int initialLength;
  } kModels[] = {
      {"OV-R1", 0x10, "vbus:/ovr1-1", 3, 0, 0},      {"OV-B8", 0x20, "vbus:/ovb8-1", 2, 4, 2},
      {"OV-S8", 0x30, "vbus:/ovs8-1", 2, 4, 2},      {"OV-GTW", 0x40, "vbus:/ovgtw-1", 3, 4, 2},
      {"OV-RDU", 0x50, "vbus:/ovrdu-1", 4, 8, 4},    {"OV-APC", 0x60, "vbus:/ovapc-1", 8, 14, 8},
      {"OV-KB12", 0x28, "vbus:/ovkb12-1", 6, 4, 2},  {"OV-R8", 0x18, "vbus:/ovr8-1", 4, 0, 0},
      {"OV-TL6", 0x200, "vbus:/ovtl6-1", 8, 0, 0},   {"OV-TRX", 0x70, "vbus:/ovtrx-1", 3, 5, 3},
      {"OV-U100", 0x64, "vbus:/ovu100-1", 8, 16, 8},
  };
  for (const auto& m : kModels) {
    SCOPED_TRACE(m.model);
    // A fresh bus for each model restarts the numbering, which is why every expected path ends in
    // -1.
    ResetBus();
    EXPECT_EQ(Plug(m.model), std::string(m.model) + " 1");
    const std::vector<Info> found = Enumerate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, m.path);
    EXPECT_EQ(found[0].identity, m.path);
    EXPECT_EQ(found[0].vendorId, XPOV_VENDOR_ID);
    EXPECT_EQ(found[0].productId, m.productId);
    void* h = Open(m.path);
    ASSERT_NE(h, nullptr);
    uint16_t vid = 0, pid = 0;
    EXPECT_EQ(api->get_ids(api->ctx, h, &vid, &pid), 1);
    EXPECT_EQ(vid, XPOV_VENDOR_ID);
    EXPECT_EQ(pid, m.productId);
    EXPECT_EQ(api->input_report_length(api->ctx, h), m.inputLength);
    if (m.initialId) {
      // No control has been touched, so everything after the id is zero: for OV-RDU the expected
      // report is 08 00 00 00.
      Bytes want(size_t(m.initialLength), 0);
      want[0] = m.initialId;
      EXPECT_EQ(Get(h, m.initialId, m.initialLength), want);
    }
    EXPECT_EQ(Get(h, 0x7F, 8), Bytes{}) << "a report the module does not have";
    Close(h);
  }
}

TEST_F(BusTest, ControlsLandAtTheirModelsReportPositions) {
  // Buttons fill bits from the lowest up: button 3 gives 04, and on OV-APC button 8 gives 80 while
  // button 9 starts the next byte with 01. Turns are signed counts, -3 being FD. OV-U100 packs two
  // knobs into a byte, the first in the high half: 7 on knob 1 gives 70, and -1 on knob 6 gives
  // 0F.
  const struct {
    const char* model;
    std::function<void(const std::string&)> act;
    const char* report;
  } kCases[] = {
      {"OV-B8", [](auto& u) { Press(u, 3); }, "01 04"},
      {"OV-S8", [](auto& u) { SetSwitch(u, 8, true); }, "01 80"},
      {"OV-R1", [](auto& u) { Turn(u, "2", -3); }, "01 00 FD"},
      {"OV-R8", [](auto& u) { Press(u, 8); }, "01 00 00 80"},
      {"OV-R8", [](auto& u) { Turn(u, "1", 5); }, "01 05 00 00"},
      {"OV-KB12", [](auto& u) { Turn(u, "B", 2); }, "01 00 02 00 00 00"},
      {"OV-KB12", [](auto& u) { Turn(u, "d", -1); }, "01 00 00 00 FF 00"},
      {"OV-KB12", [](auto& u) { Press(u, 1); }, "01 00 00 00 00 01"},
      {"OV-GTW", [](auto& u) { Turn(u, "wheel", -1); }, "01 FF 00"},
      {"OV-GTW", [](auto& u) { SetSwitch(u, 2, true); }, "01 00 02"},
      {"OV-RDU", [](auto& u) { Turn(u, "2", 1); }, "01 00 01 00"},
      {"OV-RDU", [](auto& u) { Press(u, 4); }, "01 00 00 08"},
      {"OV-APC", [](auto& u) { Turn(u, "5", 3); }, "01 00 00 00 00 03 00 00"},
      {"OV-APC", [](auto& u) { Press(u, 9); }, "01 00 00 00 00 00 00 01"},
      {"OV-APC", [](auto& u) { Press(u, 8); }, "01 00 00 00 00 00 80 00"},
      {"OV-TL6", [](auto& u) { SetLever(u, 'C', 200); }, "01 00 00 C8 00 00 00 00"},
      {"OV-TL6", [](auto& u) { SetLeverSwitch(u, 3, true); }, "01 00 00 00 00 00 00 08"},
      {"OV-TRX", [](auto& u) { Turn(u, "1", -2); }, "01 FE 00"},
      {"OV-TRX", [](auto& u) { Press(u, 2); }, "01 00 02"},
      {"OV-U100", [](auto& u) { Turn(u, "1", 7); }, "01 70 00 00 00 00 00 00"},
      {"OV-U100", [](auto& u) { Turn(u, "4", -8); }, "01 00 08 00 00 00 00 00"},
      {"OV-U100", [](auto& u) { Turn(u, "6", -1); }, "01 00 00 0F 00 00 00 00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.model) + " -> " + c.report);
    ResetBus();
    const std::string unit = Plug(c.model);
    // The handle must be open before the control moves, since a report sent with no handle open is
    // lost.
    void* h = Open(UnitPath(unit));
    c.act(unit);
    Bytes want;
    ASSERT_TRUE(ParseHexBytes(c.report, want));
    // Comparing the hex text makes a failure readable.
    EXPECT_EQ(HexBytes(Read(h)), HexBytes(want));
    Close(h);
  }
}

TEST_F(BusTest, StateCarriesIntoLaterReportsAndTheInitialFeature) {
  const std::string apc = Plug("OV-APC");
  Press(apc, 2);
  Press(apc, 16);  // no handle open: the reports are lost, the state is not
  EXPECT_EQ(InputReportsLost(apc), 2);
  void* h = Open(UnitPath(apc));
  // Button 2 is bit 1 of the first button byte, 02, and button 16 is bit 7 of the second, 80. Both
  // were pressed before the handle existed, so this feature is how a client learns of them.
  EXPECT_EQ(HexBytes(Get(h, 14, 8)), "0E 00 00 00 00 00 02 80");
  Turn(apc, "1", 1);
  EXPECT_EQ(HexBytes(Read(h)), "01 01 00 00 00 00 02 80");  // counts are one-shot, buttons stay
  Release(apc, 16);
  // A release is a report of its own, and it leaves button 2 held.
  EXPECT_EQ(HexBytes(Read(h)), "01 00 00 00 00 00 02 00");

  const std::string rdu = Plug("OV-RDU");
  Press(rdu, 1);
  void* r = Open(UnitPath(rdu));
  EXPECT_EQ(HexBytes(Get(r, 8, 4)), "08 00 00 01");

  // A held switch sent again: the same bits in every report, never a knob count.
  const std::string gtw = Plug("OV-GTW");
  void* g = Open(UnitPath(gtw));
  SetSwitch(gtw, 3, true);
  Turn(gtw, "wheel", 2);
  RepeatInput(gtw, 2);
  // One report comes from the switch, one from the wheel and two from the repeat; the count 02
  // appears only in the wheel's own report.
  for (const char* want : {"01 00 04", "01 02 04", "01 00 04", "01 00 04"})
    EXPECT_EQ(HexBytes(Read(g)), want);
}

// A count has to fit its signed field: a whole byte on OV-R1, half a byte on OV-U100. So 300 goes
// out as 127 + 127 + 46, the last being 2E, and -20 as -8, -8 and -4, the last being C in four
// bits.
TEST_F(BusTest, LargeTurnsAreSplitIntoReportsTheModuleCanCarry) {
  const std::string r1 = Plug("OV-R1");
  const std::string u100 = Plug("OV-U100");
  void* h = Open(UnitPath(r1));
  void* u = Open(UnitPath(u100));
  Turn(r1, "1", 300);
  EXPECT_EQ(HexBytes(Read(h)), "01 7F 00");
  EXPECT_EQ(HexBytes(Read(h)), "01 7F 00");
  EXPECT_EQ(HexBytes(Read(h)), "01 2E 00");
  Turn(u100, "2", -20);
  EXPECT_EQ(HexBytes(Read(u)), "01 08 00 00 00 00 00 00");
  EXPECT_EQ(HexBytes(Read(u)), "01 08 00 00 00 00 00 00");
  EXPECT_EQ(HexBytes(Read(u)), "01 0C 00 00 00 00 00 00");
}

// Mistakes in the test itself throw, unlike faults on the bus, which the C table reports through
// return values.
TEST_F(BusTest, CallerMistakesThrow) {
  const std::string b8 = Plug("OV-B8");
  EXPECT_THROW(Plug("OV-B9"), std::invalid_argument);
  // OV-B8 numbers its buttons 1 to 8, so both 9 and 0 are refused.
  EXPECT_THROW(Press(b8, 9), std::invalid_argument);
  EXPECT_THROW(Press(b8, 0), std::invalid_argument);
  EXPECT_THROW(Turn(b8, "1", 1), std::invalid_argument);
  EXPECT_THROW(SetLever(b8, 'A', 1), std::invalid_argument);
  EXPECT_THROW(Leds("OV-B8 2"), std::invalid_argument);
  EXPECT_THROW(DisplayText(b8, "1"), std::invalid_argument);
  const std::string tl6 = Plug("OV-TL6");
  EXPECT_THROW(SetLever(tl6, 'G', 1), std::invalid_argument);
  // A lever has one byte in the report, which makes 255 its highest value.
  EXPECT_THROW(SetLever(tl6, 'A', 256), std::invalid_argument);
  EXPECT_THROW(Leds(tl6), std::invalid_argument);
  EXPECT_THROW(SendRaw(tl6, {}), std::invalid_argument);
  EXPECT_THROW(RepeatInput(tl6, 0), std::invalid_argument);
}

TEST_F(BusTest, UnitsAnswerToEveryFormOfTheirNameAndKeepTheirNumber) {
  EXPECT_EQ(Plug("ov-b8"), "OV-B8 1");
  // A unit plugged with a name of its own is reported by that name, yet it still takes the next
  // number of its model.
  EXPECT_EQ(Plug("OVB8", "vbus:/port3", "left"), "left");
  EXPECT_EQ(Plug("OV-R1"), "OV-R1 1");
  // A reference ignores letter case, may drop the hyphen and may use a space, dot or hash before
  // the number. All of these lead to the one unit, and FindUnit answers with its given name.
  for (const char* ref : {"OV-B8 2", "OV-B8.2", "OV-B8#2", "ovb8 2", "left", "LEFT"}) {
    EXPECT_EQ(FindUnit(ref), "left") << ref;
  }
  EXPECT_EQ(FindUnit("OV-B8 3"), std::nullopt);
  EXPECT_EQ(Units(), (std::vector<std::string>{"OV-B8 1", "left", "OV-R1 1"}));
  EXPECT_EQ(UnitPath("left"), "vbus:/port3");
  EXPECT_EQ(UnitModel("left"), "OV-B8");
  EXPECT_THROW(Plug("OV-B8", "", "left"), std::invalid_argument);
  // A name that already reads as a model is refused, and so is one with a dot, which separates
  // model and number in references such as OV-B8.2.
  EXPECT_THROW(Plug("OV-B8", "", "OV-R1"), std::invalid_argument);
  EXPECT_THROW(Plug("OV-B8", "", "a.b"), std::invalid_argument);
}

TEST_F(BusTest, EnumerationListsPresentUnitsAndOpenFindsThemByPathInAnyCase) {
  Plug("OV-B8");
  Plug("OV-S8");
  Plug("OV-R1");
  // Takes out the middle unit, so the list must close the gap and keep the order of plugging.
  Unplug("OV-S8 1");
  const std::vector<Info> found = Enumerate();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, "vbus:/ovb8-1");
  EXPECT_EQ(found[1].path, "vbus:/ovr1-1");
  EXPECT_NE(Open("VBUS:/OVB8-1"), nullptr);  // the plugin keeps paths in upper case
  // Open returns null alike for the path of an unplugged unit, an unknown path and a null path.
  EXPECT_EQ(Open("vbus:/ovs8-1"), nullptr);
  EXPECT_EQ(Open("vbus:/nothing"), nullptr);
  EXPECT_EQ(api->open(api->ctx, nullptr), nullptr);
}

TEST_F(BusTest, ReadWakesOnCancelAndStaysWoken) {
  const std::string b8 = Plug("OV-B8");
  void* h = Open(UnitPath(b8));
  // The read blocks, so it needs a thread of its own while the test cancels the handle.
  auto reader = std::async(std::launch::async, [&] { return Read(h); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout) << "read must block while there is no input";
  api->cancel(api->ctx, h);
  EXPECT_EQ(reader.get(), kWoken);
  Press(b8, 1);
  // The cancel is not used up by the read it woke. Only a new handle could deliver this press.
  EXPECT_EQ(Read(h), kWoken) << "a cancelled handle reads nothing more";
}

TEST_F(BusTest, UnplugEndsEveryHandleUntilTheUnitIsBack) {
  const std::string b8 = Plug("OV-B8");
  void* h = Open(UnitPath(b8));
  // A second handle on the same unit, to show that an unplug ends those that are idle as well as
  // the one blocked in a read.
  void* writer = Open(UnitPath(b8));
  auto reader = std::async(std::launch::async, [&] { return Read(h); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  Unplug(b8);
  EXPECT_EQ(reader.get(), kGone);
  EXPECT_EQ(Read(h), kGone);
  EXPECT_FALSE(Send(writer, {2, 1}));
  EXPECT_EQ(Get(h, 4, 2), Bytes{});
  uint16_t vid = 0, pid = 0;
  // Ids cannot be fetched through a dead handle either, though they were known when it was opened.
  EXPECT_EQ(api->get_ids(api->ctx, h, &vid, &pid), 0);
  EXPECT_EQ(Open(UnitPath(b8)), nullptr);
  EXPECT_THROW(Unplug(b8), std::invalid_argument);

  Replug(b8);
  // A handle belongs to one stay of the unit on the bus. After a replug the client has to open the
  // path again, even when it is the same path.
  EXPECT_EQ(Read(h), kGone) << "a handle from before the unplug stays dead";
  EXPECT_FALSE(Send(writer, {2, 1}));
  void* again = Open("vbus:/ovb8-1");
  ASSERT_NE(again, nullptr);
  Press(b8, 2);
  EXPECT_EQ(HexBytes(Read(again)), "01 02");
  EXPECT_TRUE(Send(again, {2, 1}));
}

TEST_F(BusTest, ReplugOnANewPathAndPathsHeldByPluggedUnits) {
  const std::string a = Plug("OV-B8");
  // Paths are compared without regard to case, and a path is taken only while a unit is plugged
  // there.
  EXPECT_THROW(Plug("OV-S8", "VBUS:/OVB8-1"), std::invalid_argument);
  Unplug(a);
  const std::string b = Plug("OV-S8", "vbus:/ovb8-1");  // the port is free again
  // Without a new path the unit would return to its old one, which the OV-S8 now holds.
  EXPECT_THROW(Replug(a), std::invalid_argument);
  Replug(a, "vbus:/port7");
  EXPECT_THROW(Replug(a), std::invalid_argument) << "plugged already";
  const std::vector<Info> found = Enumerate();
  ASSERT_EQ(found.size(), 2u);
  // The OV-B8 is still listed first: a replugged unit keeps its place, although it came back after
  // the other one.
  EXPECT_EQ(found[0].path, "vbus:/port7");
  EXPECT_EQ(found[0].productId, 0x20);
  EXPECT_EQ(found[1].path, "vbus:/ovb8-1");
  EXPECT_EQ(found[1].productId, 0x30);
}

TEST_F(BusTest, ShortAndLongRawReportsArriveAsSent) {
  const std::string b8 = Plug("OV-B8");
  void* h = Open(UnitPath(b8));
  // Raw reports skip the model's own length, which is 2 for OV-B8, so a client can be given one
  // that is too short or too long.
  SendRaw(b8, {0x01});
  SendRaw(b8, {0x01, 0x02, 0x03, 0x04});
  EXPECT_EQ(Read(h), (Bytes{0x01}));
  uint8_t small[2];
  EXPECT_EQ(api->read(api->ctx, h, small, 2, -1), 2) << "a long report is cut to the buffer";
  EXPECT_EQ(small[1], 0x02);
  // The null buffer is refused although the call asks for an unlimited wait, so a bad argument
  // does not leave the caller blocked.
  EXPECT_EQ(api->read(api->ctx, h, nullptr, 2, -1), XPOV_VBUS_ERROR);
}

TEST_F(BusTest, TimedReadsTakeWhatWaitsAndOtherwiseTimeOut) {
  const std::string b8 = Plug("OV-B8");
  void* h = Open(UnitPath(b8));
  uint8_t buf[4];
  // A wait of 0 only polls, a positive one waits that many milliseconds, and -1 in the other tests
  // waits without limit.
  EXPECT_EQ(api->read(api->ctx, h, buf, sizeof buf, 0), XPOV_VBUS_TIMEOUT);
  EXPECT_EQ(api->read(api->ctx, h, buf, sizeof buf, 20), XPOV_VBUS_TIMEOUT);
  SendRaw(b8, {0x01, 0x41});
  SendRaw(b8, {0x01, 0x42});
  ASSERT_EQ(api->read(api->ctx, h, buf, sizeof buf, 0), 2) << "nothing is lost to a timeout";
  EXPECT_EQ(buf[1], 0x41);
  ASSERT_EQ(api->read(api->ctx, h, buf, sizeof buf, 20), 2);
  EXPECT_EQ(buf[1], 0x42);
  api->cancel(api->ctx, h);
  // The cancel wins over the timeout: even a poll reports it, so a client that only polls learns
  // that it should stop.
  EXPECT_EQ(api->read(api->ctx, h, buf, sizeof buf, 0), XPOV_VBUS_WOKEN);
}

TEST_F(BusTest, WaitInputConsumedWaitsUntilTheReaderIsBackInRead) {
  const std::string b8 = Plug("OV-B8");
  EXPECT_TRUE(WaitInputConsumed(b8, 0ms)) << "nothing outstanding";
  Press(b8, 1);
  EXPECT_TRUE(WaitInputConsumed(b8, 0ms)) << "no handle open: the report is lost, nothing to wait for";

  void* h = Open(UnitPath(b8));
  Press(b8, 2);
  // The report is now queued for an open handle, so the wait has to run out instead of succeeding.
  EXPECT_FALSE(WaitInputConsumed(b8, 50ms)) << "open but nobody reads";

  std::atomic<int> handled{0};
  // Counts a report only after 30 ms of handling. If the wait ended as soon as a report was taken
  // from the queue, the count checked below could still be 0. The loop ends only on a cancel.
  std::thread reader([&] {
    for (;;) {
      const Bytes r = Read(h);
      if (r == kWoken) return;
      std::this_thread::sleep_for(30ms);  // the plugin's callback at work
      handled.fetch_add(1);
    }
  });
  EXPECT_TRUE(WaitInputConsumed(b8));
  EXPECT_EQ(handled.load(), 1);
  Press(b8, 3);
  Release(b8, 3);
  EXPECT_TRUE(WaitInputConsumed(b8));
  // One report from the first press plus the press and the release of button 3.
  EXPECT_EQ(handled.load(), 3);
  // The reader is blocked in a read at this point, so the cancel has to come before the join.
  api->cancel(api->ctx, h);
  reader.join();
}

TEST_F(BusTest, FeatureReportsAreRecordedAndWrongOnesRefused) {
  const std::string b8 = Plug("OV-B8");
  void* h = Open(UnitPath(b8));
  // No value has been sent yet, which is told apart from a value of zero.
  EXPECT_EQ(Leds(b8), std::nullopt);
  EXPECT_EQ(Brightness(b8), std::nullopt);
  EXPECT_EQ(HexBytes(Get(h, 3, 2)), "03 0F") << "a module starts at full brightness";
  EXPECT_TRUE(Send(h, {2, 0xAA}));
  EXPECT_TRUE(Send(h, {2, 0x55}));
  EXPECT_TRUE(Send(h, {3, 0x07}));
  // The last report sent wins: 55 has replaced AA, though both still count below.
  EXPECT_EQ(Leds(b8), 0x55);
  EXPECT_EQ(Brightness(b8), 7);
  EXPECT_EQ(HexBytes(Get(h, 3, 2)), "03 07") << "brightness reads back what was set";
  EXPECT_EQ(ReportCount(b8, 2), 2);
  EXPECT_EQ(ReportCount(b8, 3), 1);
  EXPECT_EQ(ReportCount(b8, kAllReports), 3);
  EXPECT_EQ(LastReport(b8, 2), (Bytes{2, 0x55}));
  EXPECT_EQ(LastReport(b8, 9), std::nullopt);

  EXPECT_FALSE(Send(h, {2, 0x01, 0x00})) << "wrong length";
  EXPECT_FALSE(Send(h, {5, 0x01})) << "not a report of this model";
  EXPECT_EQ(api->send_feature(api->ctx, h, nullptr, 2), 0);
  // Refused sends do not enter the record, so the total stays at two LED reports and one
  // brightness report.
  EXPECT_EQ(ReportCount(b8, kAllReports), 3);
  // Of the three bad calls above only two are counted: the one with a null pointer carries no
  // report and leaves the last refused one as it was.
  EXPECT_EQ(SendTroubles(b8).refused, 2);
  EXPECT_EQ(SendTroubles(b8).lastRefused, (Bytes{5, 0x01}));
  EXPECT_EQ(ReportHistory(b8), (std::vector<Bytes>{{2, 0xAA}, {2, 0x55}, {3, 0x07}}));

  SetFeatureReport(b8, {3, 0x09});
  EXPECT_EQ(HexBytes(Get(h, 3, 2)), "03 09");
  // Report 4 gives the state of the controls, so it cannot be set by hand like the brightness.
  EXPECT_THROW(SetFeatureReport(b8, {4, 0xFF}), std::invalid_argument);
  // The buffer holds the id alone, so the call returns 1 for a report of two bytes.
  uint8_t one = 4;
  EXPECT_EQ(api->get_feature(api->ctx, h, &one, 1), 1) << "a short buffer gets what fits";

  const std::string gtw = Plug("OV-GTW");
  void* g = Open(UnitPath(gtw));
  EXPECT_TRUE(Send(g, {2, 0xF3}));
  EXPECT_EQ(Leds(gtw), 0xF3);
  EXPECT_FALSE(Send(Open(UnitPath(Plug("OV-TL6"))), {2, 0x00})) << "the throttle quadrant takes nothing";
}

TEST_F(BusTest, DisplaysReadBackAsText) {
  const std::string r1 = Plug("OV-R1");
  const std::string r8 = Plug("OV-R8");
  const std::string rdu = Plug("OV-RDU");
  const std::string apc = Plug("OV-APC");
  EXPECT_EQ(DisplayText(r1, "alpha"), std::nullopt);
  // A display that was never written shows nothing, so it does not match even the empty text.
  EXPECT_FALSE(DisplayShows(r1, "alpha", ""));
  EXPECT_TRUE(Send(Open(UnitPath(r1)), {3, 0x00, 0x39, 0x00, 0x3F, 0x09, 0x76, 0x01, 0x06}));
  // OV-R1 sends its digits from the right: 3F 6D FF 06 06 reads back as 118.50, the two leading
  // ones being the last bytes. OV-R8 does the same, while OV-RDU below sends them from the left.
  // The byte FF stands for the 8 together with its decimal point, so five bytes give six
  // characters.
  EXPECT_TRUE(Send(Open(UnitPath(r1)), {5, 0x3F, 0x6D, 0xFF, 0x06, 0x06}));
  EXPECT_TRUE(Send(Open(UnitPath(r8)), {5, 0x00, 0x3F, 0x3F, 0xFF, 0x06, 0x06}));
  EXPECT_TRUE(Send(Open(UnitPath(rdu)), {5, 0x06, 0x06, 0xFF, 0x6D, 0x3F, 0x00}));
  EXPECT_TRUE(Send(Open(UnitPath(apc)), {3, 0x06, 0xDB, 0x6D}));
  EXPECT_TRUE(Send(Open(UnitPath(apc)), {11, 0x77, 0x38, 0x31, 0x00, 0x00, 0x00}));

  EXPECT_EQ(DisplayText(r1, "alpha"), "COM1");
  // A display can be named or numbered; both refer to the same one.
  EXPECT_EQ(DisplayText(r1, "1"), "COM1");
  EXPECT_EQ(DisplayText(r1, "numeric"), "118.50");
  EXPECT_TRUE(DisplayShows(r1, "alpha", "com1"));
  EXPECT_TRUE(DisplayShows(r1, "2", "118.50"));
  // DisplayShows ignores letter case but not a missing digit: 118.5 is not 118.50.
  EXPECT_FALSE(DisplayShows(r1, "numeric", "118.5"));
  EXPECT_EQ(DisplayText(r8, "numeric"), "118.00");
  EXPECT_EQ(DisplayText(rdu, "2"), "118.50");
  EXPECT_EQ(DisplayText(rdu, "1"), std::nullopt);
  EXPECT_EQ(DisplayText(apc, "1"), "12.5");
  // Three of the six characters are blank and do not appear in the text.
  EXPECT_EQ(DisplayText(apc, "5"), "ALT");
  EXPECT_EQ(DisplayNames(apc), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(DisplayNames(r8), (std::vector<std::string>{"alpha", "numeric"}));
  EXPECT_THROW(DisplayText(apc, "6"), std::invalid_argument);
}

TEST_F(BusTest, SendAndReadFaults) {
  const std::string b8 = Plug("OV-B8");
  void* h = Open(UnitPath(b8));
  FailSends(b8, 2);
  EXPECT_FALSE(Send(h, {2, 1}));
  EXPECT_FALSE(Send(h, {2, 2}));
  EXPECT_TRUE(Send(h, {2, 3}));
  // Without a count the fault lasts until it is cleared, where the count of 2 above wore off by
  // itself.
  FailSends(b8);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Send(h, {2, 4}));
  ClearFaults(b8);
  EXPECT_TRUE(Send(h, {2, 5}));
  EXPECT_EQ(ReportHistory(b8), (std::vector<Bytes>{{2, 3}, {2, 5}}));
  // Two failures from the counted fault and five from the lasting one. None of them appears in the
  // history.
  EXPECT_EQ(SendTroubles(b8).failedByFault, 7);

  FailFeatureReads(b8, 1);
  EXPECT_EQ(Get(h, 4, 2), Bytes{});
  EXPECT_EQ(HexBytes(Get(h, 4, 2)), "04 00");
  FailFeatureReads(b8);
  EXPECT_EQ(Get(h, 3, 2), Bytes{});
  EXPECT_EQ(Get(h, 3, 2), Bytes{});
  ClearFaults(b8);
  // The failed reads did not disturb the stored value, which is still the one the module started
  // with.
  EXPECT_EQ(HexBytes(Get(h, 3, 2)), "03 0F");
}

TEST_F(BusTest, AStalledSendHoldsOnlyItsOwnThread) {
  const std::string slow = Plug("OV-B8");
  const std::string fast = Plug("OV-S8");
  void* s = Open(UnitPath(slow));
  void* f = Open(UnitPath(fast));
  // A minute is far longer than the test takes, so the send can end early only through the unplug
  // below.
  StallSends(slow, 60000);
  auto stalled = std::async(std::launch::async, [&] { return Send(s, {2, 1}); });
  EXPECT_EQ(stalled.wait_for(50ms), std::future_status::timeout);
  // Meanwhile the rest of the bus works: another unit, enumeration, the stalled unit's input.
  EXPECT_TRUE(Send(f, {2, 1}));
  EXPECT_EQ(Enumerate().size(), 2u);
  Press(slow, 1);
  // Input is read through the very handle whose send is stalled, so one handle must allow both at
  // once.
  EXPECT_EQ(HexBytes(Read(s)), "01 01");
  // Pulling the unit out ends the stall, and the send fails.
  Unplug(slow);
  EXPECT_FALSE(stalled.get());
  // The stalled report never arrived, so it is not recorded.
  EXPECT_EQ(ReportCount(slow, kAllReports), 0);

  Replug(slow);
  StallSends(slow, 30);
  void* again = Open(UnitPath(slow));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Send(again, {2, 2}));
  // A stall that runs its full time delays the send but lets it succeed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST_F(BusTest, MonitorReportsArrivalsAndRemovalsInOrderOnAThreadOfItsOwn) {
  // Shared by the test thread and the monitor's thread. The mutex guards the notices and the flag;
  // the caller's id is taken when the object is built, on the test thread, and does not change.
  struct Seen {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> notices;
    bool onCaller = false;
    std::thread::id caller = std::this_thread::get_id();
  } seen;
  auto notify = [](void* user, int arrived, const XPOVVbusDeviceInfo* info) {
    auto& s = *static_cast<Seen*>(user);
    std::lock_guard lock(s.mu);
    s.onCaller |= std::this_thread::get_id() == s.caller;
    // The product id is written in decimal, so 0x20 for OV-B8 becomes 32 and 0x10 for OV-R1
    // becomes 16.
    s.notices.push_back(std::string(arrived ? "+" : "-") + info->path + " " + std::to_string(info->product_id));
    s.cv.notify_all();
  };
  Plug("OV-R1");  // before the monitor: enumeration finds it, no notice
  api->set_monitor(api->ctx, notify, &seen);
  const std::string b8 = Plug("OV-B8");
  Unplug("OV-R1 1");
  Unplug(b8);
  Replug(b8, "vbus:/port2");
  // Makes the unit drop off the bus at the next write, so the send itself fails and causes the
  // last removal notice.
  VanishOnWrite(b8);
  EXPECT_FALSE(Send(Open("vbus:/port2"), {2, 0}));
  EXPECT_FALSE(IsPlugged(b8));
  const std::vector<std::string> want = {"+vbus:/ovb8-1 32", "-vbus:/ovr1-1 16", "-vbus:/ovb8-1 32",
                                         "+vbus:/port2 32", "-vbus:/port2 32"};
  {
    std::unique_lock lock(seen.mu);
    // Waits for at least the expected number; a surplus notice then fails the exact comparison
    // that follows.
    EXPECT_TRUE(seen.cv.wait_for(lock, kBusWait, [&] { return seen.notices.size() >= want.size(); }));
    EXPECT_EQ(seen.notices, want);
    EXPECT_FALSE(seen.onCaller);
  }
  // The lock on the notices has to be released by now. Stopping waits for a notice in progress,
  // and that notice takes the same mutex.
  api->set_monitor(api->ctx, nullptr, nullptr);
  Replug(b8);
  // Gives a stray notice time to arrive before the count is checked.
  std::this_thread::sleep_for(20ms);
  std::lock_guard lock(seen.mu);
  EXPECT_EQ(seen.notices.size(), want.size()) << "no notice once the monitor is stopped";
}

TEST_F(BusTest, HotPlugDeliveryCanBeAwaited) {
  EXPECT_TRUE(WaitHotPlugDelivered(0ms)) << "no monitor, nothing to deliver";
  struct Gate {
    std::promise<void> release;
    // Must stay below the promise it is made from, since members are initialised in the order of
    // their declaration.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<int> calls{0};
  } gate;
  api->set_monitor(
      api->ctx,
      [](void* user, int, const XPOVVbusDeviceInfo*) {
        auto& g = *static_cast<Gate*>(user);
        g.released.wait();  // the plugin handling the arrival
        ++g.calls;
      },
      &gate);
  Plug("OV-B8");
  Plug("OV-S8");
  // The first notice is held at the gate and the second queues behind it, so the wait has to run
  // out.
  EXPECT_FALSE(WaitHotPlugDelivered(50ms));
  gate.release.set_value();
  EXPECT_TRUE(WaitHotPlugDelivered());
  EXPECT_EQ(gate.calls.load(), 2);
  api->set_monitor(api->ctx, nullptr, nullptr);
}

TEST_F(BusTest, StoppingTheMonitorWaitsForTheNoticeInProgress) {
  struct Gate {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<bool> finished{false};
  } gate;
  api->set_monitor(
      api->ctx,
      [](void* user, int, const XPOVVbusDeviceInfo*) {
        auto& g = *static_cast<Gate*>(user);
        // A promise can be set only once, so this test must cause no more than one notice.
        g.entered.set_value();
        g.released.wait();
        g.finished = true;
      },
      &gate);
  Plug("OV-B8");
  // Makes sure the notice is running before the stop begins; otherwise the monitor could be
  // stopped with nothing to wait for.
  gate.entered.get_future().wait();
  auto stopper = std::async(std::launch::async, [&] { api->set_monitor(api->ctx, nullptr, nullptr); });
  EXPECT_EQ(stopper.wait_for(50ms), std::future_status::timeout) << "must wait for the running notice";
  gate.release.set_value();
  stopper.get();
  // Set as the last step of the notice, so it is true here only if the stop waited for the
  // callback.
  EXPECT_TRUE(gate.finished);
}

TEST_F(BusTest, TheMonitorCanBeStoppedFromInsideANotice) {
  // The callback has no captures and cannot reach the fixture's table, so the table travels along
  // with the promise.
  struct Ctx {
    const XPOVVbusApi* api;
    std::promise<void> done;
  } ctx{api, {}};
  auto done = ctx.done.get_future();
  api->set_monitor(
      api->ctx,
      [](void* user, int, const XPOVVbusDeviceInfo*) {
        auto& c = *static_cast<Ctx*>(user);
        // This runs on the monitor's own thread, so the stop must not wait for the notice it is
        // called from, or it would never return.
        c.api->set_monitor(c.api->ctx, nullptr, nullptr);
        c.done.set_value();
      },
      &ctx);
  Plug("OV-B8");
  EXPECT_EQ(done.wait_for(kBusWait), std::future_status::ready);
  Plug("OV-S8");  // no second notice: the promise would be set twice
}

TEST_F(BusTest, ADeviceOfAnotherKindIsListedButTakesNothing) {
  // The text after HID gives vendor and product id in hex. The unit is numbered under HID and can
  // be opened, but it has no reports to send or fetch.
  const std::string other = Plug("HID:046d:c52b");
  EXPECT_EQ(other, "HID 1");
  const std::vector<Info> found = Enumerate();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].vendorId, 0x046D);
  EXPECT_EQ(found[0].productId, 0xC52B);
  void* h = Open(found[0].path);
  EXPECT_FALSE(Send(h, {2, 0}));
  EXPECT_EQ(Get(h, 4, 2), Bytes{});
  EXPECT_THROW(Plug("HID:zz:1"), std::invalid_argument);
}

TEST_F(BusTest, ManyThreadsAtOnce) {
  // Readers, writers, feature reads, hot-plug and the test side together; the sanitizers watch.
  const std::string b8 = Plug("OV-B8");
  const std::string apc = Plug("OV-APC");
  std::atomic<int> notices{0};
  api->set_monitor(api->ctx, [](void* user, int, const XPOVVbusDeviceInfo*) { ++*static_cast<std::atomic<int>*>(user); },
                   &notices);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // Each unit gets a reader and a writer with handles of their own, so they run against each other
  // and against the test side.
  for (const std::string& unit : {b8, apc}) {
    threads.emplace_back([&, unit] {  // reader, reopening after every unplug
      while (!stop) {
        // Uses the table directly: the fixture's Open adds to a vector that has no lock, and
        // several threads would change it at once.
        void* h = api->open(api->ctx, UnitPath(unit).c_str());
        if (!h) {
          std::this_thread::yield();
          continue;
        }
        uint8_t buf[16];
        // An unplug makes the read return a negative value. The dead handle is then closed and the
        // outer loop tries the path again until the unit is back.
        while (!stop && api->read(api->ctx, h, buf, sizeof buf, -1) > 0) {
        }
        api->close(api->ctx, h);
      }
    });
    threads.emplace_back([&, unit] {  // writer and feature reader
      const uint8_t led = unit == b8 ? 2 : 13;
      while (!stop) {
        void* h = api->open(api->ctx, UnitPath(unit).c_str());
        if (!h) {
          std::this_thread::yield();
          continue;
        }
        // Reopens after 50 rounds, so the writer also recovers when its handle died in an unplug;
        // the results of the calls are ignored for that reason.
        for (int i = 0; i < 50 && !stop; ++i) {
          const uint8_t r[2] = {led, uint8_t(i)};
          api->send_feature(api->ctx, h, r, 2);
          uint8_t f[2] = {unit == b8 ? uint8_t(3) : uint8_t(12), 0};
          api->get_feature(api->ctx, h, f, 2);
        }
        api->close(api->ctx, h);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    Press(b8, 1 + i % 8);
    Turn(apc, "3", 1);
    // True at 39, 79, 119, 159 and 199, which makes five unplugs and replugs of the OV-B8.
    if (i % 40 == 39) {
      Unplug(b8);
      Replug(b8);
    }
    // The values are not checked. The calls are here to read the record while the writers change
    // it.
    Leds(b8);
    DisplayText(apc, "1");
  }
  // On a busy machine the loop above can end before a writer had its first turn.
  EXPECT_TRUE(WaitFor([&] { return ReportCount(b8, 2) + ReportCount(apc, 13) > 0; },
                      std::chrono::seconds(30)));
  // The flag alone does not end a read that waits without limit, hence the unplugs that follow,
  // before the join.
  stop = true;
  for (const std::string& unit : {b8, apc}) {
    if (IsPlugged(unit)) Unplug(unit);  // wakes the readers
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(WaitFor([&] { return notices.load() == 12; })) << notices.load();  // 5 cycles, 2 unplugs
  // The monitor holds a pointer to the local counter, so it is stopped before the counter goes out
  // of scope.
  api->set_monitor(api->ctx, nullptr, nullptr);
  EXPECT_GT(ReportCount(b8, 2) + ReportCount(apc, 13), 0);
}

}  // namespace
}  // namespace xpsim
