/*
 * Checks that function ids bound through bindFunction give buttons, switches, knobs and displays
 * the right effect on a simulated X-Plane. The first tests walk kSwitchRows and hold each row
 * against the simulator's datarefs and commands; later ones bind chosen ids, act on them and look
 * at the variables, key strokes, button events or fake radios that result. A change made outside a
 * binding shows in its state after refreshState(), while an action starts from the simulator's
 * value at that moment. The records of keys and buttons add up over a test, so they are cleared
 * before a sequence is compared.
 */
#include "bindings/binding_factory.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "fake_radios.h"
#include "sim_fixture.h"

namespace xpov {
namespace {

using testing::FakeRadio;
using testing::Radio;
using testing::SetRadioUnits;
using T = DatarefValueType;

// Paths the rows name that no X-Plane publishes: those rows must be inert.
const std::set<std::string> kUnpublished = {"sim/cockpit/autopilot/approach_selector"};

// Starts each test without radios, so a test that selects on one must call SetRadioUnits first.
// The three numbers are the unit counts of the families, in the order of the model index that
// bindings use.
class FactoryTest : public testing::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    SetRadioUnits(0, 0, 0);
  }
  void TearDown() override {
    // Done before the base class takes the simulator down, since letting go of a command still
    // needs the simulator, and a command left held could reach into the next test.
    releaseAllHeldCommands();
    SimTest::TearDown();
  }

  // A push button: Toggle on press, Release on let go.
  static void press(SwitchBinding& b) {
    b.act(SwitchAction::Toggle);
    b.act(SwitchAction::Release);
  }
  // With the defaults of -1 no radio is named. The unit comes before the model here, while Radio()
  // takes the model first.
  static SwitchBinding button(int id, int unit = -1, int model = -1) {
    SwitchBinding b;
    bindFunction(id, nullptr, &b, unit, model);
    return b;
  }
};

// X-Plane's types are bit flags and one dataref may offer several, so the result is meant to be
// masked against the published types. A value outside the listed cases gives 0, which matches no
// type and fails that check.
int typeBit(T type) {
  switch (type) {
    case T::Int:
      return xplmType_Int;
    case T::Float:
      return xplmType_Float;
    case T::IntArray:
      return xplmType_IntArray;
    case T::FloatArray:
      return xplmType_FloatArray;
    case T::Double:
      return xplmType_Double;
  }
  return 0;
}

// KeyReadBack rows act through a key but still name a dataref for their light.
// NamedCommandSwitchDataref rows are in this group and in namesCommand: their path is a command
// and their path2 a dataref.
bool usesDataref(SwitchRowKind kind) {
  return kind == SwitchRowKind::Dataref || kind == SwitchRowKind::Selector ||
         kind == SwitchRowKind::Engines || kind == SwitchRowKind::DatarefPair ||
         kind == SwitchRowKind::KeyReadBack || kind == SwitchRowKind::NamedCommandSwitchDataref;
}

bool namesCommand(SwitchRowKind kind) {
  return kind == SwitchRowKind::NamedCommand || kind == SwitchRowKind::NamedHeldCommand ||
         kind == SwitchRowKind::NamedCommandSwitchDataref;
}

// Command rows are sorted out first, so a NamedCommandSwitchDataref row counts as a named command
// although it also writes a variable. What is left over, KeyReadBack among it, must bind as
// CommandOrKey.
SwitchBindingKind bindingKind(SwitchRowKind kind) {
  if (namesCommand(kind)) return SwitchBindingKind::NamedCommand;
  return kind == SwitchRowKind::Dataref || kind == SwitchRowKind::Selector ||
                 kind == SwitchRowKind::Engines || kind == SwitchRowKind::DatarefPair
             ? SwitchBindingKind::DatarefSet
             : SwitchBindingKind::CommandOrKey;
}

// Every path the table names is in the simulator's dataref table with the type the row
// reads and writes it as, and binds; the known unpublished ones give inert rows.
class SwitchTableProfileTest : public FactoryTest,
                               public ::testing::WithParamInterface<const char*> {
  // The profile is the test parameter, so the whole table is walked once for each simulated
  // version.
  std::string Profile() const override { return GetParam(); }
};

