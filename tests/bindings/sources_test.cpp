// The shared sources against the simulated X-Plane, counting the reads that reach it, and
// the set of switch bindings that reads them as one mask.
#include "bindings/sources.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bindings/binding_factory.h"
#include "bindings/display_value.h"
#include "bindings/power.h"
#include "bindings/switch_binding.h"
#include "bindings/switch_set.h"
#include "read_counting.h"
#include "sim_fixture.h"

namespace xpov {
namespace {

using testing::gHostReads;
using T = DatarefValueType;

// Real dataref paths, chosen for their shape: scalars, arrays of different lengths, and one that
// is absent.
constexpr const char* kStrobe = "sim/cockpit/electrical/strobe_lights_on";
constexpr const char* kNav = "sim/cockpit/electrical/nav_lights_on";
constexpr const char* kBattery = "sim/cockpit/electrical/battery_on";
constexpr const char* kFuelPump = "sim/cockpit/engine/fuel_pump_on";  // int[8]/int[16]
constexpr const char* kInverter = "sim/cockpit/engine/inverter_on";   // int[2]
constexpr const char* kMixture = "sim/flightmodel/engine/ENGN_mixt";  // float[8]/[16]
constexpr const char* kMissing = "sim/cockpit/autopilot/approach_selector";  // not published
constexpr const char* kAutopilotState = "sim/cockpit/autopilot/autopilot_state";

// Measures sharing by counting the reads that reach the simulator, since correct values alone
// would not show whether a source was read once or several times.
class SourcesTest : public testing::SimTest {
 protected:
  // Host reads f makes.
  template <typename F>
  static long ReadsOf(F&& f) {
    // The counter only grows, so the difference covers exactly what f did.
    const long before = gHostReads.load();
    f();
    return gHostReads.load() - before;
  }
  // A binding that is on when its variable equals onValue. The function id is always the same, so
  // sharing can depend only on the path, type, offset and count.
  static SwitchBinding Lamp(const char* path, float onValue = 1,
                            T type = T::Int, int offset = 0, int count = 1) {
    SwitchBinding b;
    b.bindDataref(STROBE_LTS, 0, onValue, 0, path, type, offset, count);
    return b;
  }
};

TEST_F(SourcesTest, DistinctSourcesAreReadOncePerPass) {
  struct Link {
    const char* path;
    T type;
    int offset;
    int count;
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    int sources;  // distinct (dataref, type, range) entries
    int reads;    // host reads per pass: one per dataref and type
  };
  const Case cases[] = {
      {"one scalar twice", {{kStrobe, T::Int, 0, 1}, {kStrobe, T::Int, 0, 1}}, 1, 1},
      {"two scalars", {{kStrobe, T::Int, 0, 1}, {kNav, T::Int, 0, 1}}, 2, 2},
      {"one handle as int and as float", {{kBattery, T::Int, 0, 1}, {kBattery, T::Float, 0, 1}}, 2, 2},
      {"elements 0 and 1", {{kFuelPump, T::IntArray, 0, 1}, {kFuelPump, T::IntArray, 1, 1}}, 2, 1},
      {"a slice and its first element",
       {{kFuelPump, T::IntArray, 0, 8}, {kFuelPump, T::IntArray, 0, 8}, {kFuelPump, T::IntArray, 0, 1}},
       2, 1},
      {"a slice and single elements in and beyond it",
       {{kMixture, T::FloatArray, 0, 8}, {kMixture, T::FloatArray, 3, 1}, {kMixture, T::FloatArray, 9, 1},
        {kMixture, T::FloatArray, 7, 1}},
       4, 1},
      {"two arrays", {{kMixture, T::FloatArray, 0, 1}, {kMixture, T::FloatArray, 15, 1}, {kFuelPump, T::IntArray, 2, 1}},
       3, 2},
      {"slices clipped to the same range", {{kInverter, T::IntArray, 0, 8}, {kInverter, T::IntArray, 0, 2}}, 1, 1},
      {"float array elements", {{kMixture, T::FloatArray, 2, 1}, {kMixture, T::FloatArray, 2, 1}}, 1, 1},
      {"unpublished paths read nothing",
       {{kMissing, T::Int, 0, 1}, {kMissing, T::Int, 0, 1}, {kInverter, T::IntArray, 2, 1}, {kStrobe, T::Int, 0, 1}},
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetSources();
    std::vector<DatarefCondition> conditions(c.links.size());
    for (size_t i = 0; i < c.links.size(); ++i) {
      const Link& l = c.links[i];
      conditions[i].bind(1, 0, 0, l.path, l.type, l.offset, l.count);
    }
    EXPECT_EQ(sourceCount(), c.sources);
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(ReadsOf([&] {
                  SourcePass open;
                  for (DatarefCondition& cond : conditions) cond.test();
                }),
                c.reads);
    }
    // Without a pass every test reads for itself (inert ones excepted).
    long live = 0;
    for (const DatarefCondition& cond : conditions) live += cond.dataref() != nullptr;
    EXPECT_EQ(ReadsOf([&] {
                for (DatarefCondition& cond : conditions) cond.test();
              }),
              live);
  }
}

// Slices cut from one read each see their own elements, in a pass and outside one, and a
// write in the pass is seen by the slices read after it.
TEST_F(SourcesTest, SlicesOfOneReadSeeTheirOwnElements) {
  forgetSources();
  XPLMDataRef mixture = XPLMFindDataRef(kMixture);
  const int size = xpsim::DatarefSize(kMixture);
  ASSERT_GE(size, 8);
  for (int i = 0; i < size; ++i) Set(kMixture, 0.1 * i, i);
  SourceLink whole, third, last, beyond;
  third.bind(mixture, T::FloatArray, 3, 1);  // linked first: the read widens around it
  whole.bind(mixture, T::FloatArray, 0, 8);
  last.bind(mixture, T::FloatArray, size - 1, 1);
  beyond.bind(mixture, T::FloatArray, size - 2, 4);  // two elements past the end read 0
  auto check = [&](double scale) {
    const float* w = whole.readFloats();
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(w[i], static_cast<float>(scale * 0.1 * i)) << i;
    EXPECT_FLOAT_EQ(static_cast<float>(third.read()), static_cast<float>(scale * 0.3));
    EXPECT_FLOAT_EQ(static_cast<float>(last.read()), static_cast<float>(scale * 0.1 * (size - 1)));
    const float* b = beyond.readFloats();
    EXPECT_FLOAT_EQ(b[0], static_cast<float>(scale * 0.1 * (size - 2)));
    EXPECT_EQ(b[2], 0.0f);
    EXPECT_EQ(b[3], 0.0f);
  };
  check(1);
  {
    SourcePass pass;
    EXPECT_EQ(ReadsOf([&] { check(1); }), 1);
    for (int i = 0; i < size; ++i) Set(kMixture, 0.2 * i, i);
    EXPECT_EQ(ReadsOf([&] { check(1); }), 0);  // the pass keeps what it read
    invalidateSources();                         // as a write of the plugin's does
    EXPECT_EQ(ReadsOf([&] { check(2); }), 1);
  }
  EXPECT_EQ(ReadsOf([&] { check(2); }), 4);  // no pass: each read is fresh

  // Elements farther apart than one read may span are read apart.
  SourceLink distant;
  distant.bind(mixture, T::FloatArray, kMaxSourceSpan + 8, 1);
  SourcePass pass;
  EXPECT_EQ(ReadsOf([&] {
              check(2);
              EXPECT_EQ(distant.read(), 0.0);
            }),
            2);
}

TEST_F(SourcesTest, BindingsOnOneDatarefSeeOneValuePerPass) {
  Set(kStrobe, 0);
  SwitchBinding a = Lamp(kStrobe);
  SwitchBinding b = Lamp(kStrobe);
  {
    SourcePass pass;
    a.refreshState();
    // The first refresh has already fetched 0 for this pass, so b must see 0 too. Lamps on one
    // variable then never disagree within a frame.
    Set(kStrobe, 1);  // the simulator moves on within the pass
    b.refreshState();
    EXPECT_EQ(a.state(), 0);
    EXPECT_EQ(b.state(), 0);
  }
  SourcePass next;
  a.refreshState();
  b.refreshState();
  EXPECT_EQ(a.state(), 1);
  EXPECT_EQ(b.state(), 1);
}

// A write through a binding or a display value makes the remembered value stale, even in the
// middle of a pass. Without that, a button's lamp would show the old state until the next pass.
TEST_F(SourcesTest, AWriteIsSeenByTheRefreshThatFollows) {
  Set(kStrobe, 0);
  SwitchBinding a = Lamp(kStrobe);
  SwitchBinding b = Lamp(kStrobe);
  {
    SourcePass pass;
    b.refreshState();
    EXPECT_EQ(b.state(), 0);
  }
  a.act(SwitchAction::Toggle);  // an event frame, between passes
  {
    SourcePass pass;
    b.refreshState();
    EXPECT_EQ(b.state(), 1);
    a.act(SwitchAction::Toggle);  // a write within the pass moves it on
    b.refreshState();
    EXPECT_EQ(b.state(), 0);
  }

  // A knob step writes the display value's variable: the pass reads it again.
  DisplayValue com;
  bindDisplayFunction(com, COM1_STANDBY);
  DisplayValue other;
  bindDisplayFunction(other, COM1_STANDBY);
  SourcePass pass;
  other.refresh();
  // Copied, because the refresh below may overwrite the buffer that text() points to.
  const std::string before = other.text();
  com.tune(0, 1);
  other.refresh();
  EXPECT_NE(other.text(), before);
  EXPECT_STREQ(other.text(), com.text());
}

// The second binding starts on the strobe source and moves to another variable. Two reads and two
// different states show that it no longer follows its old source.
TEST_F(SourcesTest, ARebindingStopsSharing) {
  Set(kStrobe, 1);
  Set(kNav, 0);
  SwitchBinding a = Lamp(kStrobe);
  SwitchBinding b = Lamp(kStrobe);
  b.bindDataref(NAV_LTS, 0, 1, 0, kNav, T::Int, 0, 1);
  SourcePass pass;
  EXPECT_EQ(ReadsOf([&] {
              a.refreshState();
              b.refreshState();
            }),
            2);
  EXPECT_EQ(a.state(), 1);
  EXPECT_EQ(b.state(), 0);
}

TEST_F(SourcesTest, UnpublishedDatarefsStayInert) {
  // onValue 0 would match a variable that reads 0: an absent one is still never "on".
  SwitchBinding missing = Lamp(kMissing, 0);
  // Offset 5 lies past the two elements of the array, which counts as absent just like an unknown
  // path.
  SwitchBinding beyond = Lamp(kInverter, 0, T::IntArray, 5, 1);
  DisplayValue none;
  none.bind("NONE", DisplayFormat::Integer, DECISION_HEIGHT, kMissing);
  // Taken as a baseline, to show that neither the refreshes nor the write below call the SDK with
  // a null handle.
  const long nullCalls = xpsim::NullHandleCalls();
  SourcePass pass;
  EXPECT_EQ(ReadsOf([&] {
              missing.refreshState();
              beyond.refreshState();
              none.refresh();
            }),
            0);
  EXPECT_EQ(missing.state(), 0);
  EXPECT_EQ(beyond.state(), 0);
  EXPECT_EQ(none.read(), 0.0);
  missing.act(SwitchAction::On);  // nothing to write
  EXPECT_EQ(xpsim::NullHandleCalls(), nullCalls);
}

TEST_F(SourcesTest, SharedDisplayValuesAndThePowerTestReadOncePerPass) {
  DisplayValue active, dual;
  bindDisplayFunction(active, COM1_ACTIVE);  // both show com1_freq_hz
  bindDisplayFunction(dual, COM1_DUAL);
  Set(kBattery, 1);
  Set("sim/cockpit/electrical/avionics_on", 1);
  SourcePass pass;
  EXPECT_EQ(ReadsOf([&] {
              active.refresh();
              dual.refresh();
            }),
            1);
  const long power = ReadsOf([] { isPanelPowered(true); });
  // The exact number of reads is left open; what matters is that the first call does read and the
  // later ones do not.
  EXPECT_GT(power, 0);
  // Both variants of the question are answered from what the first call fetched.
  EXPECT_EQ(ReadsOf([] {
              isPanelPowered(false);
              isPanelPowered(true);
            }),
            0);
}

// The plugin's own autopilot datarefs are derived from one simulator variable. Bindings on them
// must share its value within a pass, while readers outside a pass still get the current one.
TEST_F(SourcesTest, PublishedDatarefsAnswerFromThePass) {
  Set(kAutopilotState, 0);
  SwitchBinding heading = Lamp("xpov/autopilot/heading_hold");
  SwitchBinding altitude = Lamp("xpov/autopilot/alt_hold");
  SwitchBinding nav = Lamp("xpov/autopilot/hnav");
  XPLMDataRef published = XPLMFindDataRef("xpov/autopilot/heading_hold");
  {
    SourcePass pass;
    // One read of the autopilot state, not one through the host per published mode.
    EXPECT_EQ(ReadsOf([&] {
                heading.refreshState();
                altitude.refreshState();
                nav.refreshState();
              }),
              1);
    EXPECT_EQ(heading.state(), 0);
    Set(kAutopilotState, 2 | 32);  // heading and altitude hold
    altitude.refreshState();
    EXPECT_EQ(altitude.state(), 0);  // the value of this pass
  }
  // Anyone reading the published dataref outside a pass gets the simulator's now.
  EXPECT_EQ(XPLMGetDatai(published), 1);
  SourcePass pass;
  heading.refreshState();
  altitude.refreshState();
  nav.refreshState();
  EXPECT_EQ(heading.state(), 1);
  EXPECT_EQ(altitude.state(), 1);
  EXPECT_EQ(nav.state(), 0);
}

TEST_F(SourcesTest, AFullTableLeavesNewLinksReadingDirectly) {
  forgetSources();
  XPLMDataRef strobe = XPLMFindDataRef(kStrobe);
  // Offsets make distinct keys on one handle; the links are never read.
  SourceLink filler;
  for (int i = 0; i < kMaxSources; ++i) filler.bind(strobe, T::IntArray, i, 1);
  EXPECT_EQ(sourceCount(), kMaxSources);
  Set(kNav, 1);
  SwitchBinding a = Lamp(kNav);
  SwitchBinding b = Lamp(kNav);
  SourcePass pass;
  EXPECT_EQ(ReadsOf([&] {
              a.refreshState();
              b.refreshState();
            }),
            2);
  EXPECT_EQ(a.state(), 1);
  EXPECT_EQ(b.state(), 1);
  forgetSources();
}

// ---- Eight switch bindings read as one mask -------------------------------------------

constexpr int kAbove = 2;  // "on" while the parking brake is above 0.5

// Sets to compare, NADA at kAbove. Mixed: shared scalars (int and float), a pair that
// refreshes itself, a published dataref, a binding without a function, a key whose state
// is read back (the key moves nothing there). All shared: each one shared scalar.
struct SetCase {
  const char* name;
  FunctionId functions[SwitchBindingSet::kSize];
};
constexpr SetCase kSetCases[] = {
    {"mixed",
     {STROBE_LTS, AP_APPR_HOLD, NADA, LANDING_GEAR, PARKING_BRAKE, NADA, AP_HDG_HOLD,
      AP_GPS_HOLD}},
    {"all shared",
     {STROBE_LTS, NAV_LTS, NADA, LANDING_GEAR, PARKING_BRAKE, NADA, AP_HDG_HOLD, TAXI_LTS}},
};

class SwitchSetTest : public testing::SimTest {
 protected:
  void Bind(const SetCase& c) {
    for (int i = 0; i < SwitchBindingSet::kSize; ++i) {
      bindFunction(c.functions[i], nullptr, &set_[i], -1, -1);
      bindFunction(c.functions[i], nullptr, &alone_[i], -1, -1);
    }
    for (SwitchBinding* b : {&set_[kAbove], &alone_[kAbove]})
      b->bindDataref(BEACON_LTS, 0, 0.5f, 1.0f, "sim/flightmodel/controls/parkbrake",
                     DatarefValueType::Float, 0, 1);
    set_.collect();
  }
  // The mask of the bindings refreshed one by one.
  uint8_t Expected() {
    for (SwitchBinding& b : alone_) b.refreshState();
    return switchStateMask(alone_, SwitchBindingSet::kSize);
  }
  // The set's mask, and every binding of it holds the state it says.
  void ExpectAgrees(const char* name, const char* where, int round) {
    const uint8_t expected = Expected();
    EXPECT_EQ(set_.refresh(), expected) << name << ", " << where << ", round " << round;
    EXPECT_EQ(set_.mask(), expected) << name << ", " << where << ", round " << round;
    seen_.insert(expected);
  }

