// The module brightness display against real device drivers on the simulated host's
// virtual HID bus: the level is read from the first module family that has a unit and
// written to every present unit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bindings/display_value.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "sim_fixture.h"
#include "xpsim/vbus.h"

namespace xpov {
namespace {

class BrightnessTest : public testing::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    xpsim::ResetBus();
    setSharedBrightnessLevel(15);
  }
  void TearDown() override {
    OVDev_CloseAll();
    BuildControllers();  // back to no units
    xpsim::ResetBus();
    setSharedBrightnessLevel(15);
    SimTest::TearDown();
  }
  void Open() {
    OVDev_Open(nullptr);
    BuildControllers();
  }
  // A level set at the module itself, as its next feature read answers it.
  static void LevelAtModule(const std::string& unit, uint8_t reportId, uint8_t level) {
    xpsim::SetFeatureReport(unit, {reportId, level});
  }
  static bool Shows(const std::string& unit, int level) {
    return xpsim::WaitFor([&] { return xpsim::Brightness(unit) == level; });
  }
  // Past the moment in which a module may still answer with a level this plugin sent.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(350)); }
};

constexpr uint8_t kB8Brightness = 3;

TEST_F(BrightnessTest, ReadFromTheFirstFamilyWithAUnit) {
  const std::string b8 = xpsim::Plug("OV-B8");
  const std::string r1 = xpsim::Plug("OV-R1");
  Open();
  ASSERT_EQ(ControllerCount(OVDEV_MODEL_B8), 1);
  LevelAtModule(b8, kB8Brightness, 9);

  DisplayValue brightness;
  ASSERT_TRUE(bindDisplayFunction(brightness, DISP_BRIGHTNESS));
  EXPECT_STREQ(brightness.text(), "   9");
  EXPECT_EQ(sharedBrightnessLevel(), 9);

  // A knob step goes to every present unit, the radio too, and shows at once.
  brightness.tune(0, 2);
  EXPECT_EQ(sharedBrightnessLevel(), 11);
  EXPECT_STREQ(brightness.text(), "  11");
  EXPECT_TRUE(Shows(b8, 11));
  EXPECT_TRUE(Shows(r1, 11));

  // Steps that come faster than the modules answer are not lost.
  brightness.tune(0, 1);
  brightness.refresh();
  brightness.tune(0, 1);
  EXPECT_STREQ(brightness.text(), "  13");
  EXPECT_TRUE(Shows(r1, 13));

  // Later the module's own level counts again.
  Settle();
  LevelAtModule(b8, kB8Brightness, 4);
  brightness.refresh();
  EXPECT_STREQ(brightness.text(), "   4");
}

TEST_F(BrightnessTest, KeepsTheLevelWithoutAFamilyThatReports) {
  const std::string r1 = xpsim::Plug("OV-R1");  // radios are written, never read
  Open();
  DisplayValue brightness;
  ASSERT_TRUE(bindDisplayFunction(brightness, DISP_BRIGHTNESS));
  EXPECT_STREQ(brightness.text(), "  15");
  brightness.tune(0, -3);
  EXPECT_STREQ(brightness.text(), "  12");
  EXPECT_TRUE(Shows(r1, 12));
  Settle();
  brightness.refresh();
  EXPECT_STREQ(brightness.text(), "  12");
}

TEST_F(BrightnessTest, FailedReadKeepsTheLevel) {
  const std::string b8 = xpsim::Plug("OV-B8");
  Open();
  setSharedBrightnessLevel(7);
  xpsim::FailFeatureReads(b8);
  DisplayValue brightness;
  ASSERT_TRUE(bindDisplayFunction(brightness, DISP_BRIGHTNESS));
  EXPECT_STREQ(brightness.text(), "   7");
  xpsim::ClearFaults(b8);
}

}  // namespace
}  // namespace xpov
