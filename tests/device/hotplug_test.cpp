// Units unplugged and plugged in again while the layer is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "device_fixture.h"

namespace xpov::testing {
namespace {

using Hotplug = DeviceLayerTest;

bool SentAtLeast(const std::shared_ptr<FakeUnit>& unit, size_t n) {
  return unit->waitUntil([n](FakeUnit& u) { return u.sent.size() >= n; });
}

TEST_F(Hotplug, SamePortGetsTheOldSlotOnItsNewNode) {
  auto b8 = fake.add("/dev/hidraw0", OVDEV_PRODUCT_B8, "usb-0000:00:14.0-3/input0");
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  ASSERT_TRUE(fake.unplug(b8));
  EXPECT_EQ(OVDev_B8_Count(), 0);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_NOT_PRESENT);
  // The node number changes; the port does not (case is not significant).
  b8->identity = "USB-0000:00:14.0-3/INPUT0";
  ASSERT_TRUE(fake.plug(b8, "/dev/hidraw4"));
  EXPECT_EQ(OVDev_B8_Count(), 1);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_OK);
  EXPECT_EQ(OVDev_B8_SetLeds(1, 1), OVDEV_NOT_PRESENT);  // no second driver
  EXPECT_EQ(b8->handles(), 1);
  b8->push({1, 0x42});
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  EXPECT_EQ(EventLog::instance().events()[0].unit, 0);
}

TEST_F(Hotplug, UnitBackInItsPortShowsWhatTheControllersLastSent) {
  auto rdu = add(OVDEV_PRODUCT_RDU);
  OVDev_Open(nullptr);
  OVDev_RDU_SetDisplay1(0, "118.00");
  OVDev_RDU_SetBrightness(0, 5);
  ASSERT_TRUE(SentAtLeast(rdu, 2));
  ASSERT_TRUE(fake.unplug(rdu));
  // While it is away: nothing is sent, but the newest contents are kept.
  EXPECT_EQ(OVDev_RDU_SetLeds(0, 0x22), OVDEV_NOT_PRESENT);
  EXPECT_EQ(OVDev_RDU_SetBrightness(0, 7), OVDEV_OK);
  ASSERT_TRUE(fake.plug(rdu, "/dev/hidraw9"));
  ASSERT_TRUE(SentAtLeast(rdu, 5));
  auto sent = rdu->sentReports();
  ASSERT_EQ(sent.size(), 5u);
  std::vector<Bytes> resent(sent.begin() + 2, sent.end());
  std::sort(resent.begin(), resent.end());
  EXPECT_EQ(resent, (std::vector<Bytes>{{3, 0x06, 0x06, 0xFF, 0x3F, 0x3F, 0x00}, {6, 7}, {7, 0x22}}));
}

TEST_F(Hotplug, AnotherPortTakesTheFirstFreeSlot) {
  auto b8 = fake.add("/dev/hidraw0", OVDEV_PRODUCT_B8, "port-A");
  OVDev_Open(nullptr);
  ASSERT_TRUE(fake.unplug(b8));
  b8->identity = "port-B";
  ASSERT_TRUE(fake.plug(b8, "/dev/hidraw1"));
  EXPECT_EQ(OVDev_B8_Count(), 1);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_NOT_PRESENT);  // the old slot keeps its driver
  EXPECT_EQ(OVDev_B8_SetLeds(1, 1), OVDEV_OK);
  // A new identity on a table of nothing but removed drivers still finds room further on.
  auto other = add(OVDEV_PRODUCT_B8);
  ASSERT_TRUE(fake.plug(other, "/dev/hidraw2"));
  EXPECT_EQ(OVDev_B8_Count(), 2);
  EXPECT_EQ(OVDev_B8_SetLeds(2, 1), OVDEV_OK);
}

