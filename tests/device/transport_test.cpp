// The unit driver against scripted devices: queue, writer kinds, reader behaviour, threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/codecs.h"
#include "device/ovdev.h"
#include "device/unit_driver.h"
#include "events.h"
#include "fake_backend.h"

namespace xpov::device {
namespace {

using testing::Bytes;
using testing::FakeBackend;
using testing::FakeUnit;
using Clock = std::chrono::steady_clock;

// Arrival times of the events, kept beside the event log for the pacing test. The mutex is needed
// because a driver thread can record while the test thread clears or reads.
struct TimedEvents {
  std::mutex mu;
  std::vector<Clock::time_point> at;
};
// A function-local static gives the plain function Sink a place to store times, since the driver
// takes a bare function pointer that can carry no context.
TimedEvents& Times() {
  static TimedEvents t;
  return t;
}

void Sink(int32_t model, int32_t unit, const void* record) {
  {
    std::lock_guard<std::mutex> lock(Times().mu);
    Times().at.push_back(Clock::now());
  }
  testing::EventLog::instance().add(model, unit, record);
}

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EventLog::instance().clear();
    std::lock_guard<std::mutex> lock(Times().mu);
    Times().at.clear();
  }

  // The unit argument plays no part: the driver finds its unit through the path, so add() must
  // have run with the same row and path. The device is opened in here, which is why tests script
  // open failures, read errors and feature replies before calling it.
  std::unique_ptr<UnitDriver> make(int row, const std::shared_ptr<FakeUnit>& unit,
                                   const std::string& path = "/dev/hidraw0") {
    (void)unit;
    auto driver = std::make_unique<UnitDriver>(
        kModels[row], fake, hid::DeviceInfo{path, "port-1", OVDEV_VENDOR_ID, kModels[row].productId},
        0, &Sink);
    // queue() answers false while the unit is not marked present, so tests that expect true depend
    // on this call.
    driver->setPresent(true);
    return driver;
  }

  // Takes the product id from the same table row as make(), because the driver refuses a node
  // whose identity differs from the one it was given.
  std::shared_ptr<FakeUnit> add(int row, const std::string& path = "/dev/hidraw0") {
    return fake.add(path, kModels[row].productId);
  }

  FakeBackend fake;
};

// With report 0 held in its send, 1 to 25 fill the queue. Then 26, {3, 5} and 27 find no room: 27
// replaces 26 as the newest of id 2 and goes behind id 3. The unit ends up with 0 to 25, then {3,
// 5}, then {2, 27}.
TEST_F(Transport, FullQueueDropsButTheNewestOfEachIdFollows) {
  auto unit = add(kRowB8);
  auto d = make(kRowB8, unit);
  unit->setStall(true);
  ASSERT_TRUE(d->queue(ByteReport(2, 0)));
  // The writer must be inside the stalled send before the loop starts, or the queue length reached
  // below would depend on thread timing.
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sendAttempts == 1; }));  // in flight
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(d->queue(ByteReport(2, static_cast<uint8_t>(i))));
  EXPECT_EQ(d->queueLength(), ReportQueue::kLimit);
  // No room: each is dropped from the queue, and only the newest per id is kept aside.
  EXPECT_TRUE(d->queue(ByteReport(2, 26)));
  // A full queue still answers true, since the report is kept aside and will be sent later.
  EXPECT_TRUE(d->queue(BrightnessReport(3, 5)));
  EXPECT_TRUE(d->queue(ByteReport(2, 27)));
  EXPECT_EQ(d->queueLength(), ReportQueue::kLimit);
  unit->setStall(false);

  std::vector<Bytes> expected;
  for (int i = 0; i <= 25; ++i) expected.push_back({2, static_cast<uint8_t>(i)});
  expected.push_back({3, 5});
  expected.push_back({2, 27});
  // Waiting before stop() shows that the writer itself sends the reports kept aside, without help
  // from the drain at closing.
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit& u) { return u.sent.size() >= expected.size(); }));
  d->stop();
  EXPECT_EQ(unit->sentReports(), expected);
}

