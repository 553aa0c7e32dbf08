/*
 * Feeds raw lever reports to AxisBinding and checks which simulator variables it writes, and with
 * what value. A case first sets the aircraft's datarefs, because binding reads the governor range,
 * the beta and reverse flags and the throttle maxima from them; then it binds a function, sets
 * zones and calibration, and calls apply once per report. The raw value becomes a position t from
 * 0 to 1 within the calibrated travel less 3 at each end, inverted levers use 1 - t, and throttles
 * then pass through the zones. Besides the values, the tests count writes and calls with a null
 * handle, so a lever that should be inert is shown to be so.
 */
#include "bindings/axis_binding.h"

#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace xpov {
namespace {

using testing::SimTest;

constexpr const char* kFlaps = "sim/flightmodel/controls/flaprqst";
constexpr const char* kSpeedBrake = "sim/flightmodel/controls/sbrkrqst";
constexpr const char* kThrottle = "sim/flightmodel/engine/ENGN_thro";
constexpr const char* kMixture = "sim/flightmodel/engine/ENGN_mixt";
constexpr const char* kProp = "sim/flightmodel/engine/ENGN_prop";
// The modes the cases use: 0 feathered, 1 normal, 2 beta, 3 reverse.
constexpr const char* kPropMode = "sim/flightmodel/engine/ENGN_propmode";
constexpr const char* kHasBeta = "sim/aircraft/overflow/acf_has_beta";
constexpr const char* kHasReverse = "sim/aircraft/prop/acf_revthrust_eq";
constexpr const char* kMaxForward = "sim/aircraft/engine/acf_throtmax_FWD";
constexpr const char* kMaxReverse = "sim/aircraft/engine/acf_throtmax_REV";
// The two ends of a propeller lever's output. With 100 and 250 the middle of the travel gives 175.
constexpr const char* kGovernorMin = "sim/aircraft/controls/acf_RSC_mingreen_prp";
constexpr const char* kGovernorMax = "sim/aircraft/controls/acf_RSC_redline_prp";

// The variables a lever may write. A case that expects nothing checks the write count of all six.
const char* const kLeverPaths[] = {kFlaps, kSpeedBrake, kThrottle, kMixture, kProp, kPropMode};

// One element of a dataref, used both to set up an aircraft and to state a result. The index is 0
// for a variable that is no array.
struct Value {
  const char* path;
  int index;
  double value;
};
using Values = std::vector<Value>;
using Reports = std::vector<std::pair<int, bool>>;  // raw, switch bit

// reverse and beta are lever positions: below reverse is the reverse zone, from there to beta the
// beta zone, and the rest is forward. power is no position but the share of full reverse given
// when the switch is set at idle.
struct Zones {
  float reverse, beta, power;
};
// Both points lie below any lever position, so the whole travel is forward.
constexpr Zones kNoZones{-1.0f, -1.0f, 1.0f};
// A turboprop's: reverse below 0.1, beta from 0.1 to 0.3, half reverse on the switch.
constexpr Zones kTurboprop{0.1f, 0.3f, 0.5f};

// The aircraft every case starts from: a turboprop with beta, reverse, forward 1.0,
// reverse 0.8, governor 100 to 250, every propeller in normal mode.
const Values kAircraft = {{kHasBeta, 0, 1},      {kHasReverse, 0, 1},    {kMaxForward, 0, 1.0},
                          {kMaxReverse, 0, 0.8}, {kGovernorMin, 0, 100}, {kGovernorMax, 0, 250}};

// Calibration 10..250: lo 13, hi 247, so raw 130 is t = 0.5. Calibration 27..233: lo 30,
// hi 230, so an inverted lever's value is 1 - (raw - 30) / 200.
struct Calibration {
  int rawMin, rawMax;  // -1: as constructed
};
// Leaves the lever at its starting travel of 112 to 128. A first report of 200 moves the upper end
// to 200, so hi is 197 and the report lies beyond it: t is clamped to 1.
constexpr Calibration kFresh{-1, -1};
constexpr Calibration kWide{10, 250};
// Gives throttle positions that fall inside each zone: raw 100 is 0.65, raw 190 is 0.2 and raw 220
// is 0.05.
constexpr Calibration kFifths{27, 233};

using AxisBindingTest = SimTest;

// Each case builds a fresh lever on a known aircraft, plays its reports in order and looks only at
// what the simulator holds and counts at the end.
TEST_F(AxisBindingTest, LeversWriteTheirVariables) {
  struct Case {
    const char* what;
    int function;
    Values aircraft;  // over kAircraft
    Zones zones;
    Calibration calibration;
    // Played in this order. Only the state after the last one is checked.
    Reports reports;
    // When empty, no lever variable at all may have been written.
    Values expected;
    std::vector<const char*> unwritten;  // lever variables that must see no write
    // NADA is a valid second function here, so a negative number marks that there is none.
    int thenBind = -1;                   // bound after the first binding, before the reports
  };
  // With points 0.1 and 0.3, lever 0.65 gives (0.65 - 0.3) / 0.7 = 0.5 forward, and 0.45 when the
  // forward maximum is 0.9. Lever 0.05 lies halfway into reverse: 0.5 * 0.8 = 0.4. Without a beta
  // zone forward starts at the reverse point, so lever 0.2 gives 0.1 / 0.9. The switch at idle
  // gives reverser power times the reverse maximum, 0.5 * 0.8 = 0.4. A zone the aircraft lacks
  // falls back to forward thrust.
  const Case cases[] = {
      {"first report 200 on a fresh binding: t clamped to 1", FLAPS, {}, kNoZones, kFresh,
       {{200, false}}, {{kFlaps, 0, 1.0}}, {kSpeedBrake}},
      {"hi equals lo: t = 0", FLAPS, {{kFlaps, 0, 0.7}}, kNoZones, {112, 118}, {{116, false}},
       {{kFlaps, 0, 0.0}}, {}},
      {"flaps at 130 of 10..250 is half", FLAPS, {}, kNoZones, kWide, {{130, false}},
       {{kFlaps, 0, 0.5}}, {kThrottle}},
      {"speed brake, not inverted", SPEED_BRAKE, {}, kNoZones, kWide, {{247, false}},
       {{kSpeedBrake, 0, 1.0}}, {kFlaps}},
      {"inverted mixture of engine 2: raw 13 is full rich", ENG_2_MIXTURE, {{kMixture, 1, 0.3}},
       kNoZones, kWide, {{13, false}}, {{kMixture, 1, 1.0}, {kMixture, 0, 1.0}}, {}},
      {"inverted mixture of engine 2: raw 247 is cut-off", ENG_2_MIXTURE, {}, kNoZones, kWide,
       {{247, false}}, {{kMixture, 1, 0.0}, {kMixture, 0, 1.0}}, {}},
      {"propeller on a governor of 100..250: half way", ENG_1_PROP_PITCH, {}, kNoZones, kWide,
       {{130, false}}, {{kProp, 0, 175}}, {}},
      {"propeller: forward stop is the redline", ENG_1_PROP_PITCH, {}, kNoZones, kWide,
       {{13, false}}, {{kProp, 0, 250}}, {}},
      {"propeller: back stop is the minimum", ENG_1_PROP_PITCH, {}, kNoZones, kWide,
       {{247, false}}, {{kProp, 0, 100}}, {}},
      {"no zones: thrust is the lever, mode normal", ENG_1_THROTTLE, {{kPropMode, 0, 2}},
       kNoZones, kWide, {{130, false}}, {{kThrottle, 0, 0.5}, {kPropMode, 0, 1}}, {}},
      {"no zones, idle with the switch: reverse at reverser power", ENG_1_THROTTLE, {},
       {-1.0f, -1.0f, 0.5f}, kWide, {{247, true}}, {{kThrottle, 0, 0.4}, {kPropMode, 0, 3}}, {}},
      {"no reversers: the switch at idle changes nothing", ENG_1_THROTTLE,
       {{kHasReverse, 0, 0}, {kThrottle, 0, 0.3}}, {-1.0f, -1.0f, 0.5f}, kWide, {{247, true}},
       {{kThrottle, 0, 0.0}, {kPropMode, 0, 1}}, {}},
      {"zones, lever 0.65: forward, thrust 0.5", ENG_1_THROTTLE, {}, kTurboprop, kFifths,
       {{100, false}}, {{kThrottle, 0, 0.5}, {kPropMode, 0, 1}}, {}},
      {"zones, lever 0.2: beta, no thrust", ENG_1_THROTTLE, {{kThrottle, 0, 0.6}}, kTurboprop,
       kFifths, {{190, false}}, {{kThrottle, 0, 0.0}, {kPropMode, 0, 2}}, {}},
      {"zones, lever 0.05: reverse, half of full reverse", ENG_1_THROTTLE, {}, kTurboprop,
       kFifths, {{220, false}}, {{kThrottle, 0, 0.4}, {kPropMode, 0, 3}}, {}},
      {"zones on an aircraft without beta or reverse: lever 0.65", ENG_1_THROTTLE,
       {{kHasBeta, 0, 0}, {kHasReverse, 0, 0}}, kTurboprop, kFifths, {{100, false}},
       {{kThrottle, 0, 0.65}, {kPropMode, 0, 1}}, {}},
      {"zones on an aircraft without beta or reverse: lever 0.05", ENG_1_THROTTLE,
       {{kHasBeta, 0, 0}, {kHasReverse, 0, 0}}, kTurboprop, kFifths, {{220, false}},
       {{kThrottle, 0, 0.05}, {kPropMode, 0, 1}}, {}},
      {"reverse only (no beta): lever 0.2 is forward from 0.1", ENG_1_THROTTLE,
       {{kHasBeta, 0, 0}}, kTurboprop, kFifths, {{190, false}},
       {{kThrottle, 0, (0.2 - 0.1) / 0.9}, {kPropMode, 0, 1}}, {}},
      {"forward maximum 0.9 scales the forward zone", ENG_1_THROTTLE, {{kMaxForward, 0, 0.9}},
       kTurboprop, kFifths, {{100, false}}, {{kThrottle, 0, 0.45}}, {}},
      {"feathered engine keeps its mode, the ratio is written", ENG_1_THROTTLE,
       {{kPropMode, 0, 0}}, kTurboprop, kFifths, {{220, false}},
       {{kThrottle, 0, 0.4}, {kPropMode, 0, 0}}, {}},
      {"engine 2 writes element 1 only", ENG_2_THROTTLE, {}, kTurboprop, kFifths, {{220, false}},
       {{kThrottle, 1, 0.4}, {kPropMode, 1, 3}, {kThrottle, 0, 0}, {kPropMode, 0, 1}}, {}},
      {"reports 100, 102, 101: only the first is processed", FLAPS, {}, kNoZones, kWide,
       {{100, false}, {102, false}, {101, false}}, {{kFlaps, 0, 87.0 / 234.0}}, {}},
      {"a throttle resting in the band reacts to its switch alone", ENG_1_THROTTLE, {},
       {-1.0f, -1.0f, 0.5f}, kWide, {{247, false}, {248, true}},
       {{kThrottle, 0, 0.4}, {kPropMode, 0, 3}}, {}},
      {"a flap lever ignores its switch within the band", FLAPS, {}, kNoZones, kWide,
       {{130, false}, {131, true}}, {{kFlaps, 0, 0.5}}, {}},
      {"all engines' throttle writes nothing", ENG_ALL_THROTTLE, {}, kTurboprop, kWide,
       {{13, false}, {247, true}}, {}, {kThrottle, kPropMode}},
      {"all engines' mixture writes nothing", ENG_ALL_MIXTURE, {}, kNoZones, kWide,
       {{13, false}}, {}, {kMixture}},
      {"all engines' propeller writes nothing", ENG_ALL_PROP_PITCH, {}, kNoZones, kWide,
       {{13, false}}, {}, {kProp}},
      {"a switch function on a lever writes nothing", LANDING_LTS, {}, kNoZones, kWide,
       {{13, false}}, {}, {}},
      {"engine 1 throttle changed to no function writes nothing", ENG_1_THROTTLE, {},
       kTurboprop, kWide, {{13, false}, {247, true}}, {}, {kThrottle, kPropMode}, NADA},
      {"flaps changed to engine 1 mixture writes the mixture", FLAPS, {}, kNoZones, kWide,
       {{247, false}}, {{kMixture, 0, 0.0}}, {kFlaps}, ENG_1_MIXTURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseProfile("xp12");
    for (const Value& v : kAircraft) Set(v.path, v.value, v.index);
    // Comes after kAircraft so that the case's own values win.
    for (const Value& v : c.aircraft) Set(v.path, v.value, v.index);

    AxisBinding lever;
    lever.bind(c.function);
    // The second binding has to replace the first completely: the old variable must see no write
    // from the reports below.
    if (c.thenBind >= 0) lever.bind(c.thenBind);
    lever.setThrottleZones(c.zones.reverse, c.zones.beta, c.zones.power);
    // The guard keeps -1 from being cast to uint8_t, where it would become 255.
    if (c.calibration.rawMin >= 0)
      lever.calibrate(static_cast<uint8_t>(c.calibration.rawMin),
                      static_cast<uint8_t>(c.calibration.rawMax));
    // Counted before the first report. Zero here shows that setting up, binding and calibrating
    // write nothing, so the counts checked below come from the reports alone.
    const long before = Writes(kFlaps) + Writes(kSpeedBrake) + Writes(kThrottle) +
                        Writes(kMixture) + Writes(kProp) + Writes(kPropMode);
    EXPECT_EQ(before, 0);
    // A report close to the last processed one is dropped: after 100, both 102 and 101 are ignored
    // and the flaps stay at (100 - 13) / 234. A changed switch gets a throttle through the band,
    // as with 247 then 248, but not a flap lever.
    for (const auto& [raw, bit] : c.reports) lever.apply(static_cast<uint8_t>(raw), bit);

    for (const Value& v : c.expected)
      EXPECT_NEAR(Get(v.path, v.index), v.value, 1e-5) << v.path << "[" << v.index << "]";
    for (const char* path : c.unwritten) EXPECT_EQ(Writes(path), 0) << path;
    if (c.expected.empty()) {
      for (const char* path : kLeverPaths) EXPECT_EQ(Writes(path), 0) << path;
    }
    EXPECT_EQ(xpsim::NullHandleCalls(), 0);
  }
}

// A lever that was never bound, then the same lever after use and reset. The starting travel is
// narrow on purpose of the first reports, which widen it to what the hardware sends.
TEST_F(AxisBindingTest, ResetValues) {
  AxisBinding lever;
  EXPECT_EQ(lever.functionId(), 0);
  EXPECT_EQ(lever.arrayIndex(), -1);
  EXPECT_EQ(lever.dataref(), nullptr);
  EXPECT_EQ(lever.rawMax(), 128);
  EXPECT_EQ(lever.rawMin(), 112);
  EXPECT_EQ(lever.lastRaw(), 55);
  EXPECT_FALSE(lever.lastSwitch());
  EXPECT_EQ(lever.outMin(), 0.0f);
  EXPECT_EQ(lever.outMax(), 1.0f);
  EXPECT_FALSE(lever.inverted());
  EXPECT_EQ(lever.reversePoint(), 0.0f);
  EXPECT_EQ(lever.betaPoint(), 0.0f);
  EXPECT_EQ(lever.reverserPower(), 1.0f);
  EXPECT_FALSE(lever.hasBeta());
  EXPECT_FALSE(lever.hasReverse());
  EXPECT_FALSE(lever.isEngineThrottle());

  // The first report stretches the travel at one end only.
  lever.apply(200, false);
  // Only the upper end moves, as 200 lies above 128 but not below 112.
  EXPECT_EQ(lever.rawMax(), 200);
  EXPECT_EQ(lever.rawMin(), 112);
  EXPECT_EQ(lever.lastRaw(), 200);

  // reset keeps the aircraft's throttle maxima, and nothing else.
  Set(kMaxForward, 0.9);
  // Set before bind, which is where the lever takes them over.
  Set(kMaxReverse, 0.6);
  lever.bind(ENG_3_THROTTLE);
  lever.setThrottleZones(0.1f, 0.3f, 0.5f);
  // Moves the upper end to 200, so that finding 128 after the reset proves that the travel was put
  // back.
  lever.apply(200, true);
  lever.reset();
  EXPECT_FLOAT_EQ(lever.throttleMaxForward(), 0.9f);
  EXPECT_FLOAT_EQ(lever.throttleMaxReverse(), 0.6f);
  EXPECT_EQ(lever.functionId(), 0);
  EXPECT_EQ(lever.rawMax(), 128);
  EXPECT_EQ(lever.reversePoint(), 0.0f);
}

// Checks what bind derives from the function alone, before any report. Engine functions give the
// element of the array, so engine 1 is 0 and engine 8 is 7. The functions for all engines have no
// variable on a lever, and neither have NADA and AP_MASTER.
TEST_F(AxisBindingTest, BindSetsTheLeverRow) {
  struct Case {
    int function;
    // -1 when the function addresses no array element, which holds for single variables and for
    // unbound levers alike.
    int arrayIndex;
    bool inverted;
    bool throttle;
    // Whether a variable was found. A lever without one stays inert.
    bool bound;
  };
  const Case cases[] = {
      {SPEED_BRAKE, -1, false, false, true},    {FLAPS, -1, false, false, true},
      {ENG_1_THROTTLE, 0, true, true, true},    {ENG_8_THROTTLE, 7, true, true, true},
      {ENG_ALL_THROTTLE, -1, false, false, false}, {ENG_1_MIXTURE, 0, true, false, true},
      {ENG_8_MIXTURE, 7, true, false, true},    {ENG_ALL_MIXTURE, -1, false, false, false},
      {ENG_1_PROP_PITCH, 0, true, false, true}, {ENG_8_PROP_PITCH, 7, true, false, true},
      {ENG_ALL_PROP_PITCH, -1, false, false, false}, {NADA, -1, false, false, false},
      {AP_MASTER, -1, false, false, false},
  };
  for (const char* profile : {"xp12", "xp11"}) {
    UseProfile(profile);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(profile) + " " + functionName(c.function));
      AxisBinding lever;
      lever.bind(ENG_4_THROTTLE);  // an earlier binding leaves nothing behind
      lever.bind(c.function);
      // The id is kept even where no variable belongs to it, so functionId alone does not tell
      // that a lever is bound; dataref does.
      EXPECT_EQ(lever.functionId(), c.function);
      EXPECT_EQ(lever.arrayIndex(), c.arrayIndex);
      EXPECT_EQ(lever.inverted(), c.inverted);
      EXPECT_EQ(lever.isEngineThrottle(), c.throttle);
      EXPECT_EQ(lever.dataref() != nullptr, c.bound);
    }
  }
}

