// Datarefs of the simulated X-Plane: what each profile publishes, X-Plane's access
// semantics (arrays, wrong types, read-only), and plugin accessors.
#include <gtest/gtest.h>

#include <cmath>

#include "sdk/xplm.h"
#include "xpsim/sim.h"

namespace {

// Checks the simulated dataref table and the SDK calls that reach it. Tests set up a session with
// Reset or SetProfile, look up handles by name, then go in through two doors: the XPLM functions,
// which obey types and write permission as a plugin would meet them, and the xpsim functions,
// which act as the simulator itself. Later tests publish datarefs backed by the small accessor
// functions and globals further down. All of this state is global, so each test starts with a
// Reset, after which older handles no longer count.
struct ProfileCase {
  const char* profile;
  const char* path;
  int types;  // 0: absent
  // Elements in an array, 1 for a single value, 0 when the profile lacks the dataref.
  int size;
  bool writable;
};

TEST(Datarefs, EachProfilePublishesXPlanesTypesSizesAndWritability) {
  const ProfileCase cases[] = {
      {"xp12", "sim/cockpit/radios/com1_freq_hz", xplmType_Int, 1, true},
      {"xp12", "sim/flightmodel/engine/ENGN_thro", xplmType_FloatArray, 16, true},
      {"xp11", "sim/flightmodel/engine/ENGN_thro", xplmType_FloatArray, 8, true},
      {"xp12", "sim/aircraft/prop/acf_en_type", xplmType_IntArray, 16, false},
      {"xp11", "sim/aircraft/prop/acf_en_type", xplmType_IntArray, 8, false},
      {"xp12", "sim/cockpit/electrical/generator_on", xplmType_IntArray, 8, true},
      {"xp12", "sim/cockpit/engine/inverter_on", xplmType_IntArray, 2, true},
      {"xp12", "sim/aircraft/parts/acf_gear_deploy", xplmType_FloatArray, 10, true},
      {"xp11", "sim/aircraft/parts/acf_gear_deploy", xplmType_FloatArray, 10, true},
      {"xp12", "sim/graphics/colors/menu_text_rgb", xplmType_FloatArray, 3, false},
      {"xp12", "sim/aircraft/controls/acf_RSC_redline_prp", xplmType_Float, 1, false},
      {"xp11", "sim/aircraft/controls/acf_RSC_redline_prp", xplmType_Float, 1, true},
      {"xp12", "sim/cockpit/autopilot/heading_mode", xplmType_Int, 1, false},
      {"xp12", "sim/weather/sigma", xplmType_Float, 1, false},
      // Removed in 12, present in 11 and legacy.
      {"xp12", "sim/flightmodel/controls/rot_trim", 0, 0, false},
      {"xp11", "sim/flightmodel/controls/rot_trim", xplmType_Float, 1, true},
      {"legacy", "sim/flightmodel/controls/rot_trim", xplmType_Float, 1, true},
      // Legacy lacks autopilot_state and the magnetic course and heading.
      {"xp11", "sim/cockpit/autopilot/autopilot_state", xplmType_Int, 1, true},
      {"legacy", "sim/cockpit/autopilot/autopilot_state", 0, 0, false},
      {"legacy", "sim/cockpit/autopilot/heading_mag", 0, 0, false},
      {"legacy", "sim/cockpit/radios/nav1_obs_degm", 0, 0, false},
      {"legacy", "sim/cockpit/radios/nav2_obs_degm", 0, 0, false},
      {"legacy", "sim/cockpit/autopilot/heading", xplmType_Float, 1, true},
      {"legacy", "sim/cockpit/radios/nav1_obs_degt", xplmType_Float, 1, true},
      // Names X-Plane never published.
      {"xp12", "sim/aircraft/engines/acf_num_engines", 0, 0, false},
      {"xp11", "sim/cockpit/autopilot/approach_selector", 0, 0, false},
      {"xp12", "sim/graphics/colors/menu_bkgnd_rgb", 0, 0, false},
      {"xp12", "sim/aircraft/engine/acf_num_engines", xplmType_Int, 1, true},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.path);
    xpsim::Reset(c.profile);
    XPLMDataRef ref = XPLMFindDataRef(c.path);
    EXPECT_EQ(ref != nullptr, c.types != 0);
    // For an absent path ref is null here, and the queries must then answer 0 and not fail.
    EXPECT_EQ(XPLMGetDataRefTypes(ref), c.types);
    EXPECT_EQ(XPLMCanWriteDataRef(ref), c.writable ? 1 : 0);
    EXPECT_EQ(xpsim::DatarefSize(c.path), c.size);
    if (c.types & xplmType_IntArray) {
      // A null buffer asks for the size of the array and copies nothing.
      EXPECT_EQ(XPLMGetDatavi(ref, nullptr, 0, 0), c.size);
    }
    if (c.types & xplmType_FloatArray) {
      EXPECT_EQ(XPLMGetDatavf(ref, nullptr, 0, 0), c.size);
    }
  }
}