// Report 1 is stuck in its send and 2 to 4 wait behind it when stop() begins. All four must arrive
// in order, and the close must be the last thing the unit logs.
TEST_F(Transport, StopSendsEverythingQueuedBeforeClosing) {
  for (int row : {kRowB8, kRowR8}) {  // shared and own-handle writers
    SCOPED_TRACE(kModels[row].name);
    auto unit = add(row);
    auto d = make(row, unit);
    unit->setStall(true);
    d->queue(ByteReport(2, 1));
    ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sendAttempts == 1; }));
    d->queue(ByteReport(2, 2));
    d->queue(ByteReport(2, 3));
    d->queue(ByteReport(2, 4));
    // stop() cannot return while the send is stalled, so it runs on its own thread. The short
    // sleep lets it get under way before the stall is lifted.
    std::thread stopper([&] { d->stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unit->setStall(false);
    stopper.join();
    EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{2, 1}, {2, 2}, {2, 3}, {2, 4}}));
    EXPECT_EQ(unit->handles(), 0);
    std::lock_guard<std::mutex> lock(unit->mu);
    EXPECT_EQ(unit->log.back(), "close");
    EXPECT_EQ(d->queueLength(), 0);
  }
}

bool WaitUntilWritersSleep(std::initializer_list<UnitDriver*> drivers) {
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
  for (UnitDriver* d : drivers)
    while (!d->writerSleeping())
      if (Clock::now() > limit) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Reports queued inside a batch wait, every one, until the outermost batch ends, then
// reach their units in order, with or without the relay doing the waking. A stop or an
// unplug and return inside a batch does not wait for its end.
TEST_F(Transport, ABatchWakesItsWritersAtItsEndAndStopsInsideItStillDrain) {
  for (bool relay : {false, true}) {
    SCOPED_TRACE(relay ? "relay" : "no relay");
    if (relay) StartWriterRelay();
    const std::string path1 = relay ? "/dev/hidraw2" : "/dev/hidraw0";
    const std::string path2 = relay ? "/dev/hidraw3" : "/dev/hidraw1";
    auto b8 = add(kRowB8, path1);
    auto r8 = add(kRowR8, path2);
    auto d1 = make(kRowB8, b8, path1);
    auto d2 = make(kRowR8, r8, path2);
    ASSERT_TRUE(WaitUntilWritersSleep({d1.get(), d2.get()}));
    BeginWriterBatch();
    BeginWriterBatch();
    for (uint8_t i = 1; i <= 3; ++i) {
      d1->queue(ByteReport(2, i));
      d2->queue(ByteReport(6, i));
    }
    EndWriterBatch();
    // Nothing wakes them yet (a wrong wake would send at once).
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(b8->attempts() + r8->attempts(), 0);
    EndWriterBatch();
    const std::vector<Bytes> three = {{2, 1}, {2, 2}, {2, 3}};
    ASSERT_TRUE(b8->waitUntil([](FakeUnit& u) { return u.sent.size() == 3; }));
    ASSERT_TRUE(r8->waitUntil([](FakeUnit& u) { return u.sent.size() == 3; }));
    EXPECT_EQ(b8->sentReports(), three);
    EXPECT_EQ(r8->sentReports(), (std::vector<Bytes>{{6, 1}, {6, 2}, {6, 3}}));

    // Away and back inside a batch: the newest report goes out when the batch ends.
    ASSERT_TRUE(WaitUntilWritersSleep({d2.get()}));
    BeginWriterBatch();
    d2->setPresent(false);
    d2->queue(ByteReport(6, 4));
    d2->setPresent(true);
    EndWriterBatch();
    ASSERT_TRUE(r8->waitUntil([](FakeUnit& u) { return u.sent.size() == 4; }));
    EXPECT_EQ(r8->sentReports().back(), (Bytes{6, 4}));

    // A stop inside a batch sends what is queued and returns.
    ASSERT_TRUE(WaitUntilWritersSleep({d1.get()}));
    BeginWriterBatch();
    d1->queue(ByteReport(2, 4));
    d1->queue(ByteReport(2, 5));
    d1->stop();
    EndWriterBatch();
    EXPECT_EQ(b8->sentReports(), (std::vector<Bytes>{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}));
    d2.reset();
    if (relay) StopWriterRelay();
  }
}

TEST_F(Transport, StopGivesUpOnAModuleThatStopsAnswering) {
  auto unit = add(kRowR8);
  auto d = make(kRowR8, unit);
  unit->setFailSends(-1);
  for (uint8_t i = 1; i <= 10; ++i) d->queue(SegmentReport(5, std::to_string(i).c_str(), 6, Glyphs::kReversed));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sendAttempts >= 2; }));
  const int before = unit->attempts();
  d->stop();
  // The send in flight, then one offer of the drain: not one per waiting report.
  EXPECT_LE(unit->attempts() - before, 2);
  EXPECT_EQ(d->queueLength(), 0);
  EXPECT_EQ(unit->handles(), 0);
}