// Binding again (a new aircraft, a reloaded unit) re-reads the aircraft but keeps what
// the lever has learnt: its travel and its zones.
TEST_F(AxisBindingTest, RebindReadsTheAircraftAndKeepsCalibrationAndZones) {
  Set(kGovernorMin, 100);
  Set(kGovernorMax, 250);
  AxisBinding lever;
  lever.bind(ENG_1_PROP_PITCH);
  // The zones mean nothing to a propeller. They are set here only to see that they outlive rebind.
  lever.setThrottleZones(0.1f, 0.3f, 0.5f);
  // The two reports widen the travel to 10..250, one end each. Raw 130 is then the middle, and the
  // governor range of 100 to 250 gives 175.
  lever.apply(10, false);
  lever.apply(250, false);
  EXPECT_EQ(lever.rawMin(), 10);
  EXPECT_EQ(lever.rawMax(), 250);
  lever.apply(130, false);
  EXPECT_NEAR(Get(kProp), 175, 1e-4);
  lever.apply(200, false);  // neither extreme moves inward
  EXPECT_EQ(lever.rawMin(), 10);
  EXPECT_EQ(lever.rawMax(), 250);

  // Nothing of this reaches the lever before rebind, which looks up the aircraft's values again.
  Set(kGovernorMin, 50);
  Set(kGovernorMax, 150);
  Set(kHasBeta, 1);
  Set(kMaxReverse, 0.7);
  lever.rebind();
  EXPECT_EQ(lever.functionId(), ENG_1_PROP_PITCH);
  EXPECT_EQ(lever.outMin(), 50.0f);
  EXPECT_EQ(lever.outMax(), 150.0f);
  EXPECT_TRUE(lever.hasBeta());
  EXPECT_FLOAT_EQ(lever.throttleMaxReverse(), 0.7f);
  EXPECT_EQ(lever.rawMin(), 10);
  EXPECT_EQ(lever.rawMax(), 250);
  EXPECT_EQ(lever.reversePoint(), 0.1f);
  EXPECT_EQ(lever.betaPoint(), 0.3f);
  EXPECT_EQ(lever.reverserPower(), 0.5f);
  lever.apply(130, false);
  // The same raw 130 now gives 150 - 0.5 * 100 = 100: the old travel with the new governor range.
  EXPECT_NEAR(Get(kProp), 100, 1e-4);

  lever.bind(ENG_2_MIXTURE);
  lever.apply(13, false);
  EXPECT_NEAR(Get(kMixture, 1), 1.0, 1e-6);  // the old travel, not 112..128
}

