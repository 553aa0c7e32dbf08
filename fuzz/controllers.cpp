// Every controller of the controller table in the simulated X-Plane: configured from
// settings values as the unit's section could hold them, fed input reports through its
// model's decoder and the input callback, with simulator state changing underneath
// (power, any dataref, NaN and huge values included). Checked: DecodeReport keeps to its
// capacity and its count, the event queue never overfills and a drain hands on every
// queued event, no controller throws, and the simulator saw no misuse of its SDK.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/guard.h"
#include "base/log.h"
#include "base/numbers.h"
#include "bindings/autopilot_datarefs.h"
#include "bindings/catalogue.h"
#include "bindings/power.h"
#include "bindings/radio_families.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/model_table.h"
#include "controllers/unit_config.h"
#include "device/models.h"
#include "fuzz_check.h"
#include "settings/unit_settings.h"
#include "xpsim/sim.h"

using namespace xpov;

namespace {

constexpr int kUnits = 3;
// Filled once at start-up and indexed like kProfiles, so an input picks a profile and its paths
// with one number.
std::vector<std::string> gPaths[3];  // datarefs of each profile
const char* const kProfiles[] = {"xp12", "xp11", "legacy"};

// A cursor over the fuzzer's input, which it does not own. Reading past the end gives 0 instead of
// failing, so an operation cut off halfway still runs to its end on zeros.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // The cast makes the result signed, -32768 to 32767: two bytes of 0xFF give -1.
  int next16() { return static_cast<int16_t>(next() | next() << 8); }
  bool empty() const { return n == 0; }
};

// A value the unit's section could hold for a function key: a catalogue name, a
// radio-selection value, or a short text of its own.
std::string FunctionValue(Bytes& in) {
  const uint8_t kind = in.next();
  const int id = in.next() % kFunctionCount;
  switch (kind % 4) {
    case 0: return functionName(id);
    // Picks 1 and 1 give "OVR8_2_FUNC_" and the function's name. The numbers include zero, a
    // negative, one too long for an int and none at all, to try the parser's limits.
    case 1: {
      static const char* const kFamilies[] = {"OVR1_", "OVR8_", "OVRDU_"};
      std::string v = kFamilies[in.next() % 3];
      static const char* const kNumbers[] = {"1", "2", "3", "0", "-1", "33", "99999999999", ""};
      v += kNumbers[in.next() % 8];
      return v + "_FUNC_" + functionName(id);
    }
    case 2: return "";
    default: {
      std::string v;
      const int length = in.next() % 12;
      // The remainder plus 32 stays within 32 to 126, printable ASCII.
      for (int i = 0; i < length; ++i) v += static_cast<char>(in.next() % 95 + 32);
      return v;
    }
  }
}

// A unit's configuration as ReadUnitConfiguration builds it, from values instead of a file.
UnitConfiguration Configuration(const ControllerModel& row, int unit, Bytes& in) {
  UnitConfiguration c;
  c.modelCode = row.code;
  c.unitIndex = unit;
  // Stops at the smaller of the row's count and kMaxUnitKeys, so a long row adds no more than
  // kMaxUnitKeys assignments.
  for (int i = 0; i < row.keyCount && i < kMaxUnitKeys; ++i) {
    const UnitKey& k = row.keys[i];
    const std::string value = in.next() & 1 ? std::string(k.defaultValue) : FunctionValue(in);
    UnitAssignment& a = c.assignments[c.assignmentCount++];
    a.key = k.key;
    a.functionId = lookupFunctionId(value.c_str());
    // Starting values for the radio target, set before ParseRadioTarget is handed their addresses.
    // Keys without a radio rule keep -1 for both.
    a.targetUnit = k.radio == RadioTargetRule::ParsedSelf ? unit : -1;
    a.targetModel = k.radio == RadioTargetRule::ParsedSelf ? 2 : -1;
    if (k.radio != RadioTargetRule::None) ParseRadioTarget(value.c_str(), &a.targetModel, &a.targetUnit);
  }
  for (int i = 0; i < row.numberCount && i < kMaxNumberKeys; ++i) {
    const NumberKey& n = row.numbers[i];
    static const char* const kTexts[] = {"1", "0", "-1", "10", "11", "0.5", "-0.25", "2.5", "1e30", "-1e31",
                                         "nan", "inf", "x", "", "2147483648", "-7"};
    const char* text = in.next() & 1 ? n.defaultValue : kTexts[in.next() % 16];
    float v = n.whole ? static_cast<float>(ParseLeadingInt(text)) : ParseLeadingDecimal(text);
    // A row whose min is above its max has no limits, and the value stays as parsed. A NaN would
    // fail both comparisons and pass through too.
    if (n.min <= n.max) v = v < n.min ? n.min : v > n.max ? n.max : v;
    c.numbers[c.numberCount++] = v;
  }
  return c;
}