// Past the deadline a writer blocked in a send is left to it: what it had not offered is
// dropped and counted, and when the send returns the thread frees the driver itself.
TEST_F(Transport, BoundedStopLeavesABlockedWriterToFinishOnItsOwn) {
  for (int row : {kRowB8, kRowR8}) {  // shared and own-handle writers
    SCOPED_TRACE(kModels[row].name);
    auto unit = add(row);
    const int before = testing::ThreadCount();
    UnitDriver* d = make(row, unit).release();
    unit->setStall(true);
    for (uint8_t i = 1; i <= 4; ++i) {
      d->queue(ByteReport(2, i));
      if (i == 1) {
        ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sendAttempts == 1; }));
      }
    }
    const auto deadline = UnitDriver::Clock::now() + std::chrono::milliseconds(50);
    d->beginStop(deadline);
    int dropped = 0;
    ASSERT_FALSE(d->finishStop(deadline, dropped));
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(testing::ThreadCountSettled(before + 1), before + 1) << "only the writer is left";
    unit->setStall(false);
    EXPECT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.openHandles == 0; }));
    EXPECT_EQ(testing::ThreadCountSettled(before), before);
    EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{2, 1}}));
  }
}

TEST_F(Transport, BoundedStopSendsWhatIsQueuedAndEndsEarlyAtAnUnplug) {
  auto unit = add(kRowB8);
  auto d = make(kRowB8, unit);
  for (uint8_t i = 1; i <= 3; ++i) d->queue(ByteReport(2, i));
  auto deadline = UnitDriver::Clock::now() + std::chrono::seconds(30);
  d->beginStop(deadline);
  int dropped = 0;
  ASSERT_TRUE(d->finishStop(deadline, dropped));
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{2, 1}, {2, 2}, {2, 3}}));
  EXPECT_EQ(unit->handles(), 0);

  // Pulled out while the drain waits on a send: the drain ends with it, long before the
  // deadline, and nothing more is tried.
  d->start();
  unit->setStall(true);
  d->queue(ByteReport(2, 4));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sendAttempts == 4; }));
  d->queue(ByteReport(2, 5));
  deadline = UnitDriver::Clock::now() + std::chrono::seconds(30);
  d->beginStop(deadline);
  fake.unplug(unit);
  const auto t0 = UnitDriver::Clock::now();
  EXPECT_TRUE(d->finishStop(deadline, dropped));
  EXPECT_LT(UnitDriver::Clock::now() - t0, std::chrono::seconds(10));
  EXPECT_LE(unit->attempts(), 5);
  EXPECT_EQ(unit->handles(), 0);
}

// A report stays at the front of the queue until it has been sent, so an absence costs neither
// data nor order: both reports are still queued after the retries and arrive as 1, 2.
TEST_F(Transport, OwnHandleWriterKeepsTheFrontReportWhileTheUnitIsAway) {
  auto unit = add(kRowR8);
  auto d = make(kRowR8, unit);
  {
    // The driver's threads look at this flag too, so it is changed under the unit's mutex.
    std::lock_guard<std::mutex> lock(unit->mu);
    unit->gone = true;  // sends and opens fail
  }
  d->queue(ByteReport(6, 1));
  d->queue(ByteReport(6, 2));
  // The one open counted here is the working handle made by make(). Opens that fail while the unit
  // is away do not add to it.
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sendAttempts == 0 && u.opens == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several retry passes
  EXPECT_EQ(d->queueLength(), 2);
  {
    std::lock_guard<std::mutex> lock(unit->mu);
    unit->gone = false;
  }
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 2; }));
  EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{6, 1}, {6, 2}}));
  d->stop();
}

