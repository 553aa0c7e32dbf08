// The published autopilot datarefs as any other plugin sees them: found by path through
// the SDK and read or written with XPLMGetData*/XPLMSetData*.
#include "bindings/autopilot_datarefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sdk/xplm.h"
#include "sim_fixture.h"

namespace xpov {
namespace {

class AutopilotDatarefsTest : public testing::SimTest {
 protected:
  // Adds the common path prefix. A missing dataref is recorded as a failure and null is still
  // returned, because gtest's ASSERT macros cannot be used in a function that returns a value.
  static XPLMDataRef Find(const std::string& name) {
    XPLMDataRef ref = XPLMFindDataRef(("xpov/autopilot/" + name).c_str());
    EXPECT_NE(ref, nullptr) << name;
    return ref;
  }
  static float ReadF(const std::string& name) { return XPLMGetDataf(Find(name)); }
  static int ReadI(const std::string& name) { return XPLMGetDatai(Find(name)); }
};

TEST_F(AutopilotDatarefsTest, AllThirteenArePublishedWritableWithTheirTypes) {
  const struct {
    const char* name;
    int type;
  } published[] = {
      {"nav1_obs", xplmType_Float},    {"nav2_obs", xplmType_Float},
      {"heading_crs", xplmType_Float}, {"autothrottle", xplmType_Int},
      {"heading_hold", xplmType_Int},  {"wing_leveler", xplmType_Int},
      {"asi_hold", xplmType_Int},      {"vvi_climb", xplmType_Int},
      {"alt_hold", xplmType_Int},      {"level_change", xplmType_Int},
      {"hnav", xplmType_Int},          {"vnav", xplmType_Int},
      {"asi_is_mach", xplmType_Int},
  };
  // Ties the table to the published count when compiling: a dataref added without a row here stops
  // the build. The rows are 3 floats and 10 ints.
  static_assert(sizeof published / sizeof published[0] == kPublishedAutopilotDatarefs);
  for (const auto& p : published) {
    XPLMDataRef ref = Find(p.name);
    // Compared for equality and not as a mask, so a dataref that offers a further type fails too.
    EXPECT_EQ(XPLMGetDataRefTypes(ref), p.type) << p.name;
    EXPECT_TRUE(XPLMCanWriteDataRef(ref)) << p.name;
  }
}

struct CourseCase {
  const char* profile;
  const char* name;
  const char* source;  // the simulator dataref that answers
  double sourceValue;
  double variation;
  float read;
};

// The computed heading wraps at both ends: 350 + 15 = 365 reads 5, 2 - 3 = -1 reads 359, and 0
// reads 360. The magnetic rows carry a variation of 15 to show that it is not added to them, and
// the 0 in the xp11 row stays 0 because wrapping belongs to the computed heading alone.
TEST_F(AutopilotDatarefsTest, CoursesPreferMagneticAndFallBackToTrue) {
  const CourseCase cases[] = {
      // X-Plane 11 and 12 publish the magnetic values: used unchanged.
      {"xp12", "heading_crs", "sim/cockpit/autopilot/heading_mag", 45, 15, 45},
      {"xp12", "nav1_obs", "sim/cockpit/radios/nav1_obs_degm", 272, 15, 272},
      {"xp11", "nav2_obs", "sim/cockpit/radios/nav2_obs_degm", 0, 15, 0},
      // Without them the heading is true plus variation, wrapped into (0, 360].
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 350, 15, 5},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 0, 0, 360},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 2, -3, 359},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 360, 0, 360},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 100, -3, 97},
      // The course of the nav radios is taken as it is.
      {"legacy", "nav1_obs", "sim/cockpit/radios/nav1_obs_degt", 93, -3, 93},
      {"legacy", "nav2_obs", "sim/cockpit/radios/nav2_obs_degt", 273, 15, 273},
  };
  for (const CourseCase& c : cases) {
    UseProfile(c.profile);
    Set(c.source, c.sourceValue);
    Set("sim/flightmodel/position/magnetic_variation", c.variation);
    EXPECT_FLOAT_EQ(ReadF(c.name), c.read) << c.profile << " " << c.name;
  }
}

