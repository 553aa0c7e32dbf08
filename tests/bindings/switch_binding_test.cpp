#include "bindings/switch_binding.h"

#include <climits>
#include <cmath>
#include <limits>

#include "sim_fixture.h"

namespace xpov {
namespace {

using testing::SimTest;
using T = DatarefValueType;

constexpr const char* kBattery = "sim/cockpit/electrical/battery_on";     // int
constexpr const char* kParkBrake = "sim/flightmodel/controls/parkbrake";  // float
constexpr const char* kFuelPump = "sim/cockpit/engine/fuel_pump_on";      // int[8]/int[16]
constexpr const char* kMixture = "sim/flightmodel/engine/ENGN_mixt";      // float[8]/[16]
constexpr const char* kInverter = "sim/cockpit/engine/inverter_on";       // int[2]
constexpr const char* kAutopilotMode = "sim/cockpit/autopilot/autopilot_mode";
constexpr const char* kMissing = "sim/cockpit/autopilot/approach_selector";  // not published

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using ConditionTest = SimTest;

// Compare mode 0 asks for equality and 1 for strictly greater: with on value 1, a simulator value
// of 2 gives 1 in mode 1, while 1 gives 0. A mode of 0.999 still counts as equality, so the mode
// is not rounded to the nearest integer.
TEST_F(ConditionTest, TestsByTypeAndCompareMode) {
  struct Case {
    const char* what;
    const char* path;
    T type;
    // First element of the bound slice; count is the slice length. For a scalar dataref they are 0
    // and 1.
    int offset;
    int count;
    // Element the test sets, which may differ on purpose from offset: a slice over 0..7 with only
    // element 5 set must still test as 0.
    int simIndex;
    double simValue;
    float onValue;
    float compareMode;
    int expected;
  };
  const Case cases[] = {
      {"int equal", kBattery, T::Int, 0, 1, 0, 1, 1, 0, 1},
      {"int not equal", kBattery, T::Int, 0, 1, 0, 2, 1, 0, 0},
      {"int greater", kAutopilotMode, T::Int, 0, 1, 0, 2, 1, 1, 1},
      {"int not greater", kAutopilotMode, T::Int, 0, 1, 0, 1, 1, 1, 0},
      {"float equal", kParkBrake, T::Float, 0, 1, 0, 0.5, 0.5f, 0, 1},
      {"float near is not equal", kParkBrake, T::Float, 0, 1, 0, 0.5001, 0.5f, 0, 0},
      {"compare mode near 1 is equality", kParkBrake, T::Float, 0, 1, 0, 0.7, 0.7f, 0.999f, 1},
      {"int array element at offset", kFuelPump, T::IntArray, 3, 1, 3, 1, 1, 0, 1},
      {"int array other element", kFuelPump, T::IntArray, 3, 1, 2, 1, 1, 0, 0},
      {"slice looks at its first element only", kFuelPump, T::IntArray, 0, 8, 5, 1, 1, 0, 0},
      {"mixture above zero", kMixture, T::FloatArray, 0, 1, 0, 0.01, 0, 1, 1},
      {"mixture exactly zero", kMixture, T::FloatArray, 0, 1, 0, 0.0, 0, 1, 0},
      {"mixture of engine 2", kMixture, T::FloatArray, 1, 1, 1, 0.3, 0, 1, 1},
      {"NaN is never on", kParkBrake, T::Float, 0, 1, 0, std::nan(""), 0, 1, 0},
  };
  for (const Case& c : cases) {
    // The profile comes before DatarefSize(), since array lengths can depend on it (8 or 16 fuel
    // pumps).
    UseProfile("xp12");
    // Everything else at 0 so only the chosen element can light the condition.
    for (int i = 0; i < xpsim::DatarefSize(c.path); ++i) Set(c.path, 0, i);
    Set(c.path, c.simValue, c.simIndex);
    DatarefCondition cond;
    cond.bind(c.onValue, 0, c.compareMode, c.path, c.type, c.offset, c.count);
    EXPECT_EQ(cond.test(), c.expected) << c.what;
    // test() also leaves its result in state, the same field apply() reads to choose what to
    // write.
    EXPECT_EQ(cond.state, c.expected) << c.what;
  }
}

TEST_F(ConditionTest, AppliesByType) {
  struct Case {
    const char* what;
    const char* path;
    T type;
    float value;
    double expected;
  };
  // Converting NaN or an out-of-range float to int with a plain cast is undefined in C++, so the
  // integer rows pin a defined result for each: 0 for NaN, INT_MAX for 1e20 and INT_MIN for minus
  // infinity.
  const Case cases[] = {
      {"int truncates toward zero", kAutopilotMode, T::Int, 2.7f, 2},
      {"negative int truncates toward zero", kAutopilotMode, T::Int, -2.7f, -2},
      {"NaN writes 0", kAutopilotMode, T::Int, kNaN, 0},
      {"too large saturates", kAutopilotMode, T::Int, 1e20f, INT_MAX},
      {"minus infinity saturates", kAutopilotMode, T::Int, -kInf, INT_MIN},
      {"float as is", kParkBrake, T::Float, 0.25f, 0.25},
  };
  for (const Case& c : cases) {
    // 99 is none of the expected results, so an apply() that wrote nothing would be noticed.
    Set(c.path, 99);
    DatarefCondition cond;
    cond.bind(c.value, 0, 0, c.path, c.type, 0, 1);
    // Setting state by hand tests apply() without depending on test().
    cond.state = 1;
    cond.apply();
    EXPECT_EQ(Get(c.path), c.expected) << c.what;
    // The same condition is applied a second time, now off, which has to replace the on value with
    // 0.
    cond.state = 0;
    cond.apply();
    EXPECT_EQ(Get(c.path), 0) << c.what;
  }
}

TEST_F(ConditionTest, SliceWritesEveryElementItAddresses) {
  for (const char* profile : {"xp11", "xp12"}) {
    UseProfile(profile);
    const int size = xpsim::DatarefSize(kFuelPump);
    // Fatal check: the expectations below need at least eight elements for the slice to fill.
    ASSERT_GE(size, 8) << profile;
    // The marker 7 shows which elements were written. With sixteen elements, 8 to 15 must still
    // hold 7 afterwards; the eight addressed ones hold 2, which is 2.9 truncated.
    for (int i = 0; i < size; ++i) Set(kFuelPump, 7, i);
    DatarefCondition cond;
    cond.bind(2.9f, 0, 0, kFuelPump, T::IntArray, 0, 8);
    cond.state = 1;
    cond.apply();
    for (int i = 0; i < size; ++i) EXPECT_EQ(Get(kFuelPump, i), i < 8 ? 2 : 7) << profile << i;

    for (int i = 0; i < xpsim::DatarefSize(kMixture); ++i) Set(kMixture, 0.5, i);
    DatarefCondition mix;
    // Offset 2 with count 1 addresses a single element, so switching off must zero element 2 and
    // leave its neighbours at 0.5.
    mix.bind(1, 0, 0, kMixture, T::FloatArray, 2, 1);
    mix.state = 0;
    mix.apply();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Get(kMixture, i), i == 2 ? 0.0 : 0.5) << profile << i;
  }
}

TEST_F(ConditionTest, SliceIsClippedToTheArray) {
  // inverter_on holds two elements: a slice of eight writes two, one beyond is inert.
  DatarefCondition all;
  all.bind(1, 0, 0, kInverter, T::IntArray, 0, 8);
  EXPECT_EQ(all.count(), 2);
  all.state = 1;
  all.apply();
  EXPECT_EQ(Get(kInverter, 0), 1);
  EXPECT_EQ(Get(kInverter, 1), 1);
  EXPECT_EQ(all.test(), 1);

  DatarefCondition third;
  // Offset 2 is the first index past the end of a two-element array. Nothing remains after
  // clipping, and a null dataref() marks the condition as inert.
  third.bind(0, 0, 0, kInverter, T::IntArray, 2, 1);
  EXPECT_EQ(third.dataref(), nullptr);
  long before = Writes(kInverter);
  third.state = 1;
  third.apply();
  EXPECT_EQ(Writes(kInverter), before);
  EXPECT_EQ(third.test(), 0);  // onValue 0, but nothing there to be 0

  // A negative offset is refused outright; it is not clipped to start at element 0.
  DatarefCondition negative;
  negative.bind(1, 0, 0, kFuelPump, T::IntArray, -1, 1);
  EXPECT_EQ(negative.dataref(), nullptr);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(xpsim::Warnings().empty()) << xpsim::Warnings().front();
}

TEST_F(ConditionTest, UnpublishedPathIsInert) {
  // On value 0 is the telling case: if an absent variable were read as 0, it would compare equal
  // and light the condition.
  for (float onValue : {0.0f, 21.0f}) {
    DatarefCondition cond;
    cond.bind(onValue, 0, 0, kMissing, T::Int, 0, 1);
    EXPECT_EQ(cond.dataref(), nullptr);
    EXPECT_EQ(cond.test(), 0);
    cond.state = 1;
    cond.apply();  // nothing to write, nothing to crash
  }
  DatarefCondition empty;
  empty.bind(0, 0, 0, "", T::Int, 0, 1);
  EXPECT_EQ(empty.test(), 0);
  EXPECT_TRUE(xpsim::Warnings().empty());
}

// ---- SwitchBinding ------------------------------------------------------------------

using SwitchBindingTest = SimTest;

TEST_F(SwitchBindingTest, DatarefSetFollowsActions) {
  // Expected state and dataref value after the action, each step continuing from the one before.
  struct Step {
    SwitchAction action;
    int state;
    double sim;
  };
  // Starting with the battery off; Release without act-on-release changes nothing.
  const Step steps[] = {
      {SwitchAction::Toggle, 1, 1}, {SwitchAction::Release, 1, 1}, {SwitchAction::Toggle, 0, 0},
      {SwitchAction::On, 1, 1},     {SwitchAction::On, 1, 1},      {SwitchAction::Off, 0, 0},
      {SwitchAction::Off, 0, 0},
  };
  // The value has to be set before the bind call, because binding reads the state at once.
  Set(kBattery, 0);
  SwitchBinding b;
  b.bindDataref(BATTERY_MASTER, 0, 1, 0, kBattery, T::Int, 0, 1);
  EXPECT_EQ(b.state(), 0);
  int i = 0;
  for (const Step& s : steps) {
    long before = Writes(kBattery);
    b.act(s.action);
    EXPECT_EQ(b.state(), s.state) << "step " << i;
    EXPECT_EQ(Get(kBattery), s.sim) << "step " << i;
    // On while already on, and Off while already off, still write: the count rises by one for each
    // action except Release.
    EXPECT_EQ(Writes(kBattery) - before, s.action == SwitchAction::Release ? 0 : 1) << i;
    ++i;
  }
}

TEST_F(SwitchBindingTest, RefreshReadsBackAndBuildersRefreshAtOnce) {
  Set(kBattery, 1);
  SwitchBinding b;
  b.bindDataref(BATTERY_MASTER, 0, 1, 0, kBattery, T::Int, 0, 1);
  EXPECT_EQ(b.state(), 1);
  Set(kBattery, 0);
  // state() returns the cached value and does not read the dataref itself.
  EXPECT_EQ(b.state(), 1);  // until the next refresh
  b.refreshState();
  EXPECT_EQ(b.state(), 0);
}

TEST_F(SwitchBindingTest, ReleaseActsWithActOnRelease) {
  // A paired command binding with act-on-release: every press sends the second id, every
  // release the first.
  SwitchBinding b;
  // The first flag selects commands over key strokes, the last one turns on act-on-release. The
  // two ids are indexed by state: 0 is sent for state 0 and 59 for state 1.
  b.bindKeyOrCommandPair(AP_DISENGAGE, true, 0, 59, true);
  for (int press = 0; press < 3; ++press) {
    // Each Toggle lands on state 1 because the Release before it brought the state back to 0.
    b.act(SwitchAction::Toggle);
    EXPECT_EQ(b.state(), 1);
    b.act(SwitchAction::Release);
    EXPECT_EQ(b.state(), 0);
  }
  std::vector<std::pair<int, bool>> expected;
  for (int press = 0; press < 3; ++press) {
    // Every action sends a full press and release of its command, so one push of the button gives
    // four events and three pushes give twelve.
    expected.insert(expected.end(), {{59, true}, {59, false}, {0, true}, {0, false}});
  }
  EXPECT_EQ(Buttons(), expected);
}

TEST_F(SwitchBindingTest, PairOfDatarefsWritesBothAndLightsOnlyWhenBoth) {
  const char* a = "sim/cockpit/switches/yaw_damper_on";
  const char* c = "sim/cockpit/autopilot/backcourse_on";
  Set(a, 1);
  Set(c, 0);
  SwitchBinding b;
  b.bindDatarefPair(AP_APPR_HOLD, 1, 0, a, 1, 0, c);
  EXPECT_EQ(b.state(), 0);
  Set(c, 1);
  b.refreshState();
  EXPECT_EQ(b.state(), 1);
  b.act(SwitchAction::Toggle);
  EXPECT_EQ(Get(a), 0);
  EXPECT_EQ(Get(c), 0);
  b.act(SwitchAction::On);
  EXPECT_EQ(Get(a), 1);
  EXPECT_EQ(Get(c), 1);
  // One of them let go elsewhere since the last refresh: the next press turns both on.
  {
    SourcePass pass;
    b.refreshState();
  }
  Set(a, 0);
  b.act(SwitchAction::Toggle);
  EXPECT_EQ(Get(a), 1);
  EXPECT_EQ(Get(c), 1);
}

TEST_F(SwitchBindingTest, KeyStrokes) {
  SwitchBinding single;
  // With a single id the key does not depend on the state: two Toggles and an Off each send 72,
  // and only the Release is silent.
  single.bindKeyOrCommand(ELEV_TRIM_NOSE_UP, false, 72, false);
  single.act(SwitchAction::Toggle);
  single.act(SwitchAction::Release);  // nothing
  single.act(SwitchAction::Toggle);
  single.act(SwitchAction::Off);
  EXPECT_EQ(Keys(), (std::vector<int>{72, 72, 72}));

  // Clears the three strokes of the first binding, so the next comparison sees the paired binding
  // alone.
  xpsim::ClearRecords();
  SwitchBinding paired;
  paired.bindKeyOrCommandPair(FLAPS_UP_DOWN, false, 30, 31, false);
  paired.act(SwitchAction::On);      // state 1: keys[1]
  paired.act(SwitchAction::Off);     // state 0: keys[0]
  paired.act(SwitchAction::Toggle);  // 1
  paired.act(SwitchAction::Toggle);  // 0
  EXPECT_EQ(Keys(), (std::vector<int>{31, 30, 31, 30}));
  EXPECT_TRUE(xpsim::ButtonEvents().empty());
}

TEST_F(SwitchBindingTest, CommandPressedAndReleasedInOneFrame) {
  SwitchBinding b;
  b.bindKeyOrCommand(FLAPS_EXTEND_1, true, 48, false);
  xpsim::RunFrames(3);
  b.act(SwitchAction::Toggle);
  // Moving on one frame between the presses lets the frame numbers show which down and up belong
  // together.
  xpsim::RunFrames(1);
  b.act(SwitchAction::Toggle);
  const auto& events = xpsim::ButtonEvents();
  // Fatal, because the loop and the checks below index four events.
  ASSERT_EQ(events.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].button, 48);
    EXPECT_EQ(events[i].pressed, i % 2 == 0);
  }
  EXPECT_EQ(events[0].frame, events[1].frame);
  EXPECT_EQ(events[2].frame, events[3].frame);
  EXPECT_EQ(events[2].frame, events[0].frame + 1);
  EXPECT_FALSE(xpsim::IsButtonHeld(48));
}