// The two ways to choose a profile refuse differently: Reset throws, while SetProfile returns
// false and leaves the current profile in place.
TEST(Datarefs, UnknownProfileIsRefused) {
  EXPECT_THROW(xpsim::Reset("xp10"), std::invalid_argument);
  xpsim::Reset();
  EXPECT_FALSE(xpsim::SetProfile("xp10"));
  EXPECT_EQ(xpsim::Profile(), "xp12");
}

TEST(Datarefs, ParkedAircraftWithPowerOn) {
  xpsim::Reset();
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/electrical/battery_on"), 1);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/electrical/avionics_on"), 1);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/radios/com1_freq_hz"), 11850);
  EXPECT_FLOAT_EQ(xpsim::GetValue("sim/flightmodel/engine/ENGN_bat_volt", 0), 28);
  EXPECT_FLOAT_EQ(xpsim::GetValue("sim/flightmodel/engine/ENGN_bat_volt", 15), 28);
  EXPECT_EQ(xpsim::GetValue("sim/aircraft/engine/acf_num_engines"), 1);
  EXPECT_EQ(xpsim::GetValue("sim/operation/failures/rel_esys"), 0);
  // Every path the table holds is in the session, with a value of its own type.
  for (const std::string& p : xpsim::DatarefPaths()) EXPECT_GT(xpsim::DatarefSize(p), 0) << p;
}

struct ArrayCase {
  int offset, max;
  int copied;
};

TEST(Datarefs, ArrayReadsCopyWhatFitsAndReportTheCount) {
  xpsim::Reset("xp11");  // ENGN_thro float[8]
  XPLMDataRef ref = XPLMFindDataRef("sim/flightmodel/engine/ENGN_thro");
  // Element i holds 0.1 * (i + 1), so a value read back tells which element it came from.
  for (int i = 0; i < 8; ++i) xpsim::SetValue("sim/flightmodel/engine/ENGN_thro", 0.1 * (i + 1), i);
  // Offset 6 with room for 4 copies 2, since 8 - 6 = 2 remain. A negative offset copies nothing;
  // it is not moved up to 0.
  const ArrayCase cases[] = {{0, 8, 8}, {0, 16, 8}, {6, 4, 2}, {7, 1, 1}, {8, 1, 0},
                             {20, 4, 0}, {-1, 4, 0}, {2, 0, 0}, {3, 2, 2}};
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " max " + std::to_string(c.max));
    float out[16];
    // The marker shows where copying stopped. No case copies more than 8 of the 16 slots, so
    // out[c.copied] is always inside the buffer.
    std::fill(std::begin(out), std::end(out), -7.0f);
    EXPECT_EQ(XPLMGetDatavf(ref, out, c.offset, c.max), c.copied);
    for (int i = 0; i < c.copied; ++i) EXPECT_FLOAT_EQ(out[i], 0.1f * (c.offset + i + 1));
    EXPECT_EQ(out[c.copied], -7.0f) << "wrote past what it reported";
  }
}

TEST(Datarefs, ArrayWritesAreClippedAtTheEnd) {
  xpsim::Reset();
  XPLMDataRef inverter = XPLMFindDataRef("sim/cockpit/engine/inverter_on");  // int[2]
  int ones[4] = {1, 1, 1, 1};
  // The arguments are offset 4, count 1: wholly past the end of a two-element array, so the write
  // must not land on another element.
  XPLMSetDatavi(inverter, ones, 4, 1);  // engine 5's inverter: nothing
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/engine/inverter_on", 0), 0);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/engine/inverter_on", 1), 0);
  XPLMSetDatavi(inverter, ones, 1, 4);  // only element 1 exists from there
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/engine/inverter_on", 0), 0);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/engine/inverter_on", 1), 1);
  int out[2] = {};
  EXPECT_EQ(XPLMGetDatavi(inverter, out, 4, 1), 0);
}

