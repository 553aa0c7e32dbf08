// Buttons that choose what a radio unit shows, against real radio controllers on the
// simulated host's virtual HID bus.
#include <gtest/gtest.h>

#include "bindings/binding_factory.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"
#include "guard_watch.h"

namespace xpov {
namespace {

// Runs switch bindings against radio controllers built from four simulated devices: two OV-R8, one
// OV-RDU and one OV-R1. Each test binds a function to a unit, acts on the binding and checks what
// the controller then shows. SetUp plugs the devices in before opening them and builds the
// controllers last; TearDown closes and unplugs them, then rebuilds, so the next test does not
// inherit units.
class RadioUnits : public ::testing::Test {
 protected:
  testing::GuardWatch guards_;
  void SetUp() override {
    xpsim::Reset();
    xpsim::ResetBus();
    xpsim::Plug("OV-R8");
    xpsim::Plug("OV-R8");
    xpsim::Plug("OV-RDU");
    xpsim::Plug("OV-R1");
    OVDev_Open(nullptr);
    BuildControllers();
  }
  void TearDown() override {
    OVDev_CloseAll();
    xpsim::ResetBus();
    BuildControllers();  // no units: empty collections for the next test
    guards_.Check();
  }
  static RadioController& radio(int modelCode, int unit) {
    ModuleController* c = FindController(modelCode, unit);
    EXPECT_NE(c, nullptr);
    return *static_cast<RadioController*>(c);
  }
};

TEST_F(RadioUnits, ButtonSelectsOnTheUnitItsSettingNames) {
  ASSERT_EQ(ControllerCount(OVDEV_MODEL_R8), 2);
  // "OVR8_2_FUNC_COM1_ACTIVE": OV-R8 unit 2, index 1.
  SwitchBinding b;
  // The last two arguments are the unit index and the family: 1, 1 is the second OV-R8, while 0, 0
  // below is the first OV-R1.
  bindFunction(lookupFunctionId("OVR8_2_FUNC_COM1_ACTIVE"), nullptr, &b, 1, 1);
  EXPECT_EQ(b.state(), 0);
  b.act(SwitchAction::Toggle);
  b.act(SwitchAction::Release);
  EXPECT_EQ(radio(OVDEV_MODEL_R8, 1).CurrentFunction(), COM1_ACTIVE);
  EXPECT_EQ(radio(OVDEV_MODEL_R8, 0).CurrentFunction(), NADA);
  b.refreshState();
  EXPECT_EQ(b.state(), 1);

  // Changed on the unit itself, not through the binding: the state follows what the unit shows
  // once refreshed, not the last press.
  radio(OVDEV_MODEL_R8, 1).SelectFunction(NAV2_STANDBY);
  b.refreshState();
  EXPECT_EQ(b.state(), 0);

  // A group on the OV-R1.
  SwitchBinding group;
  bindFunction(FUNC_AP, nullptr, &group, 0, 0);
  group.act(SwitchAction::On);
  EXPECT_EQ(radio(OVDEV_MODEL_R1, 0).CurrentFunction(), FUNC_AP);
  group.refreshState();
  EXPECT_EQ(group.state(), 1);
}

TEST_F(RadioUnits, DualRadioSwapsComAndNavKeepingTheRole) {
  RadioController& rdu = radio(OVDEV_MODEL_RDU, 0);
  rdu.SelectFunction(COM1_DUAL);
  SwitchBinding com, nav;
  bindFunction(COM1_COM2_TOGGLE, nullptr, &com, 0, 2);
  bindFunction(NAV1_NAV2_TOGGLE, nullptr, &nav, 0, 2);
  // State 0 stands for the first radio of the pair and 1 for the second, so COM2_DUAL lights it
  // below.
  EXPECT_EQ(com.state(), 0);
  com.act(SwitchAction::Toggle);
  EXPECT_EQ(rdu.CurrentFunction(), COM2_DUAL);
  com.refreshState();
  EXPECT_EQ(com.state(), 1);
  nav.act(SwitchAction::Toggle);  // not showing a NAV function: stays
  EXPECT_EQ(rdu.CurrentFunction(), COM2_DUAL);
  // Starting from the second radio shows that the swap works both ways, and that ACTIVE is kept
  // just as DUAL was.
  rdu.SelectFunction(NAV2_ACTIVE);
  nav.act(SwitchAction::Toggle);
  EXPECT_EQ(rdu.CurrentFunction(), NAV1_ACTIVE);
}

TEST_F(RadioUnits, UnitsThatAreNotThereAreLeftAlone) {
  SwitchBinding b;
  bindFunction(COM2_ACTIVE, nullptr, &b, 2, 1);  // a third OV-R8
  b.act(SwitchAction::Toggle);
  b.refreshState();
  EXPECT_EQ(b.state(), 0);
  // Index 0 exists in the real families, so here it is the family number 7 alone that matches
  // nothing.
  bindFunction(COM2_ACTIVE, nullptr, &b, 0, 7);  // no such family
  b.act(SwitchAction::Toggle);
  EXPECT_EQ(radio(OVDEV_MODEL_R8, 0).CurrentFunction(), NADA);
  EXPECT_EQ(radio(OVDEV_MODEL_R8, 1).CurrentFunction(), NADA);
  EXPECT_EQ(radio(OVDEV_MODEL_R1, 0).CurrentFunction(), NADA);
}

}  // namespace
}  // namespace xpov