// A write undoes what a read does: the true heading is the written value minus the variation,
// wrapped the same way. With variation 15, writing 5 gives -10, stored as 350; with -3, writing
// 359 gives 362, stored as 2. An exact 360 stays 360 and does not become 0.
TEST_F(AutopilotDatarefsTest, CourseWritesGoToTheSourceThatIsRead) {
  const struct {
    const char* profile;
    const char* name;
    const char* source;
    double variation;
    float written;
    float stored;
  } cases[] = {
      {"xp12", "heading_crs", "sim/cockpit/autopilot/heading_mag", 15, 5, 5},
      {"xp12", "nav1_obs", "sim/cockpit/radios/nav1_obs_degm", 15, 180, 180},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 15, 5, 350},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", -3, 359, 2},
      {"legacy", "heading_crs", "sim/cockpit/autopilot/heading", 0, 360, 360},
      {"legacy", "nav2_obs", "sim/cockpit/radios/nav2_obs_degt", 15, 200, 200},
  };
  for (const auto& c : cases) {
    UseProfile(c.profile);
    Set("sim/flightmodel/position/magnetic_variation", c.variation);
    XPLMSetDataf(Find(c.name), c.written);
    EXPECT_FLOAT_EQ(static_cast<float>(Get(c.source)), c.stored) << c.profile << " " << c.name;
    // Reading back closes the circle: the stored 350 plus 15 is 365, which reads as the 5 that was
    // written.
    EXPECT_FLOAT_EQ(ReadF(c.name), c.written) << c.profile << " " << c.name;
  }
}

const char* const kModes[] = {"autothrottle", "heading_hold", "wing_leveler",
                              "asi_hold",     "vvi_climb",    "alt_hold",
                              "level_change", "hnav",         "vnav"};

// Each mode is tested on its own bits, whatever else is set. hnav and vnav have two bits each, and
// either one is enough. State 2 | 32 | 512 (546) shows three modes on together.
TEST_F(AutopilotDatarefsTest, ModesFromTheAutopilotStateBits) {
  const struct {
    int state;
    const char* on[3];  // the modes that read 1; all others read 0
  } cases[] = {
      {0, {}},
      {1, {"autothrottle"}},
      {2, {"heading_hold"}},
      {4, {"wing_leveler"}},
      {8, {"asi_hold"}},
      {16, {"vvi_climb"}},
      {32, {"alt_hold"}},
      {64, {"level_change"}},
      {256, {"hnav"}},  // armed
      {512, {"hnav"}},  // engaged
      {1024, {"vnav"}},
      {2048, {"vnav"}},
      {2 | 32 | 512, {"heading_hold", "alt_hold", "hnav"}},
      {128 | 4096, {}},  // bits no mode looks at
  };
  for (const char* profile : {"xp12", "xp11"}) {
    UseProfile(profile);
    for (const auto& c : cases) {
      Set("sim/cockpit/autopilot/autopilot_state", c.state);
      for (const char* mode : kModes) {
        int expected = 0;
        // Unused places in the list are null, hence the test before the comparison. The nine modes
        // are all read for each state, so a mode that wrongly reads 1 fails as well as one that
        // wrongly reads 0.
        for (const char* on : c.on) expected |= (on != nullptr && std::string(on) == mode);
        EXPECT_EQ(ReadI(mode), expected) << profile << " state " << c.state << " " << mode;
      }
    }
  }
}