TEST_F(SwitchBindingTest, HeldCommandIsDownWhileTheButtonIs) {
  SwitchBinding b;
  b.bindHeldCommand(ENG_3_START, 4);
  EXPECT_EQ(b.state(), 0);
  xpsim::RunFrames(2);
  b.act(SwitchAction::Toggle);
  EXPECT_TRUE(xpsim::IsButtonHeld(4));
  xpsim::RunFrames(30);
  // No dataref feeds the state here, so a refresh in the middle of the hold must keep it at 1.
  b.refreshState();  // LED follows the presses
  EXPECT_EQ(b.state(), 1);
  b.act(SwitchAction::Release);
  EXPECT_FALSE(xpsim::IsButtonHeld(4));
  const auto& events = xpsim::ButtonEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].pressed);
  EXPECT_FALSE(events[1].pressed);
  // The release is sent by the Release action and not by a timer: thirty frames ran between the
  // two actions, and the events lie exactly that far apart.
  EXPECT_EQ(events[1].frame - events[0].frame, 30);
}

TEST_F(SwitchBindingTest, HeldCommandPressesOnceAndReleasesOnlyWhatItPressed) {
  // A toggle switch: On twice is one press, Off without a press is no release.
  SwitchBinding b;
  b.bindHeldCommand(ENG_ALL_START, 1);
  // Off comes first on purpose: with nothing pressed yet it must not send a release. The five
  // actions leave just two events, one down and one up.
  b.act(SwitchAction::Off);
  b.act(SwitchAction::On);
  b.act(SwitchAction::On);
  b.act(SwitchAction::Off);
  b.act(SwitchAction::Off);
  EXPECT_EQ(Buttons(), (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
}

TEST_F(SwitchBindingTest, HeldCommandIsLetGoWhenRebuiltOrCleared) {
  SwitchBinding b;
  b.bindHeldCommand(ENG_1_START, 2);
  b.act(SwitchAction::On);
  ASSERT_TRUE(xpsim::IsButtonHeld(2));
  // Binding anew has to let go of the old command first; afterwards the binding no longer knows
  // command 2 and could not release it.
  b.bindDataref(BATTERY_MASTER, 0, 1, 0, kBattery, T::Int, 0, 1);  // reassigned while held
  EXPECT_FALSE(xpsim::IsButtonHeld(2));
  EXPECT_FALSE(b.hold());

  b.bindHeldCommand(ENG_2_START, 3);
  b.act(SwitchAction::Toggle);
  ASSERT_TRUE(xpsim::IsButtonHeld(3));
  b.clear();
  EXPECT_FALSE(xpsim::IsButtonHeld(3));
  EXPECT_EQ(b.functionId(), 0);
  // clear() already sent the release for command 3, so this action must add no event to the list
  // below.
  b.act(SwitchAction::Release);  // cleared: no second release
  EXPECT_EQ(Buttons(),
            (std::vector<std::pair<int, bool>>{{2, true}, {2, false}, {3, true}, {3, false}}));
}

TEST_F(SwitchBindingTest, ReleaseAllLetsGoAndBindingsStartAgain) {
  SwitchBinding a, b, c;
  a.bindHeldCommand(ENG_ALL_START, 1);
  b.bindHeldCommand(ENG_ALL_START, 1);  // two controls on one starter
  c.bindHeldCommand(ENG_4_START, 5);
  a.act(SwitchAction::On);
  b.act(SwitchAction::On);
  c.act(SwitchAction::Toggle);
  a.act(SwitchAction::Off);
  EXPECT_TRUE(xpsim::IsButtonHeld(1));  // b still holds it
  releaseAllHeldCommands();
  EXPECT_FALSE(xpsim::IsButtonHeld(1));
  EXPECT_FALSE(xpsim::IsButtonHeld(5));
  // The button-up never came (the device was closed); the next press starts fresh.
  c.refreshState();
  EXPECT_EQ(c.state(), 0);
  xpsim::ClearRecords();
  c.act(SwitchAction::Toggle);
  EXPECT_TRUE(xpsim::IsButtonHeld(5));
  b.act(SwitchAction::Off);  // already let go: nothing more
  c.act(SwitchAction::Release);
  EXPECT_EQ(Buttons(), (std::vector<std::pair<int, bool>>{{5, true}, {5, false}}));
  releaseAllHeldCommands();
  EXPECT_TRUE(xpsim::ButtonEvents().size() == 2u);  // nothing held, nothing sent
}

TEST_F(SwitchBindingTest, ReleaseHeldCommandOfOneBinding) {
  SwitchBinding b;
  b.bindHeldCommand(ENG_5_START, 6);
  b.act(SwitchAction::On);
  b.releaseHeldCommand();
  EXPECT_FALSE(xpsim::IsButtonHeld(6));
  // The state drops to 0 without a refresh, and unlike clear() the function stays assigned, so the
  // next Toggle presses again.
  EXPECT_EQ(b.state(), 0);
  EXPECT_EQ(b.functionId(), ENG_5_START);
  b.act(SwitchAction::Toggle);
  EXPECT_TRUE(xpsim::IsButtonHeld(6));
  b.releaseHeldCommand();
}

TEST_F(SwitchBindingTest, CommandOrKeyWithReadBackState) {
  const char* ident = "sim/cockpit/radios/transponder_id";
  SwitchBinding b;
  b.bindKeyOrCommand(XPDR_IDENT, false, 93, false);
  // From here on the state comes from this dataref and no longer from the presses; the key that is
  // sent stays the same.
  b.readStateFrom(1, 0, 0, ident, T::Int);
  b.act(SwitchAction::Toggle);
  Set(ident, 0);  // whatever the simulator made of the key: the LED shows the variable
  b.refreshState();
  EXPECT_EQ(b.state(), 0);
  Set(ident, 1);
  b.refreshState();
  EXPECT_EQ(b.state(), 1);
  // Toggling from state 1 sends 93 again, as it did the first time.
  b.act(SwitchAction::Toggle);
  EXPECT_EQ(Keys(), (std::vector<int>{93, 93}));
}

TEST_F(SwitchBindingTest, UnboundBindingIgnoresEverything) {
  SwitchBinding fresh;
  for (SwitchAction a :
       {SwitchAction::On, SwitchAction::Toggle, SwitchAction::Off, SwitchAction::Release})
    fresh.act(a);
  fresh.refreshState();
  EXPECT_EQ(fresh.state(), 0);

  SwitchBinding cleared;
  Set(kBattery, 0);
  cleared.bindDataref(BATTERY_MASTER, 0, 1, 0, kBattery, T::Int, 0, 1);
  cleared.clear();
  long before = Writes(kBattery);
  cleared.act(SwitchAction::Toggle);
  // Set() does not add to Writes(): it is called between the two counts, and the total must still
  // match. A cleared binding also has to ignore the new value on refresh.
  Set(kBattery, 1);
  cleared.refreshState();
  EXPECT_EQ(cleared.state(), 0);
  EXPECT_EQ(Writes(kBattery), before);
  EXPECT_TRUE(xpsim::KeyStrokes().empty());
  EXPECT_TRUE(xpsim::ButtonEvents().empty());
}

}  // namespace
}  // namespace xpov