// The SDK does not convert between types. A getter of the wrong type gives 0 even though the
// dataref has a value, and a setter of the wrong type leaves it untouched.
TEST(Datarefs, WrongTypeReadsZeroAndWritesNothing) {
  xpsim::Reset();
  XPLMDataRef intRef = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
  XPLMDataRef floatRef = XPLMFindDataRef("sim/cockpit/autopilot/altitude");
  XPLMDataRef arrayRef = XPLMFindDataRef("sim/flightmodel/engine/ENGN_thro");
  EXPECT_EQ(XPLMGetDataf(intRef), 0.0f);
  EXPECT_EQ(XPLMGetDatad(intRef), 0.0);
  EXPECT_EQ(XPLMGetDatai(floatRef), 0);
  EXPECT_EQ(XPLMGetDatai(arrayRef), 0);
  EXPECT_EQ(XPLMGetDatavi(arrayRef, nullptr, 0, 0), 0);  // a float array is not an int array
  int out[2] = {5, 5};
  EXPECT_EQ(XPLMGetDatavi(intRef, out, 0, 2), 0);
  // The 5 put there beforehand shows that the refused read left the caller's buffer alone.
  EXPECT_EQ(out[0], 5);
  XPLMSetDataf(intRef, 12345.0f);
  XPLMSetDatai(floatRef, 1);
  XPLMSetDatad(floatRef, 1.0);
  float f = 0.9f;
  XPLMSetDatavf(intRef, &f, 0, 1);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/radios/com1_freq_hz"), 11850);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/autopilot/altitude"), 5000);
  // Refused writes are not counted either.
  EXPECT_EQ(xpsim::DatarefWriteCount("sim/cockpit/radios/com1_freq_hz"), 0);
}

TEST(Datarefs, NullHandlesAreHarmlessAndJunkHandlesAreReported) {
  xpsim::Reset();
  EXPECT_EQ(XPLMGetDatai(nullptr), 0);
  XPLMSetDatai(nullptr, 3);
  EXPECT_EQ(XPLMGetDatavf(nullptr, nullptr, 0, 0), 0);
  EXPECT_TRUE(xpsim::Warnings().empty());
  int junk = 0;
  EXPECT_EQ(XPLMGetDatai(&junk), 0);
  // Null is an ordinary result of a failed lookup and passes silently; a non-null value that names
  // no dataref is a mistake by the caller and earns a warning.
  EXPECT_EQ(xpsim::Warnings().size(), 1u);
}

