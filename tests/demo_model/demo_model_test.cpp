// OV-B4, the demonstration model, through every layer of a build that has its rows: the
// device layer finds it on the virtual bus by its product id, its controller is made and
// configured from its section, a press acts and its LED follows the simulator, the
// window lists it and its page writes its section.
#include <string>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/model_table.h"
#include "demo_model/device.h"
#include "device/models.h"
#include "ui/window_fixture.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

static_assert(device::DeviceModel(OVDEV_MODEL_B4).productId == OVDEV_PRODUCT_B4);

constexpr const char* kStrobe = "sim/cockpit/electrical/strobe_lights_on";
constexpr const char* kBeacon = "sim/cockpit/electrical/beacon_lights_on";
constexpr int kLedReport = 2;

class DemoModel : public testing::WindowTest {
 protected:
  void Start(const std::string& settings) {
    unit_ = xpsim::Plug("OV-B4");
    WriteSettings(settings);
    OpenAndLoad(OVDEV_MODEL_B4, 1);
  }
  // One frame's work after a press or release: its events, then the refresh.
  void Button(int number, bool down) {
    if (down)
      xpsim::Press(unit_, number);
    else
      xpsim::Release(unit_, number);
    ASSERT_TRUE(xpsim::WaitInputConsumed(unit_));
    DrainControlEvents();
    RefreshAllControllers();
  }
  bool LedsShow(int bits) const {
    return xpsim::WaitFor([&] { return xpsim::Leds(unit_) == bits; });
  }

  std::string unit_;
};

TEST_F(DemoModel, RowsOfEveryLayerNameIt) {
  const ControllerModel* row = FindControllerModel(OVDEV_MODEL_B4);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->token, "OVB4");
  EXPECT_STREQ(row->name, "OV-B4");
  EXPECT_EQ(row->keyCount, 4);
  const Page* page = FindPage(OVDEV_MODEL_B4);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->rowCount, 4);
  char section[16];
  ASSERT_TRUE(UnitSectionName(OVDEV_MODEL_B4, 1, section, sizeof section));
  EXPECT_STREQ(section, "OVB4_2");
}

TEST_F(DemoModel, APressActsAndTheLedFollowsTheSimulator) {
  Set(kStrobe, 0);
  Start("[OVB4_1]\nFunction2=STROBE_LTS\n");
  ASSERT_EQ(ControllerCount(OVDEV_MODEL_B4), 1);
  Button(2, true);
  EXPECT_EQ(Get(kStrobe), 1);
  EXPECT_TRUE(LedsShow(0x02)) << xpsim::DescribeUnit(unit_);
  Button(2, false);
  EXPECT_EQ(Get(kStrobe), 1);  // a toggle ignores the release

  Set(kStrobe, 0);  // switched off in the cockpit
  RefreshAllControllers();
  EXPECT_TRUE(LedsShow(0x00));
  EXPECT_EQ(xpsim::SendTroubles(unit_).refused, 0) << "every report one the module takes";
  EXPECT_GE(xpsim::ReportCount(unit_, kLedReport), 2);
}

TEST_F(DemoModel, TheWindowListsItAndItsPageWritesItsSection) {
  Set(kBeacon, 0);
  Start("");
  Open();
  EXPECT_EQ(Text(W().unitList), "OV-B4 Unit 1;");
  EXPECT_EQ(ShownCaptions()[3], "Button 4");
  Pick(W().rows[3].popup, "BEACON_LTS");
  EXPECT_NE(Settings().find("[OVB4_1]\nFunction4=BEACON_LTS"), std::string::npos) << Settings();
  Button(4, true);  // the unit was configured again by the pick
  EXPECT_EQ(Get(kBeacon), 1);
  EXPECT_TRUE(LedsShow(0x08));
}

}  // namespace
}  // namespace xpov