TEST_P(SwitchTableProfileTest, PathsExistWithTheRowsTypes) {
  for (int r = 0; r < kSwitchRowCount; ++r) {
    const SwitchRow& row = kSwitchRows[r];
    SCOPED_TRACE(functionName(row.firstId));
    ASSERT_TRUE(isSwitchFunction(row.firstId) && isSwitchFunction(row.lastId));
    ASSERT_LE(row.firstId, row.lastId);
    if (namesCommand(row.kind)) {
      ASSERT_NE(row.path, nullptr);
      EXPECT_TRUE(xpsim::HasCommand(row.path)) << row.path;
    }
    // A row that uses neither a dataref nor a command must have no path at all; one left there
    // would suggest an effect the row does not have.
    if (!usesDataref(row.kind)) {
      if (!namesCommand(row.kind)) {
        EXPECT_EQ(row.path, nullptr);
      }
      continue;
    }
    // In a command row the first path names a command, so only path2 may be looked up as a
    // dataref.
    const char* paths[2] = {namesCommand(row.kind) ? nullptr : row.path, row.path2};
    for (const char* path : paths) {
      if (path == nullptr) continue;
      SCOPED_TRACE(path);
      if (kUnpublished.count(path)) {
        EXPECT_FALSE(xpsim::HasDataref(path));
        continue;
      }
      ASSERT_TRUE(xpsim::HasDataref(path));
      EXPECT_NE(xpsim::DatarefTypes(path) & typeBit(row.type), 0)
          << "types " << xpsim::DatarefTypes(path);
      // A row read as a single number must not point at an array, where it would have no element
      // to name.
      if (row.type == T::Int || row.type == T::Float) {
        EXPECT_EQ(xpsim::DatarefSize(path), 1);
      }
    }
    for (int id = row.firstId; id <= row.lastId; ++id) {
      SwitchBinding b = button(id);
      EXPECT_EQ(b.functionId(), id);
      EXPECT_EQ(b.kind(), bindingKind(row.kind));
      if (namesCommand(row.kind)) {
        EXPECT_EQ(b.namedCommand(1), XPLMFindCommand(row.path));
      }
      for (int c = 0; c < b.conditionCount(); ++c) {
        const DatarefCondition& cond = b.condition(c);
        EXPECT_EQ(cond.valueType(), row.type);
        // The first condition reads path and a second one path2. Command rows have only path2 to
        // read, so for them even the first condition uses it.
        const char* path = c == 0 && !namesCommand(row.kind) ? row.path : row.path2;
        bool published = !kUnpublished.count(path);
        bool inArray = cond.valueType() == T::Int || cond.valueType() == T::Float ||
                       cond.offset() < xpsim::DatarefSize(path);
        // A condition gets a dataref just when its path is published and its element exists. The
        // inverter array has two elements, so the row for engine 3 asks for offset 2 and must stay
        // without one.
        EXPECT_EQ(cond.dataref() != nullptr, published && inArray) << functionName(id);
      }
    }
  }
  // Inert rows must not have made the simulator complain either. front() runs only when the check
  // fails, so it is never called on an empty list.
  EXPECT_TRUE(xpsim::Warnings().empty()) << xpsim::Warnings().front();
}

INSTANTIATE_TEST_SUITE_P(Profiles, SwitchTableProfileTest, ::testing::Values("xp11", "xp12", "legacy"));

TEST_F(FactoryTest, EveryDatarefRowWritesOnAndOffAndReadsBack) {
  for (int r = 0; r < kSwitchRowCount; ++r) {
    const SwitchRow& row = kSwitchRows[r];
    if (row.kind != SwitchRowKind::Dataref && row.kind != SwitchRowKind::Selector &&
        row.kind != SwitchRowKind::Engines)
      continue;
    // The published autopilot modes toggle on any write; they are checked separately.
    if (std::strncmp(row.path, "xpov/", 5) == 0 || kUnpublished.count(row.path)) continue;
    if (!xpsim::DatarefWritable(row.path)) continue;  // listed in the report of the table
    for (int id = row.firstId; id <= row.lastId; ++id) {
      SCOPED_TRACE(functionName(id));
      float off = row.offValue, on = row.onValue;
      // A selector id stands for a position: its distance from the row's first id is the value it
      // writes, whether switched on or off.
      if (row.kind == SwitchRowKind::Selector) off = on = static_cast<float>(id - row.firstId);
      int first = 0, count = 1;
      if (row.kind == SwitchRowKind::Engines) {
        // In an engine row the first eight ids address one element each, and the ninth addresses
        // elements 0 to 7. The third id gives first 2 and count 1.
        first = id - row.firstId == 8 ? 0 : id - row.firstId;
        count = id - row.firstId == 8 ? 8 : 1;
      }
      const int size = xpsim::DatarefSize(row.path);
      if (first >= size) continue;  // beyond the array: inert, checked above
      // Filling the array with 7 serves two checks: a new binding must show it as off, and an
      // element that still holds 7 afterwards was not written.
      for (int i = 0; i < size; ++i) Set(row.path, 7, i);
      SwitchBinding b = button(id);
      EXPECT_EQ(b.state(), 0);
      b.act(SwitchAction::On);
      for (int i = 0; i < size; ++i) {
        bool addressed = i >= first && i < first + count;
        EXPECT_EQ(Get(row.path, i), addressed ? on : 7) << "element " << i;
      }
      Set(row.path, 7, first);
      b.refreshState();
      EXPECT_EQ(b.state(), 0);
      Set(row.path, on, first);
      b.refreshState();
      EXPECT_EQ(b.state(), 1);
      b.act(SwitchAction::Off);
      EXPECT_EQ(Get(row.path, first), off);
      b.refreshState();
      // For a selector the off value equals the on value, so switching off writes the same number
      // and the light stays on.
      EXPECT_EQ(b.state(), off == on ? 1 : 0);
    }
  }
}

