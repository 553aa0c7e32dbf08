// The OV-GTW controller on its own against the simulated X-Plane: decoding its records,
// what the lever, flap switch and wheel do, and the gear lights. No device is open, so
// its LED writes go nowhere, but the mask it last sent is visible.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "bindings/sim_fixture.h"
#include "controllers/gear_throttle.h"
#include "decode_steps.h"
#include "device/ovdev.h"
#include "xpsim/sim.h"

namespace xpov {
namespace {

constexpr const char* kGearHandle = "sim/cockpit/switches/gear_handle_status";
constexpr const char* kParkBrake = "sim/flightmodel/controls/parkbrake";
constexpr const char* kElevatorTrim = "sim/flightmodel/controls/elv_trim";
constexpr const char* kAileronTrim = "sim/flightmodel/controls/ail_trim";
constexpr const char* kGearDeploy = "sim/aircraft/parts/acf_gear_deploy";
constexpr const char* kBattery = "sim/cockpit/electrical/battery_on";
constexpr int kFlapsUp = 47;
constexpr int kFlapsDown = 48;
constexpr int kStarter1 = 2;

using testing::Changes;

Changes Decode(OVGTWController& gtw, int16_t wheel, uint8_t switches) {
  return testing::Decode(gtw, OVDev_GTWInput{wheel, switches});
}

class GTW : public testing::SimTest {
 protected:
  static int Presses(int button) {
    int n = 0;
    for (const auto& [b, pressed] : Buttons()) n += b == button && pressed;
    return n;
  }
};

TEST(GTWDecode, WheelFirstThenTheLeverWhenItMovesThenTheFlapSwitchWhileHeld) {
  OVGTWController gtw(0);
  const struct {
    const char* what;
    int16_t wheel;
    uint8_t switches;
    Changes changes;
  } steps[] = {
      {"an unread lever: its first position is news", 0, 0x00, {{0, -1}}},
      {"nothing new", 0, 0x00, {}},
      {"flap switch held towards bit 2", 0, 0x04, {{1, +1}}},
      {"still held: again", 0, 0x04, {{1, +1}}},
      {"wheel, lever and flap in one report", -2, 0x05, {{2, -2}, {0, +1}, {1, +1}}},
      {"flap switch let go: once", 0, 0x01, {{1, 0}}},
      {"lever still up, switch in the middle", 0, 0x01, {}},
      {"held towards bit 1", 0, 0x03, {{1, -1}}},
      {"both flap bits: bit 1 wins", 0, 0x07, {{1, -1}}},
      {"lever down as the switch is let go", 0, 0x00, {{0, -1}, {1, 0}}},
      {"a wheel count alone, every time", 3, 0x00, {{2, 3}}},
      {"", 3, 0x00, {{2, 3}}},
  };
  for (const auto& s : steps) EXPECT_EQ(Decode(gtw, s.wheel, s.switches), s.changes) << s.what;
}

TEST_F(GTW, LeverAndFlapSwitchActOnTheirFunctions) {
  // The gear lever up (bit set, +1) raises the gear; any other function is on while set.
  const struct {
    char key;
    FunctionId function;
    const char* dataref;
    int value;
    double before;
    double after;
  } cases[] = {
      {'L', LANDING_GEAR, kGearHandle, +1, 1, 0},  {'L', LANDING_GEAR, kGearHandle, -1, 0, 1},
      {'L', PARKING_BRAKE, kParkBrake, +1, 0, 1},  {'L', PARKING_BRAKE, kParkBrake, -1, 1, 0},
      {'S', LANDING_GEAR, kGearHandle, +1, 1, 0},  {'S', LANDING_GEAR, kGearHandle, -1, 0, 1},
      {'S', PARKING_BRAKE, kParkBrake, +1, 0, 1},  {'S', PARKING_BRAKE, kParkBrake, -1, 1, 0},
      // Letting the flap switch go writes nothing, whatever it is bound to.
      {'S', LANDING_GEAR, kGearHandle, 0, 0, 0},   {'S', PARKING_BRAKE, kParkBrake, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + " " + functionName(c.function) + " " +
                 std::to_string(c.value));
    OVGTWController gtw(0);
    gtw.AssignFunction(c.key, c.function, -1, -1);
    Set(c.dataref, c.before);
    gtw.HandleControl(c.key == 'L' ? 0 : 1, c.value);
    EXPECT_EQ(Get(c.dataref), c.after);
  }
}

TEST_F(GTW, HeldFlapSwitchStepsTheFlapsOncePerReport) {
  OVGTWController gtw(0);
  gtw.AssignFunction('S', FLAPS_UP_DOWN, -1, -1);
  for (int report = 0; report < 3; ++report) gtw.HandleControl(1, +1);
  gtw.HandleControl(1, 0);
  EXPECT_EQ(Presses(kFlapsUp), 3);
  EXPECT_EQ(Presses(kFlapsDown), 0);
  for (int report = 0; report < 2; ++report) gtw.HandleControl(1, -1);
  gtw.HandleControl(1, 0);
  EXPECT_EQ(Presses(kFlapsUp), 3);
  EXPECT_EQ(Presses(kFlapsDown), 2);
}

TEST_F(GTW, FlapSwitchLetGoReleasesACommandItHeldDown) {
  OVGTWController gtw(0);
  gtw.AssignFunction('S', ENG_1_START, -1, -1);
  gtw.HandleControl(1, +1);
  gtw.HandleControl(1, +1);  // held: still one press
  EXPECT_TRUE(xpsim::IsButtonHeld(kStarter1));
  EXPECT_EQ(Presses(kStarter1), 1);
  gtw.HandleControl(1, 0);
  EXPECT_FALSE(xpsim::IsButtonHeld(kStarter1));
  gtw.HandleControl(1, 0);  // nothing more to let go
  EXPECT_EQ(Presses(kStarter1), 1);
}

TEST_F(GTW, WheelTunesTheFineDigitsGainStepsPerCount) {
  const struct {
    FunctionId function;
    const char* dataref;
    int gain;
    int count;
    double before;
    double after;
  } cases[] = {
      {ELEV_TRIM, kElevatorTrim, 3, -2, 0.1, 0.094},
      {ELEV_TRIM, kElevatorTrim, 1, 4, 0.0, 0.004},
      {AILERON_TRIM, kAileronTrim, 10, 5, -0.2, -0.15},
      // 5000 x 10 does not fit in 16 bits: the wheel goes all the way the way it turned
      // (wrapped, it read -15536 and trimmed fully the other way).
      {ELEV_TRIM, kElevatorTrim, 10, 5000, 0.0, 0.5},
      {ELEV_TRIM, kElevatorTrim, 10, -5000, 0.0, -0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(functionName(c.function)) + " gain " + std::to_string(c.gain) +
                 " count " + std::to_string(c.count));
    OVGTWController gtw(0);
    gtw.AssignFunction('W', c.function, -1, -1);
    gtw.SetWheelGain(c.gain);
    Set(c.dataref, c.before);
    gtw.HandleControl(2, c.count);
    EXPECT_NEAR(Get(c.dataref), c.after, 1e-5);
  }
}

TEST_F(GTW, WheelWithoutADisplayFunctionDoesNothing) {
  OVGTWController gtw(0);
  gtw.AssignFunction('W', ELEV_TRIM, -1, -1);
  ASSERT_NE(gtw.wheel(), nullptr);
  gtw.AssignFunction('W', PARKING_BRAKE, -1, -1);  // no display value: unbound
  EXPECT_EQ(gtw.wheel(), nullptr);
  Set(kElevatorTrim, 0.1);
  gtw.HandleControl(2, 5);
  EXPECT_NEAR(Get(kElevatorTrim), 0.1, 1e-6);
  EXPECT_EQ(Writes(kElevatorTrim), 0);
  // Unknown controls and keys are ignored.
  gtw.AssignFunction('X', LANDING_GEAR, -1, -1);
  gtw.HandleControl(3, 1);
  gtw.HandleControl(-1, 1);
}

TEST(GearLights, EachLegLightsDownOrMovingFromItsRatio) {
  const float nan = std::nanf("");
  const struct {
    float ratios[3];
    uint8_t mask;
  } cases[] = {
      {{1.0f, 0.5f, 0.0f}, 0x84}, {{1.0f, 1.0f, 1.0f}, 0xA8}, {{0.0f, 0.0f, 0.0f}, 0x00},
      {{0.5f, 0.5f, 0.5f}, 0x54}, {{0.0f, 1.0f, 0.01f}, 0x18}, {{0.999f, 0.0f, 1.0f}, 0x60},
      {{-0.1f, 1.5f, nan}, 0x04},  // above 1.0 counts as moving, NaN as nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GearLightMask(c.ratios), c.mask)
        << c.ratios[0] << " " << c.ratios[1] << " " << c.ratios[2];
  }
}

TEST(GearLights, ArrayOffsetByVersion) {
  const struct {
    int version;
    int offset;
  } cases[] = {{0, 52},   {650, 52},  {699, 52},   {700, 67},
               {750, 67}, {799, 67},  {800, 0},    {11550, 0}, {12100, 0}};
  for (const auto& c : cases) EXPECT_EQ(GearDeployOffset(c.version), c.offset) << c.version;
}

TEST_F(GTW, LightsReadTheDeployRatiosFromTheVersionsOffset) {
  // X-Plane 11 and 12 publish ten ratios; an older version's offset lies beyond them, so
  // nothing is read there and no light comes on.
  const struct {
    const char* profile;
    int version;
    uint8_t mask;
  } cases[] = {
      {"xp12", 0, 0x84}, {"xp11", 0, 0x84}, {"xp11", 800, 0x84},
      {"xp11", 750, 0x00}, {"xp11", 650, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.version));
    UseProfile(c.profile);
    if (c.version != 0) xpsim::SetVersions(c.version);
    ASSERT_EQ(xpsim::DatarefSize(kGearDeploy), 10);
    Fill(kGearDeploy, 1.0);
    Set(kGearDeploy, 0.5, 1);
    Set(kGearDeploy, 0.0, 2);
    OVGTWController gtw(0);
    gtw.Update();
    EXPECT_EQ(gtw.ledBits(), c.mask);
  }
}

TEST_F(GTW, LightsGoDarkWithoutPowerAndTheControlsStillAct) {
  OVGTWController gtw(0);
  gtw.AssignFunction('L', LANDING_GEAR, -1, -1);
  gtw.AssignFunction('W', ELEV_TRIM, -1, -1);
  gtw.Update();
  EXPECT_EQ(gtw.ledBits(), 0xA8);
  Set(kBattery, 0);
  gtw.Update();
  EXPECT_EQ(gtw.ledBits(), 0x00);
  gtw.HandleControl(0, +1);
  gtw.HandleControl(2, 3);
  EXPECT_EQ(Get(kGearHandle), 0);
  EXPECT_NEAR(Get(kElevatorTrim), 0.003, 1e-6);
  Set(kBattery, 1);
  gtw.Update();
  EXPECT_EQ(gtw.ledBits(), 0xA8);  // the simulator's gear has not moved
}

}  // namespace
}  // namespace xpov
