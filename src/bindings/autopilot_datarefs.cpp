/*
 * Serves the published autopilot datarefs from two tables, courses and modes, plus a Mach selector
 * with callbacks of its own. Registration binds source links to the simulator's variables and
 * passes each table accessor its row index as the refcon, so one read and one write callback serve
 * a whole table. Published reads go through those links; writes go to the SDK directly and call
 * invalidateSources(), because a cached value may predate them. The links and registered handles
 * live in gHandles, which unregistering resets.
 */
#include "bindings/autopilot_datarefs.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "bindings/sources.h"
#include "sdk/xplm.h"

namespace xpov {

namespace {

// One published course. The magnetic path is used whenever the simulator has it; the true path and
// applyVariation matter only when it is missing.
struct CourseRow {
  const char* published;
  const char* magnetic;
  const char* trueSource;
  bool applyVariation;
};

// A row's position is its refcon and its index into the magnetic and trueSource links.
constexpr CourseRow kCourses[] = {
    {"xpov/autopilot/nav1_obs", "sim/cockpit/radios/nav1_obs_degm",
     "sim/cockpit/radios/nav1_obs_degt", false},
    {"xpov/autopilot/nav2_obs", "sim/cockpit/radios/nav2_obs_degm",
     "sim/cockpit/radios/nav2_obs_degt", false},
    {"xpov/autopilot/heading_crs", "sim/cockpit/autopilot/heading_mag",
     "sim/cockpit/autopilot/heading", true},
};
constexpr int kCourseCount = sizeof kCourses / sizeof kCourses[0];

constexpr int kNoKey = -1;

struct ModeRow {
  const char* published;
  // Any one bit of the mask is enough: 768 is 512 + 256, so a state of 512 reads as hnav on.
  int stateMask;         // bits of "sim/cockpit/autopilot/autopilot_state"
  const char* fallback;  // mode dataref of simulators without that variable
  // Compared for equality, since several modes share one fallback dataref: a heading_mode of 13 is
  // heading_hold on, wing_leveler and hnav off.
  int fallbackValue;
  int key;               // key stroke that toggles the mode
};

// In every row with a key, the fallback value is the key's number plus one: autothrottle has key
// 10 and value 11. The two columns are not interchangeable.
constexpr ModeRow kModes[] = {
    {"xpov/autopilot/autothrottle", 1, "sim/cockpit/autopilot/airspeed_mode", 11,
     xplm_key_otto_atr},
    {"xpov/autopilot/heading_hold", 2, "sim/cockpit/autopilot/heading_mode", 13,
     xplm_key_otto_hdg},
    {"xpov/autopilot/wing_leveler", 4, "sim/cockpit/autopilot/heading_mode", 15,
     xplm_key_otto_lev},
    {"xpov/autopilot/asi_hold", 8, "sim/cockpit/autopilot/airspeed_mode", 12,
     xplm_key_otto_asi},
    {"xpov/autopilot/vvi_climb", 16, "sim/cockpit/autopilot/altitude_mode", 18,
     xplm_key_otto_vvi},
    {"xpov/autopilot/alt_hold", 32, "sim/cockpit/autopilot/altitude_mode", 17,
     xplm_key_otto_alt},
    {"xpov/autopilot/level_change", 64, "sim/cockpit/autopilot/altitude_mode", 0, kNoKey},
    {"xpov/autopilot/hnav", 768, "sim/cockpit/autopilot/heading_mode", 16,
     xplm_key_otto_hnav},
    {"xpov/autopilot/vnav", 3072, "sim/cockpit/autopilot/altitude_mode", 19,
     xplm_key_otto_vnav},
};
constexpr int kModeCount = sizeof kModes / sizeof kModes[0];
// 3 courses + 9 modes + 1 selector = 13. The published array has that size and is filled by a
// running index, so a row added without raising the constant fails the build instead of writing
// past the end.
static_assert(kCourseCount + kModeCount + 1 == kPublishedAutopilotDatarefs);

static_assert(xplm_key_otto_atr == 10 && xplm_key_otto_asi == 11 && xplm_key_otto_hdg == 12 &&
              xplm_key_otto_lev == 14 && xplm_key_otto_hnav == 15 &&
              xplm_key_otto_alt == 16 && xplm_key_otto_vvi == 17 &&
              xplm_key_otto_vnav == 18);

constexpr const char* kMachSelector = "xpov/autopilot/asi_is_mach";
constexpr double kKnotsPerMetrePerSecond = 1.9438444;

struct Handles {
  bool registered = false;
  XPLMDataRef published[kPublishedAutopilotDatarefs] = {};
  // Read through the shared sources: within a refresh pass every published mode answers
  // from one read of the autopilot state.
  SourceLink autopilotState;
  SourceLink variation;
  SourceLink magnetic[kCourseCount];
  SourceLink trueSource[kCourseCount];
  SourceLink modeFallback[kModeCount];
  // The Mach selector's, found on its first use.
  bool machLooked = false;
  SourceLink isMach;
  XPLMDataRef airspeed = nullptr;
  XPLMDataRef sigma = nullptr;
  XPLMDataRef speedOfSound = nullptr;
};

// No lock guards this state; like the XPLM calls themselves, it belongs to the simulator's main
// thread.
Handles gHandles;

// The refcon holds the row number itself, not an address, so there is nothing to allocate or free.
int rowOf(void* refcon) { return static_cast<int>(reinterpret_cast<intptr_t>(refcon)); }
void* refconOf(int row) { return reinterpret_cast<void*>(static_cast<intptr_t>(row)); }

// One correction into (0, 360] for values within one turn of it.
float wrapDegrees(float t) {
  // 0 becomes 360, -10 becomes 350 and 370 becomes 10; 360 stays as it is.
  if (t <= 0.0f) return t + 360.0f;
  if (t > 360.0f) return t - 360.0f;
  return t;
}

float variationFor(int row) {
  return kCourses[row].applyVariation ? static_cast<float>(gHandles.variation.read()) : 0.0f;
}

SourceLink linkTo(const char* path, DatarefValueType type) {
  SourceLink link;
  link.bind(XPLMFindDataRef(path), type, 0, 1);
  return link;
}

float readCourse(void* refcon) {
  const int row = rowOf(refcon);
  if (row < 0 || row >= kCourseCount) return 0.0f;
  if (gHandles.magnetic[row].dataref() != nullptr)
    return static_cast<float>(gHandles.magnetic[row].read());
  // True to magnetic by adding the variation: 355 with a variation of 10 gives 365, wrapped to 5.
  return wrapDegrees(static_cast<float>(gHandles.trueSource[row].read()) + variationFor(row));
}

void writeCourse(void* refcon, float value) {
  const int row = rowOf(refcon);
  if (row < 0 || row >= kCourseCount) return;
  invalidateSources();
  if (gHandles.magnetic[row].dataref() != nullptr) {
    XPLMSetDataf(gHandles.magnetic[row].dataref(), value);
    return;
  }
  // The inverse of readCourse: 5 with a variation of 10 gives -5, stored as 355.
  XPLMSetDataf(gHandles.trueSource[row].dataref(), wrapDegrees(value - variationFor(row)));
}

int readMode(void* refcon) {
  const int row = rowOf(refcon);
  if (row < 0 || row >= kModeCount) return 0;
  if (gHandles.autopilotState.dataref() != nullptr) {
    const int state = static_cast<int>(gHandles.autopilotState.read());
    return (state & kModes[row].stateMask) != 0 ? 1 : 0;
  }
  // Without the mode dataref either there is no mode to report (a missing dataref reading
  // 0 would otherwise claim level change).
  if (gHandles.modeFallback[row].dataref() == nullptr) return 0;
  return gHandles.modeFallback[row].read() == kModes[row].fallbackValue ? 1 : 0;
}

// Any write toggles the mode: the simulator's key for it does exactly that.
void writeMode(void* refcon, int /*value*/) {
  const int row = rowOf(refcon);
  if (row < 0 || row >= kModeCount) return;
  if (kModes[row].key != kNoKey) XPLMCommandKeyStroke(kModes[row].key);
  // Comes after the key stroke, so a state read cached before the toggle is not served again. The
  // modes share that one read.
  invalidateSources();
}

void lookUpMachDatarefs() {
  if (gHandles.machLooked) return;
  // Set before the lookups and whatever they find, so a missing dataref is not searched for on
  // every read. Only a reset of gHandles allows another search.
  gHandles.machLooked = true;
  gHandles.isMach = linkTo("sim/cockpit/autopilot/airspeed_is_mach", DatarefValueType::Int);
  gHandles.airspeed = XPLMFindDataRef("sim/cockpit/autopilot/airspeed");
  gHandles.sigma = XPLMFindDataRef("sim/weather/sigma");
  gHandles.speedOfSound = XPLMFindDataRef("sim/weather/speed_sound_ms");
}

int readMachSelector(void*) {
  lookUpMachDatarefs();
  return static_cast<int>(gHandles.isMach.read());
}

// Toggles between knots and Mach and converts the speed target so the aircraft keeps its
// speed. The conversion needs a speed of sound; without one the target is left alone
// rather than turned into infinity.
void writeMachSelector(void*, int /*value*/) {
  lookUpMachDatarefs();
  XPLMDataRef isMach = gHandles.isMach.dataref();
  if (isMach == nullptr) return;  // nothing to toggle: keep the target as it is
  invalidateSources();
  const int nowMach = XPLMGetDatai(isMach) == 0 ? 1 : 0;
  // The units flip before the target is converted, and stay flipped when one of the checks below
  // gives up on the conversion.
  XPLMSetDatai(isMach, nowMach);

  const double speed = XPLMGetDataf(gHandles.airspeed);
  const double sigma = XPLMGetDataf(gHandles.sigma);
  const double soundMs = XPLMGetDataf(gHandles.speedOfSound);
  double densityRoot = sigma > 0.0 ? std::sqrt(sigma) : 0.0;  // NaN and negatives too
  // Keeps the root within 0.01 to 1. A sigma of 0 gives 0.01, so the density alone cannot make the
  // divisor below zero.
  if (!(densityRoot >= 0.01)) densityRoot = 0.01;
  if (densityRoot > 1.0) densityRoot = 1.0;
  // Indicated knots at Mach 1 for the present air density.
  const double knotsAtMach1 = densityRoot * soundMs * kKnotsPerMetrePerSecond;
  // Written as a negation so that NaN is rejected along with zero and negative values.
  if (!(knotsAtMach1 > 0.0) || !std::isfinite(knotsAtMach1)) return;
  // With sigma 0.25 and sound at 300 m/s, Mach 1 is 0.5 * 300 * 1.9438444, about 291.6 knots: 250
  // knots becomes about Mach 0.857, and toggling back multiplies it to 250 again.
  const double target = nowMach ? speed / knotsAtMach1 : speed * knotsAtMach1;
  // The range check precedes the cast because converting a double beyond float's range is
  // undefined.
  if (!std::isfinite(target) || std::fabs(target) > FLT_MAX) return;
  XPLMSetDataf(gHandles.airspeed, static_cast<float>(target));
}

}  // namespace

void registerAutopilotDatarefs() {
  if (gHandles.registered) return;
  gHandles = Handles{};
  gHandles.registered = true;
  constexpr DatarefValueType kInt = DatarefValueType::Int;
  constexpr DatarefValueType kFloat = DatarefValueType::Float;
  gHandles.autopilotState = linkTo("sim/cockpit/autopilot/autopilot_state", kInt);
  gHandles.variation = linkTo("sim/flightmodel/position/magnetic_variation", kFloat);
  for (int i = 0; i < kCourseCount; ++i) {
    gHandles.trueSource[i] = linkTo(kCourses[i].trueSource, kFloat);
    gHandles.magnetic[i] = linkTo(kCourses[i].magnetic, kFloat);
  }
  for (int i = 0; i < kModeCount; ++i) gHandles.modeFallback[i] = linkTo(kModes[i].fallback, kInt);

  // Registration order is courses, modes, selector; isTogglingAutopilotDataref relies on the
  // courses filling the first slots. The links are bound above, before any accessor that reads
  // them exists.
  int n = 0;
  for (int i = 0; i < kCourseCount; ++i) {
    gHandles.published[n++] = XPLMRegisterDataAccessor(
        kCourses[i].published, xplmType_Float, 1, nullptr, nullptr, readCourse, writeCourse,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, refconOf(i),
        refconOf(i));
    publishSource(gHandles.published[n - 1], nullptr, readCourse, refconOf(i));
  }
  for (int i = 0; i < kModeCount; ++i) {
    gHandles.published[n++] = XPLMRegisterDataAccessor(
        kModes[i].published, xplmType_Int, 1, readMode, writeMode, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, refconOf(i),
        refconOf(i));
    publishSource(gHandles.published[n - 1], readMode, nullptr, refconOf(i));
  }
  gHandles.published[n++] = XPLMRegisterDataAccessor(
      kMachSelector, xplmType_Int, 1, readMachSelector, writeMachSelector, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, refconOf(0),
      refconOf(0));
  publishSource(gHandles.published[n - 1], readMachSelector, nullptr, refconOf(0));
}

bool isTogglingAutopilotDataref(XPLMDataRef ref) {
  // Unregistered slots hold null, so without this check a null ref would match one of them.
  if (ref == nullptr) return false;
  // The courses come first; every one after them toggles.
  for (int i = kCourseCount; i < kPublishedAutopilotDatarefs; ++i)
    if (gHandles.published[i] == ref) return true;
  return false;
}

void unregisterAutopilotDatarefs() {
  // Withdrawn first, while the accessor handles given to publishSource are still registered.
  unpublishSources();
  for (XPLMDataRef& ref : gHandles.published) {
    if (ref != nullptr) XPLMUnregisterDataAccessor(ref);
    ref = nullptr;
  }
  // Clears registered and machLooked too, so a later registration starts over with fresh lookups.
  gHandles = Handles{};
}

}  // namespace xpov