// Here three datarefs replace the state bits, and each decides its own group of modes. Altitude
// mode 5 belongs to none of them, which lets the last rows test the heading mode alone. Zero means
// no mode for airspeed and heading, but level change for altitude.
TEST_F(AutopilotDatarefsTest, ModesFromTheModeDatarefsWithoutAutopilotState) {
  UseProfile("legacy");
  // If this profile had the state dataref, the cases below would no longer show that the modes
  // come from the three mode datarefs.
  ASSERT_FALSE(xpsim::HasDataref("sim/cockpit/autopilot/autopilot_state"));
  const struct {
    int airspeed, heading, altitude;
    const char* on[3];
  } cases[] = {
      {0, 0, 0, {"level_change"}},  // altitude mode 0 is level change
      {11, 0, 17, {"autothrottle", "alt_hold"}},
      {12, 13, 18, {"asi_hold", "heading_hold", "vvi_climb"}},
      {0, 15, 19, {"wing_leveler", "vnav"}},
      {0, 16, 5, {"hnav"}},
      {0, 14, 5, {}},  // GPS heading mode: none of ours
  };
  for (const auto& c : cases) {
    Set("sim/cockpit/autopilot/airspeed_mode", c.airspeed);
    Set("sim/cockpit/autopilot/heading_mode", c.heading);
    Set("sim/cockpit/autopilot/altitude_mode", c.altitude);
    for (const char* mode : kModes) {
      int expected = 0;
      for (const char* on : c.on) expected |= (on != nullptr && std::string(on) == mode);
      EXPECT_EQ(ReadI(mode), expected) << c.airspeed << "/" << c.heading << "/" << c.altitude
                                       << " " << mode;
    }
  }
}

// The written number has no meaning: 0, 1 and 7 each send the key once, so writing 0 to a mode
// that is off turns it on. level_change takes the write and sends nothing.
TEST_F(AutopilotDatarefsTest, EveryWriteTogglesWithTheModesKey) {
  const struct {
    const char* name;
    int key;  // -1: no key
  } cases[] = {
      {"autothrottle", 10}, {"asi_hold", 11},  {"heading_hold", 12},
      {"wing_leveler", 14}, {"hnav", 15},      {"alt_hold", 16},
      {"vvi_climb", 17},    {"vnav", 18},      {"level_change", -1},
  };
  for (const auto& c : cases) {
    for (int value : {0, 1, 7}) {
      // Cleared for each value, since the check below counts the strokes of one write alone.
      xpsim::ClearRecords();
      XPLMSetDatai(Find(c.name), value);
      const auto& keys = xpsim::KeyStrokes();
      if (c.key < 0) {
        EXPECT_TRUE(keys.empty()) << c.name;
      } else {
        // ASSERT and not EXPECT, because the next line reads the first element.
        ASSERT_EQ(keys.size(), 1u) << c.name << " = " << value;
        EXPECT_EQ(keys[0].key, c.key) << c.name;
      }
    }
  }
}

// Works on the simulator's own airspeed target and its Mach flag. A toggle of asi_is_mach has to
// change both together, or the target would be read in the wrong unit.
class MachSelectorTest : public AutopilotDatarefsTest {
 protected:
  void Weather(double sigma, double speedOfSound) {
    Set("sim/weather/sigma", sigma);
    Set("sim/weather/speed_sound_ms", speedOfSound);
  }
  void Toggle(int value = 1) { XPLMSetDatai(Find("asi_is_mach"), value); }
  static float Target() { return static_cast<float>(Get("sim/cockpit/autopilot/airspeed")); }
};

TEST_F(MachSelectorTest, ToggleConvertsTheTarget) {
  Set("sim/cockpit/autopilot/airspeed_is_mach", 0);
  Set("sim/cockpit/autopilot/airspeed", 250);
  Weather(1.0, 340.3);
  EXPECT_EQ(ReadI("asi_is_mach"), 0);

  Toggle();
  EXPECT_EQ(ReadI("asi_is_mach"), 1);
  EXPECT_EQ(Get("sim/cockpit/autopilot/airspeed_is_mach"), 1);
  // At a density ratio of 1 the divisor is the speed of sound in knots: 340.3 m/s times 1.9438444
  // is about 661.5, and 250 / 661.5 is about 0.378.
  EXPECT_NEAR(Target(), 250.0 / (340.3 * 1.9438444), 1e-5);  // about 0.378

  Toggle(0);  // the value written does not matter
  EXPECT_EQ(ReadI("asi_is_mach"), 0);
  EXPECT_NEAR(Target(), 250.0, 1e-3);
}