// The list is written out so that a further row on a read-only variable fails here and has to be
// looked at: a press cannot change such a variable directly.
TEST_F(FactoryTest, NonWritableRowsAreKnown) {
  // The simulator lets no plugin write these, so the rows only show the state.
  std::set<std::string> readOnly;
  for (int r = 0; r < kSwitchRowCount; ++r) {
    const SwitchRow& row = kSwitchRows[r];
    // Asking for the dataref first passes over command paths and unpublished ones, leaving those
    // that exist and refuse writes.
    if (row.path && xpsim::HasDataref(row.path) && !xpsim::DatarefWritable(row.path))
      readOnly.insert(functionName(row.firstId));
  }
  EXPECT_EQ(readOnly, (std::set<std::string>{"AP_GPS_HOLD", "XPDR_IDENT"}));
}

TEST_F(FactoryTest, UnpublishedRowsAreInert) {
  for (int id : {AP_NAV2_HOLD, AP_NAV1_HOLD}) {
    SwitchBinding b = button(id);
    b.act(SwitchAction::On);
    b.refreshState();
    EXPECT_EQ(b.state(), 0) << functionName(id);
  }
  // Engines 3 to 8 have no inverter; the all-engines row sets the two there are.
  SwitchBinding third = button(ENG_3_INVERTER);
  // Engine 3 would be element 2 of a two-element array, so the action must neither fail nor land
  // on a neighbour.
  third.act(SwitchAction::On);
  EXPECT_EQ(Get("sim/cockpit/engine/inverter_on", 0), 0);
  EXPECT_EQ(Get("sim/cockpit/engine/inverter_on", 1), 0);
  SwitchBinding all = button(ENG_ALL_INVERTER);
  all.act(SwitchAction::On);
  EXPECT_EQ(Get("sim/cockpit/engine/inverter_on", 0), 1);
  EXPECT_EQ(Get("sim/cockpit/engine/inverter_on", 1), 1);
  EXPECT_TRUE(xpsim::Warnings().empty()) << xpsim::Warnings().front();
}

TEST_F(FactoryTest, BatteryMasterTogglesAndFollowsTheSimulator) {
  const char* battery = "sim/cockpit/electrical/battery_on";
  Set(battery, 0);
  SwitchBinding b = button(BATTERY_MASTER);
  press(b);
  EXPECT_EQ(Get(battery), 1);
  press(b);
  EXPECT_EQ(Get(battery), 0);
  Set(battery, 1);  // switched in the cockpit
  b.refreshState();
  EXPECT_EQ(b.state(), 1);
  // The binding itself last left the battery off. This press turns it off again only because the 1
  // set in the cockpit counts, not the binding's own last action.
  press(b);
  EXPECT_EQ(Get(battery), 0);
}

// Pressing the same button twice must not flip anything: the range stays 2 after both presses. The
// audio part covers a position whose value is 0, which must still light its button; it starts from
// 6 so that the written 0 can be told from the value before.
TEST_F(FactoryTest, SelectorRowsAlwaysSelectTheirValue) {
  const char* range = "sim/cockpit/switches/EFIS_map_range_selector";
  SwitchBinding b40 = button(EFIS_ND_RANGE_40NM);
  SwitchBinding b80 = button(EFIS_ND_RANGE_80NM);
  for (int i = 0; i < 2; ++i) {
    press(b40);
    EXPECT_EQ(Get(range), 2);
  }
  b40.refreshState();
  b80.refreshState();
  EXPECT_EQ(b40.state(), 1);
  EXPECT_EQ(b80.state(), 0);

  const char* audio = "sim/cockpit/switches/audio_panel_out";
  Set(audio, 6);
  SwitchBinding nav1 = button(AUDPNL_NAV1_IDENT);
  EXPECT_EQ(nav1.state(), 0);
  press(nav1);
  EXPECT_EQ(Get(audio), 0);
  nav1.refreshState();
  EXPECT_EQ(nav1.state(), 1);
}