// Every call that takes a handle refuses one that names no dataref now, with a warning,
// whatever the value looks like: never followed, never taken for another dataref.
TEST(Datarefs, StaleAndForgedHandlesAreReportedAndNeverFollowed) {
  xpsim::Reset("xp11");
  const char* com1 = "sim/cockpit/radios/com1_freq_hz";
  XPLMDataRef beforeReset = XPLMFindDataRef(com1);
  XPLMDataRef rotTrim = XPLMFindDataRef("sim/flightmodel/controls/rot_trim");  // xp11 only
  xpsim::Reset("xp11");
  XPLMDataRef live = XPLMFindDataRef(com1);
  ASSERT_NE(live, nullptr);
  EXPECT_NE(live, beforeReset) << "a new session hands out new handles";
  int junk = 0;
  // Kept allocated until the end of the test, so its address cannot be handed out again for
  // something else in the meantime.
  XPLMDataRef heap = new int(0);
  struct Case {
    const char* what;
    XPLMDataRef ref;   // or, when null, the live handle's value moved by:
    intptr_t offset;
  };
  std::vector<Case> cases = {
      {"a stack address", &junk, 0},
      {"a heap address", heap, 0},
      {"a small number", reinterpret_cast<XPLMDataRef>(uintptr_t{1}), 0},
      {"all bits set", reinterpret_cast<XPLMDataRef>(~uintptr_t{0}), 0},
      {"the handle from before Reset", beforeReset, 0},
      {"a live handle plus one", nullptr, 1},
      {"a live handle minus one", nullptr, -1},
      {"a live handle plus 2^20", nullptr, intptr_t{1} << 20},
  };
  ASSERT_TRUE(xpsim::SetProfile("xp12"));  // the xp11 datarefs go
  cases.push_back({"a dataref of the profile before", rotTrim, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the warning count at zero for each case. It also renews the handles, so live has to
    // be looked up again before the offsets are applied to it.
    xpsim::Reset("xp12");
    live = XPLMFindDataRef(com1);
    const XPLMDataRef ref =
        c.ref ? c.ref : reinterpret_cast<XPLMDataRef>(reinterpret_cast<intptr_t>(live) + c.offset);
    // Guards the test itself: if ref happened to equal live, the calls below would be legitimate
    // and prove nothing.
    ASSERT_NE(ref, live);
    float f = 0;
    int i = 0;
    EXPECT_EQ(XPLMGetDatai(ref), 0);
    EXPECT_EQ(XPLMGetDataf(ref), 0.0f);
    EXPECT_EQ(XPLMGetDatad(ref), 0.0);
    EXPECT_EQ(XPLMGetDatavf(ref, &f, 0, 1), 0);
    EXPECT_EQ(XPLMGetDatavi(ref, &i, 0, 1), 0);
    EXPECT_EQ(XPLMGetDataRefTypes(ref), xplmType_Unknown);
    EXPECT_EQ(XPLMCanWriteDataRef(ref), 0);
    XPLMSetDatai(ref, 12000);
    XPLMSetDataf(ref, 12000);
    XPLMUnregisterDataAccessor(ref);
    // One warning for each call above that was given ref: seven that read or query, two setters
    // and the unregistering.
    EXPECT_EQ(xpsim::Warnings().size(), 10u);
    // None of these handles is null, so they must not be counted as null-handle calls.
    EXPECT_EQ(xpsim::NullHandleCalls(), 0);
    EXPECT_EQ(XPLMGetDatai(live), 11850) << "nothing written through it";
  }
  delete static_cast<int*>(heap);
}

// What XPLMFindDataRef gives for a name is the same handle for as long as the dataref
// lives: found again, across other lookups and publications, and for a published dataref
// across a profile switch.
TEST(Datarefs, AHandleStaysTheSameForTheDatarefsLife) {
  xpsim::Reset();
  std::vector<std::string> paths = xpsim::DatarefPaths();
  std::vector<XPLMDataRef> first;
  for (const std::string& p : paths) first.push_back(XPLMFindDataRef(p.c_str()));
  XPLMDataRef published = XPLMRegisterDataAccessor(
      "test/stable", xplmType_Int, 0, [](void*) { return 42; }, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(XPLMFindDataRef(paths[i].c_str()), first[i]) << paths[i];
    // Compares each handle with those before it, so two names can never share one. ASSERT_ stops
    // at the first clash, where EXPECT_ could flood the output with pairs.
    for (size_t j = 0; j < i; ++j) ASSERT_NE(first[i], first[j]) << paths[i] << " " << paths[j];
  }
  EXPECT_EQ(XPLMFindDataRef("test/stable"), published);
  // Goes away from the profile and back. Among the handles here, just the published one is
  // expected to last through this, so com1 below is looked up afresh.
  ASSERT_TRUE(xpsim::SetProfile("xp11"));
  ASSERT_TRUE(xpsim::SetProfile("xp12"));
  EXPECT_EQ(XPLMFindDataRef("test/stable"), published);
  EXPECT_EQ(XPLMGetDatai(published), 42);
  EXPECT_TRUE(xpsim::Warnings().empty());
  // Hidden from lookups, the simulator's dataref still answers to its handle.
  XPLMDataRef com1 = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
  ASSERT_TRUE(xpsim::HideDataref("sim/cockpit/radios/com1_freq_hz"));
  // Hiding affects the lookup by name alone; a plugin that already holds the handle keeps reading
  // the value.
  EXPECT_EQ(XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz"), nullptr);
  EXPECT_EQ(XPLMGetDatai(com1), 11850);
  EXPECT_TRUE(xpsim::Warnings().empty());
}

// A journal nobody takes keeps its newest lines: past 20000 the older half goes.
TEST(Datarefs, AnUntakenJournalKeepsItsNewestLines) {
  xpsim::Reset();
  XPLMDataRef com1 = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
  for (int i = 1; i <= 20001; ++i) XPLMSetDatai(com1, 11850 + i);
  const std::vector<std::string> lines = xpsim::TakeJournal();
  ASSERT_EQ(lines.size(), 10001u);
  EXPECT_EQ(lines.front(), "dataref sim/cockpit/radios/com1_freq_hz = 21851 (was 21850)");
  EXPECT_EQ(lines.back(), "dataref sim/cockpit/radios/com1_freq_hz = 31851 (was 31850)");
}

TEST(Datarefs, ReadOnlyDatarefsIgnoreSdkWritesButNotTheSimulator) {
  xpsim::Reset();
  XPLMDataRef sigma = XPLMFindDataRef("sim/weather/sigma");
  XPLMSetDataf(sigma, 0.5f);
  EXPECT_FLOAT_EQ(XPLMGetDataf(sigma), 1.0f);
  // SetValue is the simulator's own hand and is not bound by the read-only flag that stopped
  // XPLMSetDataf above.
  xpsim::SetValue("sim/weather/sigma", 0.5);
  EXPECT_FLOAT_EQ(XPLMGetDataf(sigma), 0.5f);
}

TEST(Datarefs, ValuesKeepTheirTypesPrecision) {
  xpsim::Reset();
  xpsim::SetValue("sim/cockpit/radios/com1_freq_hz", 11872.9);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/radios/com1_freq_hz"), 11872);  // truncated
  XPLMSetDataf(XPLMFindDataRef("sim/cockpit/autopilot/altitude"), 0.1f);
  // The value is kept as a float, so it reads back as the double nearest to nothing but 0.1f
  // itself; comparing with 0.1 would fail.
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/autopilot/altitude"), static_cast<double>(0.1f));
  EXPECT_EQ(xpsim::DatarefWriteCount("sim/cockpit/autopilot/altitude"), 1);
}

// Converting NaN or an out-of-range double to int is undefined in C++, so the simulator has to
// settle the result first: NaN becomes 0, huge values stop at the int limits, and fractions are
// cut toward zero, -12.7 giving -12 and not -13.
TEST(Datarefs, IntDatarefsHoldNaNAndHugeValuesAtDefinedInts) {
  xpsim::Reset("xp12");
  const char* path = "sim/cockpit/radios/com1_freq_hz";
  const struct {
    double set;
    double reads;
  } cases[] = {{std::nan(""), 0}, {1e300, 2147483647.0}, {-1e300, -2147483648.0},
               {INFINITY, 2147483647.0}, {-12.7, -12}};
  for (const auto& c : cases) {
    xpsim::SetValue(path, c.set);
    EXPECT_EQ(xpsim::GetValue(path), c.reads) << c.set;
    EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef(path)), static_cast<int>(c.reads)) << c.set;
  }
  const char* array = "sim/cockpit/electrical/generator_on";
  // Array elements must follow the same rule as single values; the -1 in values shows that the 0
  // was really written.
  xpsim::SetValue(array, std::nan(""), 1);
  int values[2] = {-1, -1};
  EXPECT_EQ(XPLMGetDatavi(XPLMFindDataRef(array), values, 0, 2), 2);
  EXPECT_EQ(values[1], 0);
}