// The conversion uses the square root of sigma, held between 0.01 and 1: 0.25 gives 0.5, 4.0 would
// give 2 and is cut to 1, and 0.00001 would give 0.003 and is raised to 0.01. Negative and NaN
// values end at the lower bound as well. Comparisons with NaN are false, so reordering such a
// clamp can change that one case.
TEST_F(MachSelectorTest, DensityRatioIsBounded) {
  const struct {
    double sigma;
    double root;  // what the conversion uses
  } cases[] = {
      {0.0, 0.01}, {0.00001, 0.01}, {-1.0, 0.01}, {0.25, 0.5}, {1.0, 1.0}, {4.0, 1.0},
      {std::nan(""), 0.01},
  };
  for (const auto& c : cases) {
    // Flag and target are set again for each case, because the toggle before has changed both.
    Set("sim/cockpit/autopilot/airspeed_is_mach", 0);
    Set("sim/cockpit/autopilot/airspeed", 250);
    Weather(c.sigma, 340.3);
    Toggle();
    EXPECT_NEAR(Target(), 250.0 / (c.root * 340.3 * 1.9438444), 1e-3) << c.sigma;
  }
}

// Without a speed of sound there is no conversion: the flag still toggles, the target
// keeps its value instead of becoming infinite.
TEST_F(MachSelectorTest, NoSpeedOfSoundLeavesTheTarget) {
  for (double sound : {0.0, -5.0, std::nan("")}) {
    // Both directions are tried: from knots the speed of sound would be a divisor, from Mach a
    // factor, and neither may touch the target.
    for (int startFlag : {0, 1}) {
      Set("sim/cockpit/autopilot/airspeed_is_mach", startFlag);
      Set("sim/cockpit/autopilot/airspeed", startFlag ? 0.78 : 250);
      Weather(1.0, sound);
      Toggle();
      EXPECT_EQ(ReadI("asi_is_mach"), 1 - startFlag) << sound;
      EXPECT_FLOAT_EQ(Target(), startFlag ? 0.78f : 250.0f) << sound;
    }
  }
}

// Stopping the plugin takes the datarefs away, so no other plugin calls into an unloaded
// library; doing it twice is harmless and they can be published again.
TEST_F(AutopilotDatarefsTest, UnregisterRemovesEveryAccessor) {
  Set("sim/cockpit/autopilot/heading_mag", 123);
  // The handles are fetched while the datarefs are still published, as another plugin would keep
  // them across this plugin's stop.
  XPLMDataRef heading = Find("heading_crs");
  XPLMDataRef mach = Find("asi_is_mach");
  ASSERT_FLOAT_EQ(XPLMGetDataf(heading), 123);

  unregisterAutopilotDatarefs();
  unregisterAutopilotDatarefs();
  // Set to 1 so that the 0 read through the old handle cannot be the flag's real value.
  Set("sim/cockpit/autopilot/airspeed_is_mach", 1);
  EXPECT_EQ(XPLMGetDataf(heading), 0.0f);  // orphaned: reads 0, writes go nowhere
  EXPECT_EQ(XPLMGetDatai(mach), 0);
  XPLMSetDatai(mach, 1);
  // A live accessor would have toggled the flag to 0 on that write, so the 1 shows that nothing
  // was called.
  EXPECT_EQ(Get("sim/cockpit/autopilot/airspeed_is_mach"), 1);
  xpsim::ClearRecords();
  // Looked up directly, because Find would record a failure if the path no longer resolves.
  XPLMSetDatai(XPLMFindDataRef("xpov/autopilot/heading_hold"), 1);
  EXPECT_TRUE(xpsim::KeyStrokes().empty());

  registerAutopilotDatarefs();
  registerAutopilotDatarefs();  // once registered, again is a no-op
  EXPECT_FLOAT_EQ(ReadF("heading_crs"), 123);
}

}  // namespace
}  // namespace xpov