TEST_F(Hotplug, FullTablesAndTheTrxHotplugSlots) {
  std::vector<std::shared_ptr<FakeUnit>> apcs, trxs;
  for (int i = 0; i < 4; ++i) apcs.push_back(add(OVDEV_PRODUCT_APC));
  for (int i = 0; i < 4; ++i) trxs.push_back(add(OVDEV_PRODUCT_TRX));
  OVDev_Open(nullptr);
  ASSERT_TRUE(fake.unplug(apcs[2]));  // removed drivers still hold their slots
  auto fifthApc = fake.add("/dev/hidraw40", OVDEV_PRODUCT_APC, "port-40");
  ASSERT_TRUE(fake.plug(fifthApc, "/dev/hidraw40"));
  EXPECT_EQ(OVDev_APC_Count(), 3);
  EXPECT_EQ(fifthApc->opens, 0);
  // Slots 4 to 7 of the OV-TRX are filled only at enumeration.
  auto fifthTrx = fake.add("/dev/hidraw41", OVDEV_PRODUCT_TRX, "port-41");
  ASSERT_TRUE(fake.plug(fifthTrx, "/dev/hidraw41"));
  EXPECT_EQ(fifthTrx->opens, 0);
  OVDev_Open(nullptr);  // five listed OV-TRX now: enumeration takes them all
  EXPECT_EQ(fifthTrx->handles(), 1);
}

TEST_F(Hotplug, UnknownDevicesAndUnknownRemovalsChangeNothing) {
  auto b8 = add(OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  auto stranger = fake.add("/dev/hidraw20", OVDEV_PRODUCT_B8, "port-20", 0x1234);
  ASSERT_TRUE(fake.plug(stranger, "/dev/hidraw20"));
  auto odd = fake.add("/dev/hidraw21", 0x99, "port-21");
  ASSERT_TRUE(fake.plug(odd, "/dev/hidraw21"));
  // A notice without ids is probed: the stranger is opened, asked and closed again.
  ASSERT_TRUE(fake.notify(true, {"/dev/hidraw20", "port-20", 0, 0}));
  EXPECT_EQ(stranger->handles(), 0);
  EXPECT_EQ(stranger->attempts(), 0);
  EXPECT_EQ(odd->opens, 0);
  ASSERT_TRUE(fake.notify(false, {"/dev/hidraw99", "nowhere", 0, 0}));
  ASSERT_TRUE(fake.notify(false, {"/dev/hidraw98", "", 0, 0}));
  EXPECT_EQ(OVDev_B8_Count(), 1);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 1), OVDEV_OK);
  EXPECT_EQ(OVDev_B8_SetLeds(1, 1), OVDEV_NOT_PRESENT);
  // One of ours announced without ids is probed and placed.
  auto quiet = fake.add("/dev/hidraw22", OVDEV_PRODUCT_B8, "port-22");
  ASSERT_TRUE(fake.notify(true, {"/dev/hidraw22", "port-22", 0, 0}));
  EXPECT_EQ(OVDev_B8_Count(), 2);
  EXPECT_EQ(quiet->handles(), 1);
}

TEST_F(Hotplug, ArrivalOfARunningUnitRestartsIt) {
  auto s8 = add(OVDEV_PRODUCT_S8);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  const int threads = ThreadCount();
  ASSERT_TRUE(fake.plug(s8, "/dev/hidraw0"));
  EXPECT_EQ(ThreadCountSettled(threads), threads);
  EXPECT_EQ(s8->handles(), 1);
  EXPECT_EQ(OVDev_S8_Count(), 1);
  s8->push({1, 3});
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(EventLog::instance().events().size(), 1u);
}

TEST_F(Hotplug, LongIdentitiesAreComparedWhole) {
  const std::string common(280, 'p');
  auto first = fake.add("/dev/hidraw0", OVDEV_PRODUCT_GTW, common + "-1");
  auto second = fake.add("/dev/hidraw1", OVDEV_PRODUCT_GTW, common + "-2");
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_GTW_Count(), 2);
  ASSERT_TRUE(fake.unplug(second));
  EXPECT_EQ(OVDev_GTW_SetLeds(0, 0), OVDEV_OK);
  EXPECT_EQ(OVDev_GTW_SetLeds(1, 0), OVDEV_NOT_PRESENT);
  ASSERT_TRUE(fake.plug(second, "/dev/hidraw5"));
  EXPECT_EQ(OVDev_GTW_Count(), 2);
  EXPECT_EQ(OVDev_GTW_SetLeds(1, 0), OVDEV_OK);
  EXPECT_EQ(OVDev_GTW_SetLeds(2, 0), OVDEV_NOT_PRESENT);
}