// Three failures cost report 7 four attempts, and report 8 passes on its first, which makes five.
// Report 8 goes out on the handle that worked for 7, so it adds no open.
TEST_F(Transport, OwnHandleWriterReopensAfterAFailedSend) {
  auto unit = add(kRowGTW);
  auto d = make(kRowGTW, unit);
  unit->setFailSends(3);
  d->queue(ByteReport(2, 7));
  d->queue(ByteReport(2, 8));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 2; }));
  EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{2, 7}, {2, 8}}));
  // Declared after the driver, this lock is released before the driver is destroyed, so closing
  // down does not meet a mutex held by the test.
  std::lock_guard<std::mutex> lock(unit->mu);
  EXPECT_EQ(unit->sendAttempts, 5);
  EXPECT_EQ(unit->opens, 1 + 4);  // working handle, then one own handle per attempt of 7
}

// The failure count belongs to the writer and not to a report. Report 1 uses up three attempts, 2
// is dropped after one, 3 succeeds and resets the count, and 4 survives two failures and passes on
// its third try: 3 + 1 + 1 + 3 = 8 attempts.
TEST_F(Transport, RduGivesUpAfterThreeAttemptsInARow) {
  auto unit = add(kRowRDU);
  auto d = make(kRowRDU, unit);
  unit->setFailSends(-1);
  d->queue(ByteReport(7, 1));
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit& u) { return u.sendAttempts == 3; }));
  // The attempt is counted before the report leaves the queue, so both are awaited before the next
  // step changes the script.
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit&) { return d->queueLength() == 0; }));
  d->queue(ByteReport(7, 2));  // dropped at its first failure: the count was not reset
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit& u) { return u.sendAttempts == 4; }));
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit&) { return d->queueLength() == 0; }));
  unit->setFailSends(0);
  d->queue(ByteReport(7, 3));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 1; }));
  unit->setFailSends(2);  // the success reset the count: two failures are retried
  d->queue(ByteReport(7, 4));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 2; }));
  EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{7, 3}, {7, 4}}));
  EXPECT_EQ(unit->attempts(), 3 + 1 + 1 + 3);
  d->stop();
}

// This writer drops a report after one failed send, where the own-handle writer would try again.
// Three reports therefore mean exactly three attempts.
TEST_F(Transport, SharedHandleWriterTriesEachReportOnce) {
  auto unit = add(kRowB8);
  auto d = make(kRowB8, unit);
  unit->setFailSends(-1);
  for (uint8_t i = 1; i <= 3; ++i) d->queue(ByteReport(2, i));
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit& u) { return u.sendAttempts == 3; }));
  ASSERT_TRUE(unit->waitUntil([&](FakeUnit&) { return d->queueLength() == 0; }));
  // Leaves time for an unwanted retry to show up before the attempts are counted again.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(unit->attempts(), 3);
  EXPECT_TRUE(unit->sentReports().empty());
  d->stop();
  EXPECT_EQ(unit->attempts(), 3);  // nothing left for the drain
}