  SwitchBindingSet set_;
  SwitchBinding alone_[SwitchBindingSet::kSize];
  std::set<uint8_t> seen_;
};

// Toggles through either copy, in and out of a refresh pass, and across a reset of the
// source table: the fast path never disagrees with the bindings' own refresh.
TEST_F(SwitchSetTest, MaskAgreesWithEachBindingRefreshedAlone) {
  for (const SetCase& c : kSetCases) {
    Set("sim/flightmodel/controls/parkbrake", 0);  // so that the one above 0.5 turns it on
    Bind(c);
    seen_.clear();
    for (int round = 0; round < 24; ++round) {
      const int i = round % SwitchBindingSet::kSize;
      if (round / SwitchBindingSet::kSize != 1) {
        set_.touch();
        set_[i].act(SwitchAction::Toggle);
      } else {
        alone_[i].act(SwitchAction::Toggle);
      }
      if (round == 12) forgetSources();  // links made before are stale now
      ExpectAgrees(c.name, "outside a pass", round);
      {
        SourcePass pass;
        ExpectAgrees(c.name, "first in a pass", round);
        ExpectAgrees(c.name, "again in the pass", round);
      }
    }
    EXPECT_GT(seen_.size(), 4u) << c.name;
    bool aboveLit = false;
    for (uint8_t m : seen_) aboveLit |= (m >> kAbove) & 1u;
    EXPECT_TRUE(aboveLit) << c.name;
    EXPECT_FALSE(set_.mask() & (1u << 5)) << "a binding without a function stays dark";
  }
}

// Changes made in the simulator between passes, each pass read first by other holders of
// the same entries or by the set itself: a set that saw no change keeps its mask, and
// every change (a NaN, a value and its way back) reaches it.
TEST_F(SwitchSetTest, ChangesBetweenPassesReachTheSetWhoeverReadsFirst) {
  constexpr const char* kParkBrake = "sim/flightmodel/controls/parkbrake";
  struct Step {
    const char* path;
    double value;
  };
  const Step steps[] = {{kStrobe, 1},        {kStrobe, 1},   {kNav, 1},         {kParkBrake, 0.7},
                        {kParkBrake, NAN},   {kParkBrake, 0.7}, {kParkBrake, 0.2}, {kStrobe, 0},
                        {kNav, 0},           {kNav, 0},     {kStrobe, 1}};
  Set(kParkBrake, 0);
  Bind(kSetCases[1]);
  seen_.clear();
  for (bool othersFirst : {true, false}) {
    int round = 0;
    for (const Step& step : steps) {
      Set(step.path, step.value);
      SourcePass pass;
      if (othersFirst) {
        ExpectAgrees("others first", step.path, round++);
      } else {
        const uint8_t got = set_.refresh();
        EXPECT_EQ(got, Expected()) << "set first, " << step.path << ", round " << round++;
        EXPECT_EQ(set_.mask(), got);
      }
      ExpectAgrees(othersFirst ? "others first" : "set first", "again", round);
    }
  }
  EXPECT_GT(seen_.size(), 3u);
}

TEST_F(SwitchSetTest, ASteadySetReadsNothingMoreInAPass) {
  Bind(kSetCases[1]);
  alone_[0].act(SwitchAction::Toggle);
  SourcePass pass;
  set_.refresh();
  const long before = gHostReads.load();
  const uint8_t again = set_.refresh();
  EXPECT_EQ(gHostReads.load() - before, 0);
  EXPECT_EQ(again & 1u, 1u);
}

}  // namespace
}  // namespace xpov