// Every named-command row: a push button holds its command from press to release; a
// switch runs it once per position, holds it while on, or writes the row's variable for all
// engines while the button's LED reads element 0.
TEST_F(FactoryTest, NamedCommandRowsOnButtonsAndSwitches) {
  using Events = std::vector<std::pair<int, bool>>;
  int rows = 0;
  for (int r = 0; r < kSwitchRowCount; ++r) {
    const SwitchRow& row = kSwitchRows[r];
    if (!namesCommand(row.kind)) continue;
    ++rows;
    SCOPED_TRACE(functionName(row.firstId));
    // The simulator logs commands by number, so the row's path is turned into that number to
    // compare with the recorded events.
    const int id = xpsim::ButtonIdByName(row.path);
    ASSERT_GE(id, 0) << row.path;
    xpsim::ClearRecords();
    SwitchBinding b = button(row.firstId);
    b.act(SwitchAction::Toggle);
    EXPECT_TRUE(xpsim::IsButtonHeld(id));
    b.act(SwitchAction::Release);
    EXPECT_EQ(Buttons(), (Events{{id, true}, {id, false}}));

    xpsim::ClearRecords();
    // A second binding plays the switch, so the button's earlier press has no part in the result.
    SwitchBinding sw = button(row.firstId);
    sw.act(SwitchAction::On);
    // Taken between On and Off, because once the switch is off again nothing is held for either
    // kind.
    const bool heldWhileOn = xpsim::IsButtonHeld(id);
    sw.act(SwitchAction::Off);
    switch (row.kind) {
      case SwitchRowKind::NamedCommand:
        EXPECT_FALSE(heldWhileOn);
        // Each position starts and ends the command by itself, which makes four events, against
        // two when it is held from On to Off.
        EXPECT_EQ(Buttons(), (Events{{id, true}, {id, false}, {id, true}, {id, false}}));
        break;
      case SwitchRowKind::NamedHeldCommand:
        EXPECT_TRUE(heldWhileOn);
        EXPECT_EQ(Buttons(), (Events{{id, true}, {id, false}}));
        break;
      // What remains is NamedCommandSwitchDataref: as a switch it must send no command. The array
      // is zeroed after the first On and Off, so the ones found below come from the second On. For
      // this kind id0 is the number of elements written from the start of the array.
      default: {
        EXPECT_TRUE(Buttons().empty());
        Fill(row.path2, 0);
        sw.act(SwitchAction::On);
        for (int i = 0; i < xpsim::DatarefSize(row.path2); ++i)
          EXPECT_EQ(Get(row.path2, i), i < row.id0 ? 1 : 0) << i;
        // Element 1 goes to 0 first and the light stays on; only when element 0 follows does it go
        // out. This shows that the light depends on the first engine alone.
        Set(row.path2, 0, 1);
        b.refreshState();
        EXPECT_EQ(b.state(), 1);
        Set(row.path2, 0, 0);
        b.refreshState();
        EXPECT_EQ(b.state(), 0);
        break;
      }
    }
  }
  // The ids from AP_FLCH to WATER_RUDDER are expected to have one command row each. The count
  // fails if a row goes missing, which the loop alone would pass over in silence.
  EXPECT_EQ(rows, WATER_RUDDER - AP_FLCH + 1);

  // Unbinding lets go of a command a button still holds.
  SwitchBinding test = button(XPDR_TEST);
  // Held on purpose, without a Release: binding the button to NADA has to end the command, since
  // the released button would no longer know it.
  test.act(SwitchAction::Toggle);
  const int id = xpsim::ButtonIdByName("sim/transponder/transponder_test");
  EXPECT_TRUE(xpsim::IsButtonHeld(id));
  bindFunction(NADA, nullptr, &test, -1, -1);
  EXPECT_FALSE(xpsim::IsButtonHeld(id));
  test = button(XPDR_TEST);
  test.act(SwitchAction::Toggle);
  releaseAllHeldCommands();
  EXPECT_FALSE(xpsim::IsButtonHeld(id));
  test.act(SwitchAction::Release);  // let go already: no second end
  const Events events = Buttons();
  EXPECT_EQ(events.back(), std::make_pair(id, false));
  // One end comes from the unbinding and one from releaseAllHeldCommands. A third would mean that
  // the late Release ended the command again.
  EXPECT_EQ(std::count(events.begin(), events.end(), std::make_pair(id, false)), 2);
}

// The light follows element 0, so it goes out when the first pump stops although the others still
// run. The array may have more than eight elements, and those beyond the eighth must stay 0.
TEST_F(FactoryTest, AllEnginesSwitchWritesEightAndShowsTheFirst) {
  const char* pump = "sim/cockpit/engine/fuel_pump_on";
  SwitchBinding b;
  bindFunction(ENG_ALL_FUEL_PUMP, nullptr, &b, -1, -1);
  b.act(SwitchAction::On);
  for (int i = 0; i < xpsim::DatarefSize(pump); ++i) EXPECT_EQ(Get(pump, i), i < 8 ? 1 : 0);
  Set(pump, 0, 0);
  b.refreshState();
  EXPECT_EQ(b.state(), 0);

  // Run/cutoff: mixture 1.0 or 0.0, lit only at exactly 1.0.
  const char* mixture = "sim/flightmodel/engine/ENGN_mixt";
  // Engine 2 is element 1 of the array, as the checks below read it.
  SwitchBinding run = button(ENG_2_FUEL_RUN_CUTOFF);
  run.act(SwitchAction::Off);
  EXPECT_EQ(Get(mixture, 1), 0);
  Set(mixture, 0.9, 1);
  run.refreshState();
  EXPECT_EQ(run.state(), 0);
  run.act(SwitchAction::On);
  EXPECT_EQ(Get(mixture, 1), 1);
}