TEST_F(Transport, LeverReaderIsPacedAndHasNoWriter) {
  auto unit = add(kRowTL6);
  const int before = testing::ThreadCount();
  auto d = make(kRowTL6, unit);
  EXPECT_EQ(testing::ThreadCountSettled(before + 1), before + 1);
  for (uint8_t i = 0; i < 3; ++i) {
    unit->push({1, i, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(testing::EventLog::instance().waitFor(i + 1u));
  }
  d->stop();
  EXPECT_EQ(testing::ThreadCountSettled(before), before);
  std::lock_guard<std::mutex> lock(Times().mu);
  ASSERT_EQ(Times().at.size(), 3u);
  for (int i = 1; i < 3; ++i)
    EXPECT_GE(Times().at[i] - Times().at[i - 1], std::chrono::milliseconds(45));
}

// Reports that pile up while the reader pauses are taken in one pass; only the newest is
// handed on, and the last position always arrives.
TEST_F(Transport, LeverReaderTakesItsBacklogAndHandsOnTheNewest) {
  auto unit = add(kRowTL6);
  for (int i = 0; i < 40; ++i) unit->push({1, static_cast<uint8_t>(i), 0, 0, 0, 0, 0, 0});
  auto d = make(kRowTL6, unit);  // the whole backlog waits before the first read
  auto lastIs = [](uint8_t lever) {
    return testing::WaitFor([&] {
      const auto events = testing::EventLog::instance().events();
      return !events.empty() && events.back().record[0] == lever;
    });
  };
  ASSERT_TRUE(lastIs(39));
  EXPECT_EQ(testing::EventLog::instance().events().size(), 1u) << "one pass, one event";
  // A burst while the reader pauses or waits: its last report is what the levers show.
  for (int i = 100; i < 140; ++i) unit->push({1, static_cast<uint8_t>(i), 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(lastIs(139));
  d->stop();
}

TEST_F(Transport, StartTwiceLeavesOneReaderOneWriterOneHandle) {
  auto unit = add(kRowB8);
  const int before = testing::ThreadCount();
  auto d = make(kRowB8, unit);
  d->start();
  d->start();
  EXPECT_EQ(testing::ThreadCountSettled(before + 2), before + 2);
  EXPECT_EQ(unit->handles(), 1);
  unit->push({1, 0x11});
  ASSERT_TRUE(testing::EventLog::instance().waitFor(1));
  d->queue(ByteReport(2, 9));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 1; }));
  d->stop();
  EXPECT_EQ(testing::EventLog::instance().events().size(), 1u);
  EXPECT_EQ(testing::ThreadCountSettled(before), before);
  EXPECT_EQ(unit->handles(), 0);
}

// Without a working handle the reader has nothing to read, but the driver must still accept calls
// and stop normally.
TEST_F(Transport, DriverWhoseOpenFailedReadsNothingAndStops) {
  auto unit = add(kRowR8);
  unit->failOpen = true;
  auto d = make(kRowR8, unit);
  EXPECT_FALSE(d->hasWorkingHandle());
  EXPECT_TRUE(d->queue(ByteReport(6, 1)));  // answered by the present flag
  uint8_t feature[2] = {6, 0};
  EXPECT_EQ(d->readFeature(feature, 2), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  d->stop();
  EXPECT_FALSE(d->running());
  std::lock_guard<std::mutex> lock(unit->mu);
  EXPECT_EQ(unit->reads, 0);
  EXPECT_TRUE(unit->sent.empty());
}

// Fewer than 20 reads in 300 ms means a pause of roughly 15 ms or more after each failure; a
// reader without a back-off would go far beyond that.
TEST_F(Transport, FailedReadsDoNotSpin) {
  auto unit = add(kRowB8);
  unit->setReadErrors(-1);
  auto d = make(kRowB8, unit);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  d->stop();  // wakes the back-off at once
  std::lock_guard<std::mutex> lock(unit->mu);
  EXPECT_GE(unit->reads, 1);
  EXPECT_LT(unit->reads, 20);
}

// Unlike a passing read error, removal ends the reading: the one read fails and the reader makes
// no second one until stop().
TEST_F(Transport, RemovedDeviceReaderWaitsForStop) {
  auto unit = add(kRowB8);
  auto d = make(kRowB8, unit);
  {
    std::lock_guard<std::mutex> lock(unit->mu);
    unit->gone = true;
    // Wakes a read that is blocked in the fake, so that it notices the removal.
    unit->cv.notify_all();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  d->stop();
  std::lock_guard<std::mutex> lock(unit->mu);
  EXPECT_EQ(unit->reads, 1);
}

TEST_F(Transport, ShortAndLongReportsNeverReadStaleOrOutOfBounds) {
  auto unit = add(kRowAPC);
  unit->inputLength = 2;  // the device claims less than the decoder reads
  auto d = make(kRowAPC, unit);
  unit->push({1, 1, 2, 3, 4, 5, 6, 7});
  unit->push({1, 9});
  unit->push({1, 1, 1, 1, 1, 1, 1, 1, 0xEE, 0xEE, 0xEE, 0xEE});
  ASSERT_TRUE(testing::EventLog::instance().waitFor(3));
  d->stop();
  auto events = testing::EventLog::instance().events();
  EXPECT_EQ(events[0].record, (Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 7}));
  EXPECT_EQ(events[1].record, (Bytes{9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(events[2].record, (Bytes{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1}));
}

TEST_F(Transport, EveryReportRaisesAnEventEvenWhenRepeated) {
  auto unit = add(kRowS8);
  auto d = make(kRowS8, unit);
  unit->push({1, 0x0F});
  unit->push({1, 0x0F});
  ASSERT_TRUE(testing::EventLog::instance().waitFor(2));
  d->stop();
  auto events = testing::EventLog::instance().events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.model, OVDEV_MODEL_S8);
    EXPECT_EQ(e.record, Bytes{0x0F});
  }
}

// A path alone does not identify a unit, since node numbers are reused. Vendor and product must
// both match before anything is written, so the loop tries a wrong vendor and then the right
// vendor with a wrong product.
TEST_F(Transport, ForeignDeviceOnTheSameNodeIsNeverWritten) {
  for (uint16_t vendor : {uint16_t{0x1234}, uint16_t{OVDEV_VENDOR_ID}}) {
    SCOPED_TRACE(vendor);
    FakeBackend local;
    auto ours = local.add("/dev/hidraw5", OVDEV_PRODUCT_R8);
    // Built by hand because make() is tied to the fixture's backend, while each pass here needs a
    // fresh one.
    auto d = std::make_unique<UnitDriver>(
        kModels[kRowR8], local,
        hid::DeviceInfo{"/dev/hidraw5", "port-5", OVDEV_VENDOR_ID, OVDEV_PRODUCT_R8}, 0, &Sink);
    d->setPresent(true);
    local.unplug(ours);
    // The node number is reused by a device of another maker, or another model of ours.
    auto foreign = local.add("/dev/hidraw5", vendor == OVDEV_VENDOR_ID ? OVDEV_PRODUCT_S8 : 0x18,
                             "port-9", vendor);
    d->queue(ByteReport(6, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // several reopen attempts
    d->stop();
    d->start();  // a reopen of the working handle is checked the same way
    EXPECT_FALSE(d->hasWorkingHandle());
    d->stop();
    EXPECT_EQ(foreign->attempts(), 0);
    // Any handle opened just to check the identity must have been closed again.
    EXPECT_EQ(foreign->handles(), 0);
  }
}

// The state is filled from a feature report when the driver is made: the reply {4, 0x5A} is the
// report id followed by the button byte.
TEST_F(Transport, InitialFeatureReadSetsTheState) {
  auto unit = add(kRowB8);
  unit->features[4] = {4, 0x5A};
  auto d = make(kRowB8, unit);
  uint8_t buttons = 0;
  d->withState([&](void* s) { buttons = *static_cast<uint8_t*>(s); });
  EXPECT_EQ(buttons, 0x5A);

  auto failing = add(kRowRDU, "/dev/hidraw1");  // no reply: the state stays at 0
  auto r = make(kRowRDU, failing, "/dev/hidraw1");
  // Starts at ones so that the zeros checked below can only come from the driver's state.
  OVDev_RDUInput state{1, 1, 1};
  r->withState([&](void* s) { state = *static_cast<OVDev_RDUInput*>(s); });
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.outer, 0);
}

// Coming back resends the newest report of each id, not the history: {2, 2}, queued during the
// absence, replaces {2, 1}, and {3, 4} is sent a second time although it had arrived before.
TEST_F(Transport, UnitComingBackGetsTheNewestOfEveryReportAgain) {
  auto unit = add(kRowB8);
  auto d = make(kRowB8, unit);
  d->queue(ByteReport(2, 1));
  d->queue(BrightnessReport(3, 4));
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 2; }));
  d->setPresent(false);
  EXPECT_FALSE(d->queue(ByteReport(2, 2)));  // not sent now, but remembered
  d->stop();
  d->start();
  d->setPresent(true);
  ASSERT_TRUE(unit->waitUntil([](FakeUnit& u) { return u.sent.size() == 4; }));
  d->stop();
  EXPECT_EQ(unit->sentReports(), (std::vector<Bytes>{{2, 1}, {3, 4}, {2, 2}, {3, 4}}));
}

}  // namespace
}  // namespace xpov::device