TEST_F(Hotplug, LateRemovalOfAnOldNodeLeavesTheUnitOnItsNewOne) {
  auto kb = fake.add("/dev/hidraw0", OVDEV_PRODUCT_KB12, "port-K");
  OVDev_Open(nullptr);
  ASSERT_TRUE(fake.unplug(kb));
  ASSERT_TRUE(fake.plug(kb, "/dev/hidraw3"));
  ASSERT_TRUE(fake.notify(false, {"/dev/hidraw0", "port-K", 0, 0}));
  EXPECT_EQ(OVDev_KB12_Count(), 1);
  ASSERT_TRUE(fake.notify(false, {"/dev/hidraw3", "", 0, 0}));  // by node alone
  EXPECT_EQ(OVDev_KB12_Count(), 0);
}

TEST_F(Hotplug, AnotherModelInTheSamePortIsAUnitOfItsOwn) {
  auto b8 = fake.add("/dev/hidraw0", OVDEV_PRODUCT_B8, "port-P");
  OVDev_Open(nullptr);
  ASSERT_TRUE(fake.unplug(b8));
  auto s8 = fake.add("/dev/hidraw1", OVDEV_PRODUCT_S8, "port-P");
  ASSERT_TRUE(fake.plug(s8, "/dev/hidraw1"));
  EXPECT_EQ(OVDev_B8_Count(), 0);
  EXPECT_EQ(OVDev_S8_Count(), 1);
  EXPECT_EQ(s8->handles(), 1);
}

// The kernel hands out the lowest free node number, so a module swapped into the same
// port usually gets the old module's node as well: its removal is still its own.
TEST_F(Hotplug, RemovalOfAnotherModelOnTheOldModelsPortAndNode) {
  auto b8 = fake.add("/dev/hidraw0", OVDEV_PRODUCT_B8, "port-P");
  OVDev_Open(nullptr);
  ASSERT_TRUE(fake.unplug(b8));
  auto s8 = fake.add("/dev/hidraw0", OVDEV_PRODUCT_S8, "port-P");
  ASSERT_TRUE(fake.plug(s8, "/dev/hidraw0"));
  ASSERT_EQ(OVDev_S8_Count(), 1);
  ASSERT_TRUE(fake.unplug(s8));
  EXPECT_EQ(OVDev_S8_Count(), 0);
  EXPECT_EQ(OVDev_S8_SetLeds(0, 1), OVDEV_NOT_PRESENT);
  EXPECT_EQ(s8->handles(), 0);
  EXPECT_EQ(OVDev_B8_Count(), 0);
}

// Set operations keep going on the main thread while units come and go on the monitor
// thread; CloseAll in the middle of it neither deadlocks nor leaves anything behind.
TEST_F(Hotplug, NoticesRaceWithOperationsAndCloseAll) {
  const int before = ThreadCount();
  auto r8 = add(OVDEV_PRODUCT_R8);
  auto b8 = add(OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  std::atomic<bool> done{false};
  std::thread storm([&] {
    for (int i = 0; i < 40 && !done; ++i) {
      fake.unplug(i % 2 ? r8 : b8);
      fake.plug(i % 2 ? r8 : b8, "/dev/hidraw" + std::to_string(10 + i));
      r8->push({1, 1, 1, 1});
    }
  });
  for (int i = 0; i < 2000; ++i) {
    OVDev_R8_SetNumericDisplay(0, "118.00");
    OVDev_B8_SetLeds(0, static_cast<uint8_t>(i));
    int16_t s16;
    uint8_t u8;
    OVDev_KB12_GetState(0, &s16, &s16, &s16, &s16, &u8);
    OVDev_B8_Count();
    if (i == 1500) OVDev_CloseAll();
  }
  done = true;
  storm.join();
  OVDev_CloseAll();
  EXPECT_EQ(ThreadCountSettled(before), before);
  EXPECT_EQ(fake.liveDevices(), 0);
}

}  // namespace
}  // namespace xpov::testing