// Each case replays its presses on a new binding and compares the full record. AP_DISENGAGE sends
// 59 and then 0 on each press. FLAPS_UP_DOWN used as a button alternates, 47 then 48 then 47,
// while as a switch On is 47 and Off is 48. Key rows send their key on Toggle and nothing on
// Release. A starter begins on On or Toggle and ends on Off or Release, so ENG_ALL_START with "1"
// leaves a begin without an end.
TEST_F(FactoryTest, CommandAndKeyRows) {
  struct Case {
    int id;
    const char* presses;  // T toggle, R release, 1 on, 0 off
    std::vector<std::pair<int, bool>> buttons;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {AP_DISENGAGE,
       "TRTRTR",
       {{59, true},
        {59, false},
        {0, true},
        {0, false},
        {59, true},
        {59, false},
        {0, true},
        {0, false},
        {59, true},
        {59, false},
        {0, true},
        {0, false}},
       {}},
      {FLAPS_UP_DOWN, "10", {{47, true}, {47, false}, {48, true}, {48, false}}, {}},
      {FLAPS_UP_DOWN,
       "TRTRTR",
       {{47, true}, {47, false}, {48, true}, {48, false}, {47, true}, {47, false}},
       {}},
      {FLAPS_EXTEND_1, "TRTR", {{48, true}, {48, false}, {48, true}, {48, false}}, {}},
      {FLAPS_RETRACT_1, "TR", {{47, true}, {47, false}}, {}},
      {ELEV_TRIM_NOSE_UP, "TRTR", {}, {72, 72}},
      {ELEV_TRIM_NOSE_DOWN, "TR", {}, {71}},
      {XPDR_IDENT, "TRTR", {}, {93, 93}},
      {AP_GPS_HOLD, "TRTR", {}, {13, 13}},
      {AP_GPS_HOLD, "10", {}, {13, 13}},
      {ENG_3_START, "TR", {{4, true}, {4, false}}, {}},
      {ENG_1_START, "10", {{2, true}, {2, false}}, {}},
      {ENG_8_START, "TR", {{9, true}, {9, false}}, {}},
      {ENG_ALL_START, "1", {{1, true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(functionName(c.id)) + " " + c.presses);
    xpsim::ClearRecords();
    SwitchBinding b = button(c.id);
    for (const char* p = c.presses; *p; ++p) {
      switch (*p) {
        case 'T':
          b.act(SwitchAction::Toggle);
          break;
        case 'R':
          b.act(SwitchAction::Release);
          break;
        case '1':
          b.act(SwitchAction::On);
          break;
        case '0':
          b.act(SwitchAction::Off);
          break;
      }
    }
    EXPECT_EQ(Buttons(), c.buttons);
    EXPECT_EQ(Keys(), c.keys);
    // Cleared only after the comparisons, so whatever it does to a command still held, as in the
    // last case, stays out of the expected events.
    b.clear();
  }
}

TEST_F(FactoryTest, StarterHeldForTheButtonsTimeAndLetGoOnReassignment) {
  SwitchBinding b = button(ENG_3_START);
  b.act(SwitchAction::Toggle);
  xpsim::RunFrames(45);
  EXPECT_TRUE(xpsim::IsButtonHeld(4));
  // Rebinding has to end the starter itself, because the button's later release will go to the new
  // function and never reach the old one.
  bindFunction(BATTERY_MASTER, nullptr, &b, -1, -1);  // settings changed while held
  EXPECT_FALSE(xpsim::IsButtonHeld(4));
  const auto& events = xpsim::ButtonEvents();
  ASSERT_EQ(events.size(), 2u);
  // The end falls in the very frame of the rebinding: 45 frames were run in between, and no delay
  // is added.
  EXPECT_EQ(events[1].frame - events[0].frame, 45);
}

TEST_F(FactoryTest, TransponderIdentLightsWhileIdenting) {
  const char* ident = "sim/cockpit/radios/transponder_id";
  SwitchBinding b = button(XPDR_IDENT);
  Set(ident, 1);
  b.refreshState();
  EXPECT_EQ(b.state(), 1);
  Set(ident, 0);
  b.refreshState();
  EXPECT_EQ(b.state(), 0);

  const char* mode = "sim/cockpit/radios/transponder_mode";
  SwitchBinding stby = button(XPDR_STBY);
  stby.act(SwitchAction::On);
  EXPECT_EQ(Get(mode), 2);
  stby.act(SwitchAction::Off);
  EXPECT_EQ(Get(mode), 1);
}

// Key rows on variables no plugin may write: the LED follows the variable.
TEST_F(FactoryTest, KeyRowsReadTheirStateBack) {
  // The second value is one that must leave the light off. For AP_GPS_HOLD this is 13, another
  // heading mode, so a check for any mode above 0 would fail.
  const struct {
    int id;
    const char* path;
    int on;
    int other;
  } cases[] = {
      {XPDR_IDENT, "sim/cockpit/radios/transponder_id", 1, 0},
      {AP_GPS_HOLD, "sim/cockpit/autopilot/heading_mode", 14, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(functionName(c.id));
    Set(c.path, c.on);
    SwitchBinding b = button(c.id);
    EXPECT_EQ(b.kind(), SwitchBindingKind::CommandOrKey);
    // No refresh has run yet: binding alone must already show the variable's value.
    EXPECT_EQ(b.state(), 1);
    Set(c.path, c.other);
    b.refreshState();
    EXPECT_EQ(b.state(), 0);
  }
}

TEST_F(FactoryTest, AutopilotModesToggleThroughThePublishedDatarefs) {
  // Writing a published mode sends the simulator's key; the LED reads the mode back.
  SwitchBinding hdg = button(AP_HDG_HOLD);
  press(hdg);
  press(hdg);
  // Each press writes the published mode once, and any write there toggles, so two presses send
  // key 12 twice.
  EXPECT_EQ(Keys(), (std::vector<int>{12, 12}));

  xpsim::ClearRecords();
  SwitchBinding appr = button(AP_APPR_HOLD);
  press(appr);
  EXPECT_EQ(Keys(), (std::vector<int>{15, 18}));  // horizontal, then vertical navigation
  // Approach drives two modes and lights only when both are on: 512 | 2048 has the bits for hnav
  // and vnav, and 512 alone puts the light out.
  Set("sim/cockpit/autopilot/autopilot_state", 512 | 2048);
  appr.refreshState();
  EXPECT_EQ(appr.state(), 1);
  Set("sim/cockpit/autopilot/autopilot_state", 512);
  appr.refreshState();
  EXPECT_EQ(appr.state(), 0);

  // Master and flight director share one variable.
  SwitchBinding master = button(AP_MASTER), fd = button(AP_FLIGHT_DIR);
  master.act(SwitchAction::On);
  // The master writes 2 into the shared variable. The flight director has to compare with its own
  // value, since a test for anything but 0 would light both.
  EXPECT_EQ(Get("sim/cockpit/autopilot/autopilot_mode"), 2);
  master.refreshState();
  fd.refreshState();
  EXPECT_EQ(master.state(), 1);
  EXPECT_EQ(fd.state(), 0);
}

// A press acts on what the simulator holds at the press. Each case is read once in a
// refresh pass, as the half-second refresh reads it; then the simulator changes and the
// control acts within the same half second.
TEST_F(FactoryTest, ActionsStartFromTheSimulatorsValueAtThePress) {
  // The value of the last refresh and the value at the press always differ, so a toggle that
  // started from the remembered one would leave the opposite result. In the first case the refresh
  // saw 0, the lights are now 1 and the press must give 0; working from the old 0 would write 1
  // again.
  struct Case {
    const char* what;
    int id;
    const char* path;
    int index;
    double refreshed;  // what the last refresh saw
    double now;        // what the simulator holds at the press
    double after;      // what the press leaves
  };
  const Case cases[] = {
      {"lights turned on elsewhere", LANDING_LTS, "sim/cockpit/electrical/landing_lights_on", 0,
       0, 1, 0},
      {"lights turned off elsewhere", LANDING_LTS, "sim/cockpit/electrical/landing_lights_on",
       0, 1, 0, 1},
      {"float", PANEL_LTS, "sim/cockpit/electrical/cockpit_lights", 0, 0, 1, 0},
      {"float set elsewhere", PARKING_BRAKE, "sim/flightmodel/controls/parkbrake", 0, 1, 0, 1},
      {"one engine's element", ENG_2_FUEL_PUMP, "sim/cockpit/engine/fuel_pump_on", 1, 0, 1, 0},
      {"all engines, led by the first", ENG_ALL_FUEL_RUN_CUTOFF,
       "sim/flightmodel/engine/ENGN_mixt", 0, 1, 0, 1},
      {"the gear handle", LANDING_GEAR, "sim/cockpit/switches/gear_handle_status", 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.path, c.refreshed, c.index);
    SwitchBinding b = button(c.id);
    {
      // The pass covers the refresh alone and ends with this block, before the simulator's value
      // changes and the button acts.
      SourcePass pass;
      b.refreshState();
    }
    Set(c.path, c.now, c.index);
    b.act(SwitchAction::Toggle);
    EXPECT_EQ(Get(c.path, c.index), c.after);
    // The binding shows the new state at once, without waiting for the next refresh.
    EXPECT_EQ(b.state(), static_cast<int>(c.after));  // every row's on value is 1
  }
  // The all-engines row writes every engine it addresses from that one value.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Get("sim/flightmodel/engine/ENGN_mixt", i), 1) << i;

  // A knob steps from the value now.
  const char* heading = "sim/cockpit/autopilot/heading_mag";
  Set(heading, 45);
  DisplayValue* knob = nullptr;
  bindFunction(AP_HEADING_ADJ, &knob, nullptr, -1, -1);
  ASSERT_NE(knob, nullptr);
  {
    SourcePass pass;
    knob->refresh();
  }
  Set(heading, 90);
  knob->tune(0, 1);
  // One step up from 90 is 91. Stepping from the 45 seen at the refresh would give 46 and throw
  // the heading back.
  EXPECT_EQ(Get(heading), 91);

  // The Mach selector turned to Mach elsewhere: the press goes back to knots.
  const char* isMach = "sim/cockpit/autopilot/airspeed_is_mach";
  Set(isMach, 0);
  SwitchBinding mach = button(AP_IAS_MACH_SEL);
  {
    SourcePass pass;
    mach.refreshState();
  }
  Set(isMach, 1);
  mach.act(SwitchAction::Toggle);
  EXPECT_EQ(Get(isMach), 0);
}

// ---- Dispatch -----------------------------------------------------------------------

TEST_F(FactoryTest, DisplayFunctionsShareOneValuePerId) {
  // The dataref counts hundredths of a megahertz, so 11850 must show as 118.50.
  Set("sim/cockpit/radios/com1_freq_hz", 11850);
  DisplayValue* a = nullptr;
  DisplayValue* b = nullptr;
  SwitchBinding scratch;
  bindFunction(COM1_ACTIVE, &a, &scratch, -1, -1);
  bindFunction(COM1_ACTIVE, &b, nullptr, -1, -1);
  ASSERT_NE(a, nullptr);
  // The same pointer comes back for the same id. Displays bound to one function therefore share
  // one value, and a change made through one appears on the others.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, sharedDisplayValue(COM1_ACTIVE));
  EXPECT_EQ(a->functionId(), COM1_ACTIVE);
  EXPECT_STREQ(a->text(), "118.50");
  EXPECT_EQ(scratch.functionId(), 0);  // a display leaves the switch binding alone

  // Knob-adjustable switch-range ids are display values too.
  DisplayValue* feed = nullptr;
  bindFunction(FUEL_FEED, &feed, nullptr, -1, -1);
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->functionId(), FUEL_FEED);

  // Id 0 unbinds the display; ids without a display value leave it as it was.
  for (int id : std::initializer_list<int>{COM1_NAV1_TOGGLE, XPDR_VFR_SET, AILERON_TRIM_LEFT,
                                           MAP_RANGE, MAX_AVIONIC, BATTERY_MASTER, FLAPS,
                                           MAX_SUBSYSTEM, ENG_ALL_PROP_PITCH, AP_FLCH, 222, -5}) {
    // The slot starts with a real pointer, so an id that leaves it alone can be told from NADA,
    // which sets it to null.
    DisplayValue* slot = a;
    bindFunction(id, &slot, nullptr, -1, -1);
    EXPECT_EQ(slot, a) << id;
  }
  DisplayValue* slot = a;
  bindFunction(NADA, &slot, nullptr, -1, -1);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(sharedDisplayValue(BATTERY_MASTER), nullptr);
}

// The button first gets a working function. If an id without a binding left the old one in place,
// the Toggle would switch the battery off. Each such id has to clear the binding instead, even
// with a unit and model named.
TEST_F(FactoryTest, IdsWithoutBindingGiveAButtonNoFunction) {
  const char* battery = "sim/cockpit/electrical/battery_on";
  for (int id : std::initializer_list<int>{
           COM1_NAV1_TOGGLE, COM2_NAV2_TOGGLE, ADF_XPDR_TOGGLE, XPDR_VFR_SET, AILERON_TRIM_LEFT,
           AILERON_TRIM_RIGHT, RUDDER_TRIM_LEFT, RUDDER_TRIM_RIGHT, MAP_RANGE, MAX_AVIONIC,
           MAX_SUBSYSTEM, FLAPS, ENG_2_THROTTLE,
           // display values in the switch range have nothing to do on a button
           EFIS_ND_MODE_SEL, EFIS_ND_RANGE_SEL, FUEL_FEED, FUEL_TRANSFER_TO, ELEV_TRIM,
           AILERON_TRIM, RUDDER_TRIM, ROTOR_TRIM, AUTO_BRAKE, 222, -1}) {
    SCOPED_TRACE(id);
    Set(battery, 1);
    SwitchBinding b = button(BATTERY_MASTER);
    ASSERT_EQ(b.state(), 1);
    bindFunction(id, nullptr, &b, 0, 1);
    EXPECT_EQ(b.functionId(), 0);
    EXPECT_EQ(b.state(), 0);
    b.act(SwitchAction::Toggle);
    EXPECT_EQ(Get(battery), 1);
  }
  EXPECT_TRUE(xpsim::KeyStrokes().empty());
  EXPECT_TRUE(xpsim::ButtonEvents().empty());
}

// Here each family has a unit and the button names one that exists, so the empty selection list
// comes from the id itself and not from a missing radio.
TEST_F(FactoryTest, MapRangeOnAButtonSelectsNothing) {
  SetRadioUnits(1, 1, 1);
  SwitchBinding b = button(MAP_RANGE, 0, 1);
  b.act(SwitchAction::Toggle);
  EXPECT_TRUE(Radio(1, 0).selections.empty());
  EXPECT_EQ(b.functionId(), 0);
}

// ---- Radio selection ----------------------------------------------------------------

TEST_F(FactoryTest, DisplayFunctionOnAButtonSelectsItOnTheNamedRadio) {
  SetRadioUnits(1, 2, 0);
  // Setting value "OVR8_2_FUNC_COM1_ACTIVE": OV-R8 (1), unit 2 (index 1).
  SwitchBinding b = button(lookupFunctionId("OVR8_2_FUNC_COM1_ACTIVE"), 1, 1);
  EXPECT_EQ(b.kind(), SwitchBindingKind::RadioSelect);
  EXPECT_EQ(b.state(), 0);
  b.act(SwitchAction::Toggle);
  b.act(SwitchAction::Release);
  // A single entry shows that Toggle selects and Release does not. The neighbouring unit and the
  // other family stay untouched, so unit and model are not mixed up.
  EXPECT_EQ(Radio(1, 1).selections, (std::vector<int>{COM1_ACTIVE}));
  EXPECT_TRUE(Radio(1, 0).selections.empty());
  EXPECT_TRUE(Radio(0, 0).selections.empty());
  b.refreshState();
  EXPECT_EQ(b.state(), 1);
  Radio(1, 1).current = NAV1_ACTIVE;  // the radio's own mode button moved on
  b.refreshState();
  EXPECT_EQ(b.state(), 0);
  b.act(SwitchAction::On);
  b.act(SwitchAction::Off);  // a switch selects in either position
  // One selection came from the Toggle, one from On and one from Off.
  EXPECT_EQ(Radio(1, 1).selections.size(), 3u);
}

TEST_F(FactoryTest, GroupsAndSwapsSelectOnRadios) {
  SetRadioUnits(1, 0, 1);
  SwitchBinding inst = button(FUNC_INST, 0, 0);
  inst.act(SwitchAction::Toggle);
  EXPECT_EQ(Radio(0, 0).current, FUNC_INST);
  inst.refreshState();
  EXPECT_EQ(inst.state(), 1);

  // On an OV-RDU: COM1 and COM2 (NAV1 and NAV2) change places keeping the role.
  struct Case {
    // A toggle swaps within its own pair and keeps the role: COM1_DUAL becomes COM2_DUAL, and
    // COM2_ACTIVE becomes COM1_ACTIVE. Anything outside the pair, such as a NAV function under the
    // COM toggle, stays as shown. The light is on while the second radio of the pair is shown.
    int target;
    int shown;
    int after;
    int lit;  // state for `shown`
  };
  const Case cases[] = {
      {COM1_COM2_TOGGLE, COM1_ACTIVE, COM2_ACTIVE, 0},
      {COM1_COM2_TOGGLE, COM1_STANDBY, COM2_STANDBY, 0},
      {COM1_COM2_TOGGLE, COM1_DUAL, COM2_DUAL, 0},
      {COM1_COM2_TOGGLE, COM2_DUAL, COM1_DUAL, 1},
      {COM1_COM2_TOGGLE, COM2_ACTIVE, COM1_ACTIVE, 1},
      {COM1_COM2_TOGGLE, NAV1_ACTIVE, NAV1_ACTIVE, 0},
      {COM1_COM2_TOGGLE, NADA, NADA, 0},
      {NAV1_NAV2_TOGGLE, NAV1_ACTIVE, NAV2_ACTIVE, 0},
      {NAV1_NAV2_TOGGLE, NAV1_DUAL, NAV2_DUAL, 0},
      {NAV1_NAV2_TOGGLE, NAV2_STANDBY, NAV1_STANDBY, 1},
      {NAV1_NAV2_TOGGLE, COM2_DUAL, COM2_DUAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(functionName(c.target)) + " " + functionName(c.shown));
    // Set up again for each case, because the number of selections checked below has to start at
    // zero.
    SetRadioUnits(0, 0, 1);
    Radio(2, 0).current = c.shown;
    SwitchBinding b = button(c.target, 0, 2);
    // Read before the press, so it belongs to the function shown at the start and not to the one
    // selected afterwards.
    EXPECT_EQ(b.state(), c.lit);
    b.act(SwitchAction::Toggle);
    EXPECT_EQ(Radio(2, 0).current, c.after);
    EXPECT_EQ(Radio(2, 0).selections.size(), 1u);  // redrawn even when nothing changed
    b.act(SwitchAction::Release);
    EXPECT_EQ(Radio(2, 0).selections.size(), 1u);
  }

  // On the other families the toggle ids are selected as they are.
  SetRadioUnits(1, 0, 0);
  SwitchBinding other = button(COM1_COM2_TOGGLE, 0, 0);
  other.act(SwitchAction::Toggle);
  EXPECT_EQ(Radio(0, 0).current, COM1_COM2_TOGGLE);
}

// The cases cover a unit past the end, a unit of -1, and models below and above the three
// families. Each family does have a unit 0, so a bad index that fell back to the first radio would
// show up in its selections.
TEST_F(FactoryTest, RadioSelectionOfAMissingUnitDoesNothing) {
  SetRadioUnits(1, 1, 1);
  struct Case {
    int unit, model;
  };
  const Case cases[] = {{1, 0}, {-1, 1}, {0, 3}, {0, -1}, {-1, -1}, {5, 2}};
  for (const Case& c : cases) {
    SwitchBinding b = button(COM2_STANDBY, c.unit, c.model);
    b.act(SwitchAction::Toggle);
    b.refreshState();
    EXPECT_EQ(b.state(), 0);
  }
  for (int m = 0; m < 3; ++m) EXPECT_TRUE(Radio(m, 0).selections.empty());
  // NADA on a button stays inert even with a unit named.
  SwitchBinding none = button(NADA, 0, 0);
  none.act(SwitchAction::Toggle);
  EXPECT_TRUE(Radio(0, 0).selections.empty());
}

}  // namespace
}  // namespace xpov