TEST(Datarefs, ResetGivesFreshValuesAndHandles) {
  xpsim::Reset();
  XPLMDataRef old = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
  XPLMSetDatai(old, 12000);
  xpsim::Reset();
  EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz")), 11850);
}

// ---- Plugin accessors ------------------------------------------------------------------

int intValue = 0;
// Counts runs of GetInt, so a test can show that a getter was not called at all.
int intReads = 0;
float arrayValues[3] = {1, 2, 3};
// Adds the refcon to the value, so the result proves that the right pointer arrived: 5 with a
// refcon of 100 reads as 105.
int GetInt(void* refcon) {
  ++intReads;
  return intValue + static_cast<int>(reinterpret_cast<intptr_t>(refcon));
}
void SetInt(void*, int v) { intValue = v; }
// Follows the SDK's contract for array getters: a null buffer asks for the size, otherwise the
// return value is the count copied. From offset 1 with room for 5 it copies elements 1 and 2 and
// returns 2. The offset must not be negative.
int GetArray(void*, float* out, int offset, int max) {
  if (!out) return 3;
  int n = 0;
  for (int i = offset; i < 3 && n < max; ++i) out[n++] = arrayValues[i];
  return n;
}

// SetInt is passed whatever writable says, so a write that is ignored is stopped by the flag and
// not by a missing setter. The read refcon is 100 and the write refcon is null.
XPLMDataRef RegisterInt(const char* name, int writable) {
  return XPLMRegisterDataAccessor(name, xplmType_Int, writable, GetInt, SetInt, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, reinterpret_cast<void*>(100), nullptr);
}