double Value(Bytes& in) {
  static const double kValues[] = {0, 1, -1, 2, 0.5, 100, 118.5, 1e9, -1e9, 1e300, 3e38, -3e38,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), 65535};
  // Bytes below 16 pick a special value. Otherwise the next two bytes are the number, whole when b
  // is a multiple of 4 and in hundredths if not: 250 becomes 250 after b = 16, but 2.5 after b =
  // 17.
  const uint8_t b = in.next();
  if (b < 16) return kValues[b];
  return static_cast<double>(in.next16()) / (b % 4 == 0 ? 1.0 : 100.0);
}

// Each try uses up a byte, and rows without a create function are passed over. Null when every try
// hit such a row, which ends the caller's loop.
const ControllerModel* Row(Bytes& in) {
  const int n = ControllerModelCount();
  for (int tries = 0; tries < n; ++tries) {
    const ControllerModel& row = ControllerModels()[in.next() % n];
    if (row.create != nullptr) return &row;
  }
  return nullptr;
}

// Shrinking to 0 before growing keeps one input's controllers from carrying over into the next.
// The queue is emptied last, so no event of the old ones is left for the new.
void FreshControllers(bool fresh) {
  ForEachControllerModel([&](const ControllerModel& row) {
    ResizeControllers(row.code, 0);
    if (fresh) ResizeControllers(row.code, kUnits);
  });
  EventQueue().discardAll();
}

// One input report of the model through its decoder: the record a reader thread hands on.
void Report(const ControllerModel& row, Bytes& in, uint8_t* record) {
  const int modelRow = device::ModelRowOfCode(row.code);
  FUZZ_CHECK(modelRow >= 0, "%s has no device row", row.name);
  const device::ModelInfo& m = device::kModels[modelRow];
  uint8_t report[device::kMaxInputBytes] = {};
  for (int i = 0; i < m.inputBytes; ++i) report[i] = in.next();
  // The caller uses one buffer for all reports, so bytes this decoder leaves alone must not still
  // hold another model's record.
  std::memset(record, 0, device::kMaxRecord);
  m.decode(report, record);
}

