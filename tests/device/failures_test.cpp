// A backend that throws (a fault in the OS layer) and an input callback that throws: the
// thread it happens on goes on, and the unit is left in a defined state.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "device_fixture.h"

namespace xpov::testing {
namespace {

using Failures = DeviceLayerTest;

void Throws(const std::shared_ptr<FakeUnit>& unit, int FakeUnit::*field, int n) {
  std::lock_guard<std::mutex> lock(unit->mu);
  (*unit).*field = n;
}

TEST_F(Failures, AUnitThatCannotBePlacedLeavesItsSlotEmptyUntilItComesAgain) {
  auto b8 = add(OVDEV_PRODUCT_B8);
  auto s8 = add(OVDEV_PRODUCT_S8);
  Throws(b8, &FakeUnit::throwOpens, 1);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  EXPECT_EQ(OVDev_B8_Count(), 0);
  EXPECT_EQ(OVDev_UnitSlots(OVDEV_MODEL_B8), 0);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 0u);
  EXPECT_EQ(OVDev_S8_Count(), 1);  // the others are opened as usual

  // Plugged in again, it is placed in the slot it could not have.
  ASSERT_TRUE(fake.unplug(b8));
  ASSERT_TRUE(fake.plug(b8, nextPath()));
  EXPECT_EQ(OVDev_B8_Count(), 1);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 1u);
  b8->push({1, 0x01});
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  EXPECT_EQ(EventLog::instance().events()[0].model, OVDEV_MODEL_B8);
}

TEST_F(Failures, ReadsAndSendsThatThrowCountAsFailedAndTheThreadsGoOn) {
  auto b8 = add(OVDEV_PRODUCT_B8);
  auto gtw = add(OVDEV_PRODUCT_GTW);
  Throws(b8, &FakeUnit::throwReads, 3);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  b8->push({1, 0x01});
  ASSERT_TRUE(EventLog::instance().waitFor(1));  // read again after the throws

  // A shared-handle writer loses the report it could not send; the next goes out.
  Throws(b8, &FakeUnit::throwSends, 1);
  OVDev_B8_SetLeds(0, 0x01);
  ASSERT_TRUE(b8->waitUntil([](FakeUnit& u) { return u.sendAttempts >= 1; }));
  OVDev_B8_SetLeds(0, 0x02);
  ASSERT_TRUE(b8->waitUntil([](FakeUnit& u) { return !u.sent.empty(); }));
  EXPECT_EQ(b8->sentReports().back(), (Bytes{2, 0x02}));

  // A writer with a handle of its own tries that report again.
  Throws(gtw, &FakeUnit::throwSends, 1);
  OVDev_GTW_SetLeds(0, 0x10);
  ASSERT_TRUE(gtw->waitUntil([](FakeUnit& u) { return !u.sent.empty(); }));
  EXPECT_EQ(gtw->sentReports().back(), (Bytes{2, 0x13}));
}

std::atomic<int> gCalls{0};
int32_t ThrowingCallback(int32_t model, int32_t unit, const void* data) {
  if (gCalls.fetch_add(1) == 0) throw std::runtime_error("callback failed");
  return EventLog::Callback(model, unit, data);
}

TEST_F(Failures, ACallbackThatThrowsCostsOnlyThatReport) {
  auto b8 = add(OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  gCalls = 0;
  OVDev_SetInputCallback(&ThrowingCallback);
  b8->push({1, 0x01});
  b8->push({1, 0x03});
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  EXPECT_EQ(EventLog::instance().events()[0].record, (Bytes{0x03}));
}

// A notice whose handling throws (the device must be opened to learn its ids) is lost;
// later notices are handled.
TEST_F(Failures, ANoticeThatThrowsDoesNotEndTheNotices) {
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  auto first = fake.add(nextPath(), OVDEV_PRODUCT_B8);
  auto path = "/dev/hidraw" + std::to_string(99);
  auto anonymous = fake.add(path, OVDEV_PRODUCT_KB12);
  Throws(anonymous, &FakeUnit::throwOpens, 1);
  ASSERT_TRUE(fake.notify(true, hid::DeviceInfo{path, "", 0, 0}));  // ids unknown: opened
  EXPECT_EQ(OVDev_KB12_Count(), 0);
  ASSERT_TRUE(fake.notify(true, hid::DeviceInfo{path, "", 0, 0}));
  EXPECT_EQ(OVDev_KB12_Count(), 1);
  EXPECT_TRUE(fake.monitoring());
}

TEST_F(Failures, NewUnitsAreToldOnceAndSlotsOutliveAnUnplug) {
  auto a = add(OVDEV_PRODUCT_B8);
  auto b = add(OVDEV_PRODUCT_B8);
  const uint32_t before = OVDev_UnitArrivals();
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_UnitArrivals() - before, 2u);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 0x3u);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 0u);
  auto c = fake.add(nextPath(), OVDEV_PRODUCT_B8);
  ASSERT_TRUE(fake.plug(c, "/dev/hidraw50"));
  EXPECT_EQ(OVDev_UnitArrivals() - before, 3u);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 0x4u);
  ASSERT_TRUE(fake.unplug(b));
  EXPECT_EQ(OVDev_B8_Count(), 2);
  EXPECT_EQ(OVDev_UnitSlots(OVDEV_MODEL_B8), 3);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 0u);  // an unplug is no news
  // Back on its port it is news again, in its old slot.
  ASSERT_TRUE(fake.plug(b, nextPath()));
  EXPECT_EQ(OVDev_UnitArrivals() - before, 4u);
  EXPECT_EQ(OVDev_TakeNewUnits(OVDEV_MODEL_B8), 0x2u);
  EXPECT_EQ(OVDev_UnitSlots(OVDEV_MODEL_B8), 3);
  EXPECT_EQ(OVDev_UnitSlots(99), 0);
  EXPECT_EQ(OVDev_TakeNewUnits(99), 0u);
  OVDev_CloseAll();
  EXPECT_EQ(OVDev_UnitSlots(OVDEV_MODEL_B8), 0);
}

}  // namespace
}  // namespace xpov::testing