TEST(Accessors, PublishedDatarefsWorkThroughTheSameApi) {
  xpsim::Reset();
  intValue = 5;
  XPLMDataRef ref = RegisterInt("test/value", 1);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(XPLMFindDataRef("test/value"), ref);
  EXPECT_EQ(XPLMGetDataRefTypes(ref), xplmType_Int);
  EXPECT_EQ(XPLMGetDatai(ref), 105);  // the read refcon reaches the accessor
  XPLMSetDatai(ref, 7);
  EXPECT_EQ(intValue, 7);
  EXPECT_EQ(XPLMGetDataf(ref), 0.0f);  // no float accessor: 0
  // The simulator's side goes through the accessors too: the 7 just stored comes back as 107, and
  // SetValue below calls SetInt.
  EXPECT_EQ(xpsim::GetValue("test/value"), 107);
  xpsim::SetValue("test/value", 9);
  EXPECT_EQ(intValue, 9);
  EXPECT_TRUE(xpsim::HasDataref("test/value"));

  XPLMDataRef arr = XPLMRegisterDataAccessor("test/array", xplmType_FloatArray, 0, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             GetArray, nullptr, nullptr, nullptr, nullptr, nullptr);
  float out[3] = {};
  EXPECT_EQ(XPLMGetDatavf(arr, nullptr, 0, 0), 3);
  EXPECT_EQ(XPLMGetDatavf(arr, out, 1, 5), 2);
  EXPECT_EQ(out[1], 3.0f);
  EXPECT_EQ(xpsim::DatarefSize("test/array"), 3);
  EXPECT_EQ(xpsim::GetValue("test/array", 2), 3.0);
}

TEST(Accessors, ReadOnlyPublishedDatarefIgnoresWrites) {
  xpsim::Reset();
  intValue = 1;
  XPLMDataRef ref = RegisterInt("test/ro", 0);
  EXPECT_EQ(XPLMCanWriteDataRef(ref), 0);
  XPLMSetDatai(ref, 50);
  EXPECT_EQ(intValue, 1);
}

TEST(Accessors, UnregisteredDatarefIsOrphanedAndItsCallbacksNeverRun) {
  xpsim::Reset();
  XPLMDataRef ref = RegisterInt("test/gone", 1);
  XPLMUnregisterDataAccessor(ref);
  // Cleared after the unregistering, so that just the calls below can raise it.
  intReads = 0;
  intValue = 3;
  EXPECT_EQ(XPLMGetDatai(ref), 0);
  XPLMSetDatai(ref, 99);
  EXPECT_EQ(intValue, 3);
  EXPECT_EQ(intReads, 0);
  EXPECT_FALSE(xpsim::HasDataref("test/gone"));
  EXPECT_EQ(xpsim::GetValue("test/gone"), 0);
  // The name keeps its handle; publishing it again brings it back.
  EXPECT_EQ(XPLMFindDataRef("test/gone"), ref);
  // A plugin that kept the old handle therefore reads the dataref again without another lookup.
  EXPECT_EQ(RegisterInt("test/gone", 1), ref);
  EXPECT_EQ(XPLMGetDatai(ref), 103);
}