// The reader thread's step without the queue: a capacity of any size is kept to.
void DecodeDirect(ModuleController& c, const uint8_t* record, int capacity) {
  // One slot more than a report may fill, and each slot marked with INT_MIN, so a write past the
  // end shows up.
  ControlChange changes[kMaxChangesPerReport + 1];
  for (ControlChange& ch : changes) ch = {INT_MIN, INT_MIN};
  const int found = c.DecodeReport(record, changes, capacity);
  FUZZ_CHECK(found >= 0 && found <= kMaxChangesPerReport, "found %d", found);
  for (int i = 0; i <= kMaxChangesPerReport; ++i) {
    const bool written = changes[i].control != INT_MIN || changes[i].value != INT_MIN;
    // The count may exceed the capacity, but the writes may not: with found 5 and capacity 2,
    // slots 0 and 1 must have changed and all later ones must still hold the mark.
    FUZZ_CHECK(written == (i < found && i < capacity), "change %d of %d, capacity %d", i, found, capacity);
  }
  for (int i = 0; i < found && i < capacity; ++i) c.HandleControl(changes[i].control, changes[i].value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each input starts a fresh simulated X-Plane; its folder in memory when there is one.
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  for (int p = 0; p < 3; ++p) {
    xpsim::Reset(kProfiles[p]);
    gPaths[p] = xpsim::DatarefPaths();
  }
  SetDebugLevel(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Returning -1 tells libFuzzer to keep the input out of its corpus.
  if (size > 4096) return -1;
  Bytes in{data, size};
  const int profile = in.next() % 3;
  xpsim::Reset(kProfiles[profile]);
  forgetPowerDatarefs();
  registerAutopilotDatarefs();
  // The count runs on from input to input, so only a rise during this one matters.
  const unsigned failuresBefore = FailureCount();
  FreshControllers(true);
  ForEachControllerModel([&](const ControllerModel& row) {
    // An even byte leaves the unit unconfigured, so the operations below also meet controllers in
    // that state. FindController needs no null check here, as FreshControllers has just made units
    // 0 to 2.
    for (int unit = 0; unit < kUnits; ++unit)
      if (in.next() & 1) FindController(row.code, unit)->Configure(Configuration(row, unit, in));
  });

  alignas(8) uint8_t record[device::kMaxRecord];
  const std::vector<std::string>& paths = gPaths[profile];
  for (int op = 0; op < 400 && !in.empty(); ++op) {
    const uint8_t what = in.next();
    const ControllerModel* row = Row(in);
    if (row == nullptr) break;
    const int unit = in.next() % (kUnits + 1);  // one past the last: no controller
    ModuleController* c = FindController(row->code, unit);
    // The remainder picks the operation and the high bits its variant: 130 is a report followed by
    // a checked drain, 2 a report left in the queue.
    switch (what % 10) {
      case 0:
      case 1:
      case 2: {
        Report(*row, in, record);
        // Called even when c is null, since a report may arrive for a unit that has no controller.
        ModuleInputCallback(row->code, unit, record);
        FUZZ_CHECK(EventQueue().size() <= ControlEventQueue::kCapacity, "queue overfull");
        if (what & 0x80) {
          const int queued = EventQueue().size();
          // The size is taken before the drain, and the drain must run first in this condition for
          // the second size to mean anything.
          FUZZ_CHECK(DrainControlEvents() == queued && EventQueue().size() == 0, "drain");
        }
        break;
      }
      case 3:
        Report(*row, in, record);
        if (c) DecodeDirect(*c, record, in.next() % (kMaxChangesPerReport + 1));
        break;
      case 4: {
        const int control = static_cast<int8_t>(in.next());
        const int value = in.next16();
        if (c) c->HandleControl(control, value);
        break;
      }
      case 5:
      case 6: {
        static const char* const kPower[] = {"sim/cockpit/electrical/battery_on", "sim/cockpit/electrical/avionics_on",
                                             "sim/operation/failures/rel_esys", "sim/flightmodel/engine/ENGN_bat_volt"};
        const uint8_t pick = in.next();
        // The mask clears the sign bit, so the index cannot be negative. About one pick in eight
        // goes to the power datarefs.
        const std::string& path = pick < 32 ? std::string(kPower[pick % 4])
                                             : paths[static_cast<size_t>(in.next16() & 0x7FFF) % paths.size()];
        const int size = xpsim::DatarefSize(path);
        const int index = size > 1 ? in.next() % size : 0;
        const double value = Value(in);
        // A size of 0 or less means there is nothing to set; the bytes for the value are used up
        // all the same.
        if (size > 0) xpsim::SetValue(path, value, index);
        break;
      }
      case 7:
        if (what & 0x80) RefreshAllControllers();
        else if (c) c->Update();
        break;
      case 8:
        if (what & 0x80) DrainControlEvents();
        else if (c) c->Refresh();
        break;
      case 9:
        // Of the bytes ending up here, 9 configures again, 29 blanks one unit, 39 blanks all and
        // 49 reads the input state.
        switch ((what >> 4) % 4) {
          case 0: if (c) c->Configure(Configuration(*row, unit, in)); break;
          case 1: if (c) c->Blank(); break;
          case 2: BlankAllControllers(); break;
          case 3: if (c) c->ReadInputState(); break;
        }
        break;
    }
  }
  // Events still queued are handled while their controllers exist; only then are these refreshed,
  // blanked and removed.
  DrainControlEvents();
  RefreshAllControllers();
  BlankAllControllers();
  FreshControllers(false);
  unregisterAutopilotDatarefs();
  forgetPowerDatarefs();
  // Checked after the teardown, so that failures in the last drain, refresh and blanking count as
  // well.
  FUZZ_CHECK(FailureCount() == failuresBefore, "a controller threw: %s", xpsim::LogText().c_str());
  for (const std::string& w : xpsim::Warnings()) FUZZ_CHECK(false, "simulator warning: %s", w.c_str());
  return 0;
}