// A simulator without the variable: the lever is inert and makes no SDK call with a
// null handle (the throttle used to write ENGN_thro whether or not it was found).
TEST_F(AxisBindingTest, MissingVariablesAreNeverAddressed) {
  // One variable is hidden per case. A missing target makes the lever inert, while a missing
  // property of the aircraft is replaced by a default and the lever goes on working.
  struct Case {
    const char* what;
    const char* hidden;
    int function;
    int raw;  // with the switch set
    Values expected;
    std::vector<const char*> unwritten;
  };
  // Without the throttle ratio the propeller mode must stay untouched as well, or the lever would
  // change the mode without controlling the thrust. Without the beta flag the forward zone starts
  // at 0.1, so lever 0.2 gives 0.1 / 0.9 = 0.111.
  const Case cases[] = {
      {"no throttle ratio: nothing written at all", kThrottle, ENG_1_THROTTLE, 220, {},
       {kPropMode}},
      {"no flap request", kFlaps, FLAPS, 130, {}, {}},
      {"no forward maximum: 1.0", kMaxForward, ENG_1_THROTTLE, 100,
       {{kThrottle, 0, 0.5}, {kPropMode, 0, 1}}, {}},
      {"no beta flag: no beta zone", kHasBeta, ENG_1_THROTTLE, 190,
       {{kThrottle, 0, (0.2 - 0.1) / 0.9}, {kPropMode, 0, 1}}, {}},
      // Without a mode to select, a reverse ratio would push forward: idle instead.
      {"no propeller mode: reverse zone gives idle", kPropMode, ENG_1_THROTTLE, 220,
       {{kThrottle, 0, 0.0}}, {}},
      {"no governor maximum: 0 to 1", kGovernorMax, ENG_1_PROP_PITCH, 130, {{kProp, 0, 0.5}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseProfile("xp12");
    for (const Value& v : kAircraft) Set(v.path, v.value, v.index);
    Set(kGovernorMin, 0);  // so that a missing maximum alone shows as 0 to 1
    // Differs from all the expected thrusts, so the idle of 0.0 has to come from a write.
    Set(kThrottle, 0.3);
    // Done after the values are set and before bind looks the variables up. The ASSERT catches a
    // path that the profile does not have, with which the case would test nothing.
    ASSERT_TRUE(xpsim::HideDataref(c.hidden));
    AxisBinding lever;
    lever.bind(c.function);
    lever.setThrottleZones(kTurboprop.reverse, kTurboprop.beta, kTurboprop.power);
    lever.calibrate(kFifths.rawMin, kFifths.rawMax);
    lever.apply(static_cast<uint8_t>(c.raw), true);
    for (const Value& v : c.expected)
      EXPECT_NEAR(Get(v.path, v.index), v.value, 1e-5) << v.path;
    for (const char* path : c.unwritten) EXPECT_EQ(Writes(path), 0) << path;
    if (c.expected.empty()) {
      for (const char* path : kLeverPaths) EXPECT_EQ(Writes(path), 0) << path;
    }
    EXPECT_EQ(xpsim::NullHandleCalls(), 0);
  }
}

// The second case has a falling output, as the reverse zone needs: 0.05 is halfway from 0 to 0.1,
// and halfway from 0.8 down to 0 is 0.4. With equal ends the first output is returned instead of
// dividing by zero.
TEST(MapLinear, Cases) {
  EXPECT_FLOAT_EQ(mapLinear(0.5f, 0.0f, 1.0f, 0.0f, 0.8f), 0.4f);
  EXPECT_FLOAT_EQ(mapLinear(0.05f, 0.0f, 0.1f, 0.8f, 0.0f), 0.4f);
  EXPECT_FLOAT_EQ(mapLinear(3.0f, 2.0f, 2.0f, 7.0f, 9.0f), 7.0f);  // x1 == x0
}

}  // namespace
}  // namespace xpov
