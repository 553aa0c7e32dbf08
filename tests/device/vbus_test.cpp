// The layer on the simulated host's virtual bus: the backend is chosen at every open, and
// units, reports, input and hot-plug cross the C table.
#include <gtest/gtest.h>

#include <xpsim/vbus.h>

#include "device/hid/backend_select.h"
#include "device/ovdev.h"
#include "events.h"

namespace xpov::test {
namespace {

class VirtualBus : public ::testing::Test {
 protected:
  void SetUp() override {
    hid::SetBackendForTesting(nullptr);
    xpsim::ResetBus();
    xpsim::SetVirtualBusOffered(true);
    EventLog::instance().clear();
  }
  void TearDown() override {
    OVDev_CloseAll();
    xpsim::SetVirtualBusOffered(true);
    xpsim::ResetBus();
  }
};

TEST_F(VirtualBus, ChosenAtEveryOpen) {
  xpsim::Plug("OV-B8");
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 1);
  xpsim::SetVirtualBusOffered(false);  // the platform's HID serves: no modules on it here
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 0);
  xpsim::SetVirtualBusOffered(true);
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 1);
}

TEST_F(VirtualBus, ReportsInputAndHotplugCrossTheBus) {
  const std::string b8 = xpsim::Plug("OV-B8");
  const std::string apc = xpsim::Plug("OV-APC");
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  ASSERT_EQ(OVDev_APC_Count(), 1);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 0x5A), OVDEV_OK);
  EXPECT_EQ(OVDev_APC_SetDisplay4(0, "ALT"), OVDEV_OK);
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::Leds(b8) == 0x5A; }));
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::DisplayShows(apc, "4", "ALT"); }));

  xpsim::Press(b8, 3);
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  auto event = EventLog::instance().events()[0];
  EXPECT_EQ(event.model, OVDEV_MODEL_B8);
  EXPECT_EQ(event.record, std::vector<uint8_t>{0x04});

  xpsim::Unplug(b8);
  EXPECT_TRUE(xpsim::WaitFor([] { return OVDev_B8_Count() == 0; }));
  EXPECT_EQ(OVDev_B8_SetLeds(0, 0x0F), OVDEV_NOT_PRESENT);  // remembered for its return
  const int before = xpsim::ReportCount(b8, 2);
  xpsim::Replug(b8);
  EXPECT_TRUE(xpsim::WaitFor([] { return OVDev_B8_Count() == 1; }));
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::ReportCount(b8, 2) > before; }));
  EXPECT_EQ(xpsim::Leds(b8), 0x0F);
}

}  // namespace
}  // namespace xpov::test