TEST(Accessors, ANameCanBePublishedOnce) {
  xpsim::Reset();
  ASSERT_NE(RegisterInt("test/twice", 1), nullptr);
  EXPECT_EQ(RegisterInt("test/twice", 1), nullptr);
  EXPECT_EQ(RegisterInt("sim/cockpit/radios/com1_freq_hz", 1), nullptr);
  // One warning for the name the test already published and one for the name the simulator owns.
  // The count is taken before the empty name is tried.
  EXPECT_EQ(xpsim::Warnings().size(), 2u);
  EXPECT_EQ(RegisterInt("", 1), nullptr);
}

TEST(Accessors, ResetRemovesPublishedDatarefs) {
  xpsim::Reset();
  RegisterInt("test/temp", 1);
  xpsim::Reset();
  EXPECT_EQ(XPLMFindDataRef("test/temp"), nullptr);
}

// The missing autopilot_state, which legacy lacks, proves that the profile really changed while
// test/kept stayed.
TEST(Accessors, SwitchingProfileKeepsPublishedDatarefs) {
  xpsim::Reset();
  RegisterInt("test/kept", 1);
  ASSERT_TRUE(xpsim::SetProfile("legacy"));
  EXPECT_TRUE(xpsim::HasDataref("test/kept"));
  EXPECT_FALSE(xpsim::HasDataref("sim/cockpit/autopilot/autopilot_state"));
}

// Writes through the SDK are told in the journal in their place among the other lines,
// unchanged values not at all; the lines hold whatever happened to the dataref since.
TEST(Datarefs, TheJournalTellsWritesInOrder) {
  xpsim::Reset("xp11");
  XPLMDataRef com1 = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
  XPLMDataRef thro = XPLMFindDataRef("sim/flightmodel/engine/ENGN_thro");
  XPLMDataRef rotTrim = XPLMFindDataRef("sim/flightmodel/controls/rot_trim");
  XPLMSetDatai(com1, 12000);
  XPLMSetDatai(com1, 12000);  // no change: no line
  XPLMDebugString("between\n");
  float halves[2] = {0.5f, 0.25f};
  // A simulator array is told element by element, with index and former value. The offset is 1, so
  // the lines name [1] and [2].
  XPLMSetDatavf(thro, halves, 1, 2);
  XPLMSetDataf(rotTrim, 0.125f);
  intValue = 0;
  XPLMDataRef pub = RegisterInt("test/journal", 1);
  // For a published dataref the line has the written value and no former one.
  XPLMSetDatai(pub, 7);
  XPLMDataRef arr = XPLMRegisterDataAccessor(
      "test/journal_array", xplmType_FloatArray, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, GetArray, [](void*, float*, int, int) {}, nullptr, nullptr,
      nullptr, nullptr);
  // A write to a published array is told as a range, offset 1 and count 2 giving [1..2]. The
  // setter registered above discards the data, so the line does not depend on what the plugin does
  // with it.
  XPLMSetDatavf(arr, halves, 1, 2);
  XPLMUnregisterDataAccessor(pub);
  ASSERT_TRUE(xpsim::SetProfile("xp12"));  // rot_trim goes; its line stays
  const std::vector<std::string> expected = {
      "dataref sim/cockpit/radios/com1_freq_hz = 12000 (was 11850)",
      "log: between",
      "dataref sim/flightmodel/engine/ENGN_thro[1] = 0.5 (was 0)",
      "dataref sim/flightmodel/engine/ENGN_thro[2] = 0.25 (was 0)",
      "dataref sim/flightmodel/controls/rot_trim = 0.125 (was 0)",
      "dataref test/journal published (type 1, writable)",
      "dataref test/journal written 7",
      "dataref test/journal_array published (type 8, writable)",
      "dataref test/journal_array written [1..2]",
      "dataref test/journal withdrawn",
  };
  EXPECT_EQ(xpsim::TakeJournal(), expected);
  // Taking the journal empties it, so each line is handed out once.
  EXPECT_TRUE(xpsim::TakeJournal().empty());
  // The line says "was 11850" although 12000 was written before: switching the profile put the
  // simulator's start value back.
  XPLMSetDatai(XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz"), 11900);
  EXPECT_EQ(xpsim::TakeJournal(),
            std::vector<std::string>{"dataref sim/cockpit/radios/com1_freq_hz = 11900 (was 11850)"});
}

}  // namespace
