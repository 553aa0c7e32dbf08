// The public operations: result codes, unit tables, counts, the input callback, lifecycle.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "device/models.h"
#include "device_fixture.h"

namespace xpov::testing {
namespace {

// The call is stored, not run, when the table is built. ExpectCodes runs the rows one by one, so a
// row can depend on what an earlier row wrote through a captured variable.
struct CodeCase {
  const char* what;
  std::function<int32_t()> call;
  int32_t expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a wrong code, and the trace names
// the row that failed.
void ExpectCodes(const std::vector<CodeCase>& cases) {
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
  }
}

using Registry = DeviceLayerTest;

// Two failures are told apart here: an index outside the model's table is a bad index whether or
// not units exist, while an index inside it with no unit behind it is not present. Only R1, B8 and
// GTW are plugged in, so the S8, APC and TL6 rows work on empty tables.
TEST_F(Registry, ResultCodesAtTheEdges) {
  add(OVDEV_PRODUCT_R1);
  auto b8 = add(OVDEV_PRODUCT_B8);
  // Feature report 3 answers with its own id and then the level, so the B8 brightness read below
  // must yield 9.
  b8->features[3] = {3, 9};
  add(OVDEV_PRODUCT_GTW);  // answers no feature read
  OVDev_Open(nullptr);
  // 77 marks an output nobody has written. Row order matters for level: the B8 read sets it to 9
  // first, then the failing GTW and S8 reads get the same pointer and would show up if they
  // changed it.
  uint16_t level = 77;
  uint8_t byte = 77;
  ExpectCodes({
      {"R1 count", [] { return OVDev_R1_Count(); }, 1},
      {"R1 unit 0", [] { return OVDev_R1_SetAlphaDisplay(0, "COM1"); }, OVDEV_OK},
      {"R1 unit 1 is empty", [] { return OVDev_R1_SetAlphaDisplay(1, "COM1"); }, OVDEV_NOT_PRESENT},
      {"R1 index -1", [] { return OVDev_R1_SetBrightness(-1, 5); }, OVDEV_BAD_INDEX},
      {"R1 last slot", [] { return OVDev_R1_SetNumericDisplay(15, "1"); }, OVDEV_NOT_PRESENT},
      {"R1 past the table", [] { return OVDev_R1_SetNumericDisplay(16, "1"); }, OVDEV_BAD_INDEX},
      {"APC index 4 of 4 slots", [] { return OVDev_APC_SetDisplay1(4, "1"); }, OVDEV_BAD_INDEX},
      {"APC index 3", [] { return OVDev_APC_SetDisplay1(3, "1"); }, OVDEV_NOT_PRESENT},
      {"B8 index 31 empty", [] { return OVDev_B8_SetLeds(31, 1); }, OVDEV_NOT_PRESENT},
      {"B8 index 32", [] { return OVDev_B8_SetLeds(32, 1); }, OVDEV_BAD_INDEX},
      {"empty slot SetBrightness", [] { return OVDev_S8_SetBrightness(0, 1); }, OVDEV_NOT_PRESENT},
      {"B8 brightness read", [&] { return OVDev_B8_GetBrightness(0, &level); }, OVDEV_OK},
      {"GTW brightness read fails", [&] { return OVDev_GTW_GetBrightness(0, &level); },
       OVDEV_READ_FAILED},
      {"S8 brightness, no unit", [&] { return OVDev_S8_GetBrightness(0, &level); },
       OVDEV_NOT_PRESENT},
      {"B8 buttons index -1", [&] { return OVDev_B8_GetButtons(-1, &byte); }, OVDEV_BAD_INDEX},
      {"TL6 count", [] { return OVDev_TL6_Count(); }, 0},
  });
  EXPECT_EQ(level, 9);  // the failed reads left it alone
  EXPECT_EQ(byte, 77);
}

// Every operation that takes a unit index, at the model's last slot and one past it.
TEST_F(Registry, EveryOperationKnowsItsTableSize) {
  // No unit is added, so every slot is empty and each valid index must answer not present.
  OVDev_Open(nullptr);
  // These only give the read operations somewhere to point. They stay uninitialised because every
  // call is expected to fail and their values are never looked at.
  uint8_t u8;
  uint16_t u16;
  int16_t s16;
  // Each entry pairs the model's table size with an operation that takes just the index. A new
  // operation with a unit index needs a row here to be covered.
  const std::vector<std::pair<int, std::function<int32_t(int)>>> ops = {
      {16, [](int i) { return OVDev_R1_SetAlphaDisplay(i, ""); }},
      {16, [](int i) { return OVDev_R1_SetNumericDisplay(i, ""); }},
      {16, [](int i) { return OVDev_R1_SetBrightness(i, 0); }},
      {16, [](int i) { return OVDev_R8_SetAlphaDisplay(i, ""); }},
      {16, [](int i) { return OVDev_R8_SetNumericDisplay(i, ""); }},
      {16, [](int i) { return OVDev_R8_SetBrightness(i, 0); }},
      {32, [&](int i) { return OVDev_B8_GetButtons(i, &u8); }},
      {32, [](int i) { return OVDev_B8_SetLeds(i, 0); }},
      {32, [&](int i) { return OVDev_B8_GetBrightness(i, &u16); }},
      {32, [](int i) { return OVDev_B8_SetBrightness(i, 0); }},
      {32, [&](int i) { return OVDev_KB12_GetState(i, &s16, &s16, &s16, &s16, &u8); }},
      {32, [](int i) { return OVDev_KB12_SetLeds(i, 0); }},
      {32, [&](int i) { return OVDev_S8_GetSwitches(i, &u8); }},
      {32, [](int i) { return OVDev_S8_SetLeds(i, 0); }},
      {32, [&](int i) { return OVDev_S8_GetBrightness(i, &u16); }},
      {32, [](int i) { return OVDev_S8_SetBrightness(i, 0); }},
      {16, [&](int i) { return OVDev_GTW_GetState(i, &s16, &u8); }},
      {16, [](int i) { return OVDev_GTW_SetLeds(i, 0); }},
      {16, [&](int i) { return OVDev_GTW_GetBrightness(i, &u16); }},
      {16, [](int i) { return OVDev_GTW_SetBrightness(i, 0); }},
      {16, [&](int i) { return OVDev_RDU_GetState(i, &s16, &s16, &u8); }},
      {16, [](int i) { return OVDev_RDU_SetLeds(i, 0); }},
      {16, [](int i) { return OVDev_RDU_SetDisplay1(i, ""); }},
      {16, [](int i) { return OVDev_RDU_SetDisplay2(i, ""); }},
      {16, [&](int i) { return OVDev_RDU_GetBrightness(i, &u16); }},
      {16, [](int i) { return OVDev_RDU_SetBrightness(i, 0); }},
      {4, [&](int i) { return OVDev_APC_GetState(i, &s16, &s16, &s16, &s16, &s16, &u8, &u8); }},
      {4, [](int i) { return OVDev_APC_SetLeds(i, 0); }},
      {4, [](int i) { return OVDev_APC_SetDisplay1(i, ""); }},
      {4, [](int i) { return OVDev_APC_SetDisplay2(i, ""); }},
      {4, [](int i) { return OVDev_APC_SetDisplay3(i, ""); }},
      {4, [](int i) { return OVDev_APC_SetDisplay4(i, ""); }},
      {4, [](int i) { return OVDev_APC_SetDisplay5(i, ""); }},
      {4, [&](int i) { return OVDev_APC_GetBrightness(i, &u16); }},
      {4, [](int i) { return OVDev_APC_SetBrightness(i, 0); }},
  };
  // With 16 slots this tries -1, 0, 15 and 16: the outer two must be bad indexes, the inner two
  // valid but empty. The trace is the row's position in ops, counted from 0.
  for (size_t k = 0; k < ops.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& [slots, op] = ops[k];
    EXPECT_EQ(op(-1), OVDEV_BAD_INDEX);
    EXPECT_EQ(op(0), OVDEV_NOT_PRESENT);
    EXPECT_EQ(op(slots - 1), OVDEV_NOT_PRESENT);
    EXPECT_EQ(op(slots), OVDEV_BAD_INDEX);
  }
}

TEST_F(Registry, UnitsTakeSlotsInListingOrderAndFullTablesSkipTheRest) {
  std::vector<std::shared_ptr<FakeUnit>> radios;
  // One more than the R1 table's 16 slots, so exactly one radio finds no room.
  for (int i = 0; i < 17; ++i) radios.push_back(add(OVDEV_PRODUCT_R1));
  // It carries the B8 product id under a different vendor id, so matching on the product alone
  // would wrongly open it and raise the B8 count.
  auto stranger = fake.add(nextPath(), OVDEV_PRODUCT_B8, "", 0x1234);  // another maker
  auto unknown = add(0x99);                                            // not a model of ours
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_R1_Count(), 16);
  EXPECT_EQ(OVDev_B8_Count(), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(radios[i]->handles(), 1) << i;
  EXPECT_EQ(radios[16]->opens, 0);  // the seventeenth is not opened
  EXPECT_EQ(stranger->opens, 0);
  EXPECT_EQ(unknown->opens, 0);
  // Slot k is the k-th listed unit.
  OVDev_R1_SetBrightness(5, 3);
  // Setting the brightness only queues a report, which the unit's writer thread sends later, hence
  // the wait before the neighbour in slot 4 is checked.
  ASSERT_TRUE(radios[5]->waitUntil([](FakeUnit& u) { return u.sent.size() == 1; }));
  EXPECT_EQ(radios[4]->sentReports().size(), 0u);
}

TEST_F(Registry, RemovedUnitKeepsItsSlotAndOthersKeepTheirs) {
  auto first = add(OVDEV_PRODUCT_B8);
  auto second = add(OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  ASSERT_EQ(OVDev_B8_Count(), 2);
  // The count is read right after this without a wait, so the test relies on the removal having
  // been handled by the time unplug returns.
  ASSERT_TRUE(fake.unplug(first));
  uint8_t buttons = 0x55;
  // LEDs and brightness differ on purpose in this table: a removed unit refuses LEDs but still
  // accepts a brightness, whereas a slot that never held a unit refuses both. The second unit must
  // still answer at index 1, not move down to 0.
  ExpectCodes({
      {"count drops", [] { return OVDev_B8_Count(); }, 1},
      {"LEDs of the removed unit", [] { return OVDev_B8_SetLeds(0, 1); }, OVDEV_NOT_PRESENT},
      {"brightness of the removed unit", [] { return OVDev_B8_SetBrightness(0, 1); }, OVDEV_OK},
      {"buttons of the removed unit", [&] { return OVDev_B8_GetButtons(0, &buttons); },
       OVDEV_NOT_PRESENT},
      {"the other unit", [] { return OVDev_B8_SetLeds(1, 2); }, OVDEV_OK},
  });
  EXPECT_EQ(buttons, 0x55);
  ASSERT_TRUE(second->waitUntil([](FakeUnit& u) { return u.sent.size() == 1; }));
  // Report id 2 with LED value 2 is all the second unit may receive. Anything more would mean a
  // call for slot 0 had reached it.
  EXPECT_EQ(second->sentReports(), (std::vector<Bytes>{{2, 2}}));
  EXPECT_TRUE(first->sentReports().empty());
}

// Movement counts are handed out once and then zeroed, output by output, while button and switch
// bits describe the present position and survive a read.
TEST_F(Registry, GetOperationsClearDeltasAndKeepBits) {
  auto kb = add(OVDEV_PRODUCT_KB12);
  auto gtw = add(OVDEV_PRODUCT_GTW);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  // After the report id come four movement counts and the button byte. The second report replaces
  // the first, so the state reads 3 for the first count, not 2 + 3 = 5.
  kb->push({1, 2, 0, 0, 0, 0x10});
  kb->push({1, 3, 5, 0, 0, 0x10});
  // 0xFD is a signed byte, -3, which must keep its sign when widened to the 16-bit wheel output.
  gtw->push({1, 0xFD, 0x06});
  // The reader threads update the state, so reading it before all three reports have been
  // delivered would race with them.
  ASSERT_TRUE(EventLog::instance().waitFor(3));
  // c and d start at 9 so that a 0 written by the call can be told from an output left untouched.
  int16_t a = 0, b = 0, c = 9, d = 9, wheel = 0;
  uint8_t buttons = 0, switches = 0;
  // The callback saw both reports; the state holds the latest only.
  EXPECT_EQ(OVDev_KB12_GetState(0, &a, nullptr, &c, &d, &buttons), OVDEV_OK);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(buttons, 0x10);
  // The first call took the 3 and cleared it, so a is now 0. That call passed null for b, which
  // must leave its 5 waiting for this one.
  EXPECT_EQ(OVDev_KB12_GetState(0, &a, &b, nullptr, nullptr, nullptr), OVDEV_OK);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);  // a skipped output kept its count
  // Cleared so that the 0x10 checked below has to come from the next call and not from the earlier
  // one.
  buttons = 0;
  EXPECT_EQ(OVDev_KB12_GetState(0, nullptr, &b, nullptr, nullptr, &buttons), OVDEV_OK);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(buttons, 0x10);
  EXPECT_EQ(OVDev_GTW_GetState(0, &wheel, &switches), OVDEV_OK);
  EXPECT_EQ(wheel, -3);
  EXPECT_EQ(switches, 6);
  EXPECT_EQ(OVDev_GTW_GetState(0, &wheel, &switches), OVDEV_OK);
  EXPECT_EQ(wheel, 0);
  EXPECT_EQ(switches, 6);
  auto events = EventLog::instance().events();
  ASSERT_EQ(events.size(), 3u);
  int kbSeen = 0;
  // KB12 and GTW have separate readers, so their events may interleave in either order. Only the
  // order within one unit is fixed, which is why the loop filters by model and expects 2, then 3.
  for (const auto& e : events) {
    if (e.model != OVDEV_MODEL_KB12) continue;
    EXPECT_EQ(e.record[0], kbSeen++ == 0 ? 2 : 3);
  }
  EXPECT_EQ(kbSeen, 2);
}

TEST_F(Registry, InputOfUnusedModelsIsDeliveredWithTheirCodes) {
  auto trx = add(OVDEV_PRODUCT_TRX);
  auto u100 = add(OVDEV_PRODUCT_U100);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  // The movement byte 0xFF is -1 and becomes the two bytes FF FF in the record, followed by the
  // unchanged 0x01.
  trx->push({1, 0xFF, 0x01});
  // Waiting before the second push fixes the order of the log. With both reports pushed at once,
  // either reader could deliver first.
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  u100->push({1, 0x7F, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04});
  ASSERT_TRUE(EventLog::instance().waitFor(2));
  auto events = EventLog::instance().events();
  EXPECT_EQ(events[0].model, OVDEV_MODEL_TRX);
  EXPECT_EQ(events[0].record, (Bytes{0xFF, 0xFF, 0x01}));
  EXPECT_EQ(events[1].model, OVDEV_MODEL_U100);
  // Units are numbered within their model, so the U100 is unit 0 although it was added second.
  EXPECT_EQ(events[1].unit, 0);
}

// Count only the reports sent after both registrations (button byte 2 or 3): a report
// pushed before them may still be on its way through the reader when they happen.
std::atomic<int> g_first{0}, g_second{0};
int32_t First(int32_t, int32_t, const void* data) {
  return *static_cast<const uint8_t*>(data) >= 2 ? ++g_first : 0;
}
int32_t Second(int32_t, int32_t, const void* data) {
  return *static_cast<const uint8_t*>(data) >= 2 ? ++g_second : 0;
}

TEST_F(Registry, OnlyTheLatestCallbackIsCalledAndOpenForgetsIt) {
  // The counters are globals and outlive a test run, so each test that uses them starts by
  // resetting them.
  g_first = g_second = 0;
  auto b8 = add(OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  b8->push({1, 1});  // no callback yet: read and dropped
  ASSERT_TRUE(b8->waitUntil([](FakeUnit& u) { return u.input.empty(); }));
  // The return value tells whether a callback was registered: 1 for a function, 0 for null, which
  // changes nothing.
  EXPECT_EQ(OVDev_SetInputCallback(nullptr), 0);
  EXPECT_EQ(OVDev_SetInputCallback(&First), 1);
  EXPECT_EQ(OVDev_SetInputCallback(&Second), 1);
  EXPECT_EQ(OVDev_SetInputCallback(nullptr), 0);  // the earlier registration stays
  b8->push({1, 2});
  ASSERT_TRUE(b8->waitUntil([](FakeUnit&) { return g_second.load() == 1; }));
  EXPECT_EQ(g_first.load(), 0);

  OVDev_Open(nullptr);
  b8->push({1, 3});
  ASSERT_TRUE(b8->waitUntil([](FakeUnit& u) { return u.input.empty(); }));
  // An empty input queue shows only that the reader took the report. The pause gives a callback
  // that was wrongly kept time to run; button byte 3 passes the filter, so it would raise g_second
  // to 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_second.load(), 1);
}

std::atomic<int> g_inFlight{0}, g_maxInFlight{0}, g_calls{0};
// Keeps the highest number of calls seen inside at once. Two overlapping calls would get 1 and 2
// from the increment and leave 2 in g_maxInFlight.
int32_t Overlap(int32_t, int32_t, const void*) {
  const int now = ++g_inFlight;
  int seen = g_maxInFlight.load();
  // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a value
  // at least as high.
  while (now > seen && !g_maxInFlight.compare_exchange_weak(seen, now)) {
  }
  // Giving up the processor while still counted as inside makes an overlap more likely to be
  // caught.
  std::this_thread::yield();
  --g_inFlight;
  ++g_calls;
  return 0;
}

TEST_F(Registry, CallbackNeverRunsTwiceAtOnce) {
  g_inFlight = g_maxInFlight = g_calls = 0;
  std::vector<std::shared_ptr<FakeUnit>> units;
  // Each unit has its own reader thread, so eight of them compete to call the one callback.
  for (int i = 0; i < 8; ++i) units.push_back(add(OVDEV_PRODUCT_S8));
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&Overlap);
  constexpr int kReports = 200;
  for (int r = 0; r < kReports; ++r)
    for (auto& u : units) u->push({1, static_cast<uint8_t>(r)});
  // Every reader has taken all its reports and is back in read(). A report whose reader
  // waited too long for the lock is dropped by design, so only the overlap is counted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The deadline is shared by all eight units. A waitUntil that runs out is simply tried again
  // until then.
  for (auto& u : units) {
    while (!u->waitUntil([&](FakeUnit& f) { return f.input.empty() && f.reads > kReports; }))
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a reader never took its reports";
  }
  EXPECT_GT(g_calls.load(), 0);
  EXPECT_EQ(g_maxInFlight.load(), 1);
}

std::atomic<bool> g_slowInside{false};
std::atomic<int> g_slowCalls{0};
int32_t Slow(int32_t, int32_t, const void*) {
  g_slowInside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Counted before the flag is cleared, so whoever sees g_slowInside go false also sees this call
  // in the count.
  ++g_slowCalls;
  g_slowInside = false;
  return 0;
}

TEST_F(Registry, CallbackIsChangedAndForgottenOnlyWhenNoReaderIsInIt) {
  g_slowCalls = 0;
  auto b8 = add(OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&Slow);
  b8->push({1, 1});
  // The change must arrive while the reader is inside the callback, otherwise there would be
  // nothing to wait for.
  ASSERT_TRUE(b8->waitUntil([](FakeUnit&) { return g_slowInside.load(); }));
  OVDev_SetInputCallback(&EventLog::Callback);  // waits for the running call
  EXPECT_FALSE(g_slowInside.load());

  OVDev_SetInputCallback(&Slow);
  b8->push({1, 2});
  ASSERT_TRUE(b8->waitUntil([](FakeUnit&) { return g_slowInside.load(); }));
  // This report is pushed while the reader is still busy with the previous one, so the close has
  // input pending as well as a call running.
  b8->push({1, 3});
  OVDev_CloseAll();  // stops the reader first, then forgets the callback
  EXPECT_FALSE(g_slowInside.load());
  // The count is compared with itself rather than with a fixed number. The 80 ms pause outlasts
  // the callback's 60 ms, so a call still running or started after the close would have been
  // counted by then.
  const int calls = g_slowCalls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(g_slowCalls.load(), calls);
  // EventLog was registered only between two Slow registrations, with no report pushed meanwhile,
  // so it must have logged nothing.
  EXPECT_EQ(EventLog::instance().events().size(), 0u);
}

TEST_F(Registry, OpenTwiceKeepsOneDriverPerUnit) {
  auto b8 = add(OVDEV_PRODUCT_B8);
  auto tl6 = add(OVDEV_PRODUCT_TL6);
  // Taken before the first open, so everything the layer starts is counted on top of it.
  const int before = ThreadCount();
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  // The second open must replace or keep what the first one started without doubling it, and it
  // drops the callback registered in between.
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 1);
  EXPECT_EQ(OVDev_TL6_Count(), 1);
  EXPECT_EQ(b8->handles(), 1);
  EXPECT_EQ(tl6->handles(), 1);
  // Monitor, the writers' relay, B8 reader and writer, TL6 reader.
  const int expected = before + 1 + 1 + 2 + 1;
  EXPECT_EQ(ThreadCountSettled(expected), expected);
  b8->push({1, 1});
  ASSERT_TRUE(b8->waitUntil([](FakeUnit& u) { return u.input.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(EventLog::instance().events().size(), 0u);  // no callback registered
}

TEST_F(Registry, CloseAllLeavesNoThreadHandleOrMonitor) {
  const int before = ThreadCount();
  std::vector<std::shared_ptr<FakeUnit>> units;
  // One unit per model in table order, so the kRow constants also index units further down.
  for (const auto& m : device::kModels) units.push_back(add(m.productId));
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  // Monitor, the writers' relay, a reader each, writers but the TL6's.
  const int running = before + 1 + 1 + 11 + 10;
  EXPECT_EQ(ThreadCountSettled(running), running);
  EXPECT_EQ(fake.liveDevices(), 11);
  EXPECT_TRUE(fake.monitoring());
  // Queued right before the close on purpose: both reports must still reach their units, as the
  // last two checks confirm.
  OVDev_B8_SetLeds(0, 1);
  OVDev_APC_SetDisplay4(0, "ALT");
  OVDev_CloseAll();
  EXPECT_EQ(ThreadCountSettled(before), before);
  EXPECT_EQ(fake.liveDevices(), 0);
  EXPECT_FALSE(fake.monitoring());
  EXPECT_EQ(OVDev_B8_Count(), 0);
  // After the close, index 0 is still inside the table, so the answer is not present rather than a
  // bad index.
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_NOT_PRESENT);
  EXPECT_EQ(units[device::kRowB8]->sentReports().size(), 1u);
  EXPECT_EQ(units[device::kRowAPC]->sentReports().size(), 1u);
}

}  // namespace
}  // namespace xpov::testing
