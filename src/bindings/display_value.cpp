/*
 * Turns simulator variables into short display texts and writes edited texts back. Binding a value
 * sets its label, format and source, then refreshes it; a refresh reads the source and remakes the
 * text only when something it depends on has changed. Commit goes the other way, parsing the text
 * and writing the variable, which also makes cached source reads stale. The brightness level is
 * state of this file rather than of one value, so refresh compares it along with the variable.
 * Function groups sit on top and hold pointers to bound values plus the index of the one shown.
 */
#include "bindings/display_value.h"

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bindings/binding_factory.h"
#include "base/numbers.h"
#include "device/ovdev.h"

namespace xpov {

// ---- The display function table ------------------------------------------------------

using F = DisplayFormat;

// A row's position is the index displayFunctionIndex returns. The _DUAL rows read the same dataref
// as their _ACTIVE rows and differ only in id and label. The count is fixed in the header, so a
// new row needs kDisplayFunctionCount raised with it.
const DisplayFunction kDisplayFunctions[kDisplayFunctionCount] = {
    {ADF1_ACTIVE, "ADF1", F::ThreeDigits, "sim/cockpit/radios/adf1_freq_hz"},
    {ADF1_STANDBY, "AD1S", F::ThreeDigits, "sim/cockpit/radios/adf1_stdby_freq_hz"},
    {ADF1_DUAL, "AD1D", F::ThreeDigits, "sim/cockpit/radios/adf1_freq_hz"},
    {ADF1_CARD, "ADFH", F::ThreeDigits, "sim/cockpit/radios/adf1_cardinal_dir"},
    {ADF2_ACTIVE, "ADF2", F::ThreeDigits, "sim/cockpit/radios/adf2_freq_hz"},
    {ADF2_STANDBY, "AD2S", F::ThreeDigits, "sim/cockpit/radios/adf2_stdby_freq_hz"},
    {ADF2_DUAL, "AD2D", F::ThreeDigits, "sim/cockpit/radios/adf2_freq_hz"},
    {ADF2_CARD, "AD2H", F::ThreeDigits, "sim/cockpit/radios/adf2_cardinal_dir"},
    {COM1_ACTIVE, "COM1", F::Frequency, "sim/cockpit/radios/com1_freq_hz"},
    {COM1_STANDBY, "CM1S", F::Frequency, "sim/cockpit/radios/com1_stdby_freq_hz"},
    {COM1_DUAL, "CM1D", F::Frequency, "sim/cockpit/radios/com1_freq_hz"},
    {COM2_ACTIVE, "COM2", F::Frequency, "sim/cockpit/radios/com2_freq_hz"},
    {COM2_STANDBY, "CM2S", F::Frequency, "sim/cockpit/radios/com2_stdby_freq_hz"},
    {COM2_DUAL, "CM2D", F::Frequency, "sim/cockpit/radios/com2_freq_hz"},
    {DME_ACTIVE, "DMEA ", F::Frequency, "sim/cockpit/radios/dme_freq_hz"},
    {DME_STANDBY, "DMES", F::Frequency, "sim/cockpit/radios/dme_stdby_freq_hz"},
    {DME_DUAL, "DMED", F::Frequency, "sim/cockpit/radios/dme_freq_hz"},
    {NAV1_ACTIVE, "NAV1", F::Frequency, "sim/cockpit/radios/nav1_freq_hz"},
    {NAV1_STANDBY, "NV1S", F::Frequency, "sim/cockpit/radios/nav1_stdby_freq_hz"},
    {NAV1_DUAL, "NV1D", F::Frequency, "sim/cockpit/radios/nav1_freq_hz"},
    {NAV2_ACTIVE, "NAV2", F::Frequency, "sim/cockpit/radios/nav2_freq_hz"},
    {NAV2_STANDBY, "NV2S", F::Frequency, "sim/cockpit/radios/nav2_stdby_freq_hz"},
    {NAV2_DUAL, "NV2D", F::Frequency, "sim/cockpit/radios/nav2_freq_hz"},
    {XPDR, "XPDR", F::FourDigits, "sim/cockpit/radios/transponder_code"},
    {OBS1, "OBS1", F::ThreeDigits, "xpov/autopilot/nav1_obs"},
    {OBS2, "OBS2", F::ThreeDigits, "xpov/autopilot/nav2_obs"},
    {AP_HEADING_ADJ, "HDG ", F::ThreeDigits, "xpov/autopilot/heading_crs"},
    {AP_NAV_COURSE_ADJ, "CRS ", F::ThreeDigits, "xpov/autopilot/nav1_obs"},
    {AP_SPEED_ADJ, "SPD ", F::SpeedOrMach, "sim/cockpit/autopilot/airspeed"},
    {AP_ALTITUDE_ADJ, "ALT ", F::FiveDigits, "sim/cockpit/autopilot/altitude"},
    {AP_VERT_SPEED_ADJ, " VS ", F::FiveDigits, "sim/cockpit/autopilot/vertical_velocity"},
    {ALTIMETER, "ALTI", F::Pressure, "sim/cockpit/misc/barometer_setting"},
    {COCKPIT_LTS, "CKPT", F::Tenths, "sim/cockpit/electrical/cockpit_lights"},
    {DISP_BRIGHTNESS, "DBRT", F::DeviceBrightness, ""},
    {HUD_BRIGHTNESS, "HBRT", F::Tenths, "sim/cockpit/electrical/HUD_brightness"},
    {INST_BRIGHTNESS, "IBRT", F::Tenths, "sim/cockpit/electrical/instrument_brightness"},
    {DECISION_HEIGHT, " DH ", F::ThreeDigits, "sim/cockpit/misc/radio_altimeter_minimum"},
    {EFIS_ND_MODE_SEL, "ND M", F::Integer, "sim/cockpit/switches/EFIS_map_mode"},
    {EFIS_ND_RANGE_SEL, "ND R ", F::MapRange, "sim/cockpit/switches/EFIS_map_range_selector"},
    {FUEL_FEED, "FUEL", F::ThreeDigits, "sim/cockpit/engine/fuel_tank_selector"},
    {FUEL_TRANSFER_TO, "FT T", F::ThreeDigits, "sim/cockpit/engine/fuel_tank_transfer"},
    {ELEV_TRIM, "ELVT", F::Hidden, "sim/flightmodel/controls/elv_trim"},
    {AILERON_TRIM, "AILT", F::Hidden, "sim/flightmodel/controls/ail_trim"},
    {RUDDER_TRIM, "RURT", F::Hidden, "sim/flightmodel/controls/rud_trim"},
    {ROTOR_TRIM, "RORT", F::Hidden, "sim/flightmodel/controls/rot_trim"},
    {AUTO_BRAKE, "ABRK", F::Integer, "sim/cockpit/switches/auto_brake_settings"},
};

int displayFunctionIndex(int functionId) {
  for (int i = 0; i < kDisplayFunctionCount; ++i) {
    if (kDisplayFunctions[i].id == functionId) return i;
  }
  return -1;
}

const DisplayFunction* findDisplayFunction(int functionId) {
  const int i = displayFunctionIndex(functionId);
  return i < 0 ? nullptr : &kDisplayFunctions[i];
}

bool bindDisplayFunction(DisplayValue& value, int functionId) {
  const DisplayFunction* row = findDisplayFunction(functionId);
  if (row == nullptr) return false;
  // The bind below ends in a refresh, which already tests isMach to choose between the two speed
  // forms.
  if (row->id == AP_SPEED_ADJ) {
    value.isMach.bind(1.0f, 0.0f, 0.0f, "sim/cockpit/autopilot/airspeed_is_mach",
                      DatarefValueType::Int, 0, 1);
  }
  value.bind(row->label, row->format, row->id, row->dataref);
  return true;
}

// ---- Module brightness -------------------------------------------------------------------

namespace {

int gBrightnessLevel = 15;
// Writes to the modules are queued for their writer threads, so for a moment after this
// plugin sent a level a module still answers with the old one; reading it then would show
// the old level again and lose a second knob step in the same frame.
constexpr auto kLevelSettleTime = std::chrono::milliseconds(300);
std::chrono::steady_clock::time_point gLevelSentAt{};
// gLevelSentAt means something only while this is true.
bool gLevelSent = false;

// The level of the first family that has a unit; unchanged when none has one, the read
// fails, or this plugin has just sent a level.
void readModuleBrightness() {
  // With a level sent at 0 ms, a refresh at 200 ms keeps our level, while one at 350 ms clears the
  // flag and asks a module again.
  if (gLevelSent && std::chrono::steady_clock::now() - gLevelSentAt < kLevelSettleTime) return;
  gLevelSent = false;
  uint16_t level = 0;
  // Only the low four bits count, so the result stays within 0 to 15; 0x1F would give 15.
  if (OVDev_GetFirstBrightness(&level) == OVDEV_OK) gBrightnessLevel = level & 0x0F;
}

void writeModuleBrightness(int level) {
  // A zero result starts no pause, so the next brightness refresh may read a module at once.
  if (OVDev_SetBrightnessAll(level) == 0) return;
  gLevelSent = true;
  gLevelSentAt = std::chrono::steady_clock::now();
}

}  // namespace

int sharedBrightnessLevel() { return gBrightnessLevel; }
// The level is stored as given, so the caller keeps it in range. With the pause ended, a
// brightness refresh that comes before commit can replace it with a module's level; commit sends
// it and starts a new pause.
void setSharedBrightnessLevel(int level) {
  gBrightnessLevel = level;
  gLevelSent = false;
}

// ---- DisplayValue ----------------------------------------------------------------------------

namespace {
// Atomic: a display value may be made on any thread.
std::atomic<uint64_t> gTextVersions{0};
}  // namespace

// fetch_add returns the old count, so adding 1 makes the first version 1 and leaves 0 free.
// Relaxed order is enough because only uniqueness matters; no other data is published through the
// counter.
uint64_t DisplayValue::NewTextVersion() {
  return gTextVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}

DisplayValue& DisplayValue::bind(const char* label, DisplayFormat format, int functionId,
                                 const char* datarefPath) {
  snprintf(label_, sizeof label_, "%s", label ? label : "");
  format_ = format;
  functionId_ = static_cast<FunctionId>(functionId);
  // Drops what an earlier bindCustom left; a leftover scaled flag would make refresh ignore the
  // new format.
  custom_ = CustomSteps{};
  textChanged();
  XPLMDataRef ref = (datarefPath && *datarefPath) ? XPLMFindDataRef(datarefPath) : nullptr;
  // The types are a bit mask. A dataref that offers both int and float is read and written as
  // float, which keeps its fraction.
  isFloat_ = ref != nullptr && (XPLMGetDataRefTypes(ref) & xplmType_Float) != 0;
  source_.bind(ref, isFloat_ ? DatarefValueType::Float : DatarefValueType::Int, 0, 1);
  // Forces the refresh to make a new text, even if the pass and the number match those of the
  // previous binding.
  textCurrent_ = false;
  refresh();
  return *this;
}

DisplayValue& DisplayValue::bindCustom(const char* label, DisplayFormat format,
                                       const CustomSteps& steps, XPLMDataRef ref,
                                       DatarefValueType type, int offset) {
  snprintf(label_, sizeof label_, "%s", label ? label : "");
  format_ = format;
  functionId_ = static_cast<FunctionId>(kCustomFunction);
  custom_ = steps;
  textChanged();
  // Anything but the two integer types counts as float, including doubles and float arrays.
  isFloat_ = type != DatarefValueType::Int && type != DatarefValueType::IntArray;
  source_.bind(ref, type, offset, 1);
  textCurrent_ = false;
  refresh();
  return *this;
}

double DisplayValue::read() const { return source_.read(); }

void DisplayValue::write(double value) const {
  XPLMDataRef ref = source_.dataref();
  if (ref == nullptr) return;
  // NaN is replaced here, before the conversion to float.
  const float f = std::isnan(value) ? 0.0f : SaturateToFloat(value);
  int i = SaturateToInt(value);
  switch (source_.type()) {
    case DatarefValueType::Int: XPLMSetDatai(ref, i); break;
    case DatarefValueType::Float: XPLMSetDataf(ref, f); break;
    case DatarefValueType::Double: XPLMSetDatad(ref, std::isnan(value) ? 0.0 : value); break;
    // Writes one element at the bound offset and leaves the rest of the array alone.
    case DatarefValueType::IntArray: XPLMSetDatavi(ref, &i, source_.offset(), 1); break;
    case DatarefValueType::FloatArray: {
      float element = f;
      XPLMSetDatavf(ref, &element, source_.offset(), 1);
      break;
    }
  }
  // Moves the source pass on, so a refresh later in the same pass reads again instead of keeping
  // the number from before the write.
  invalidateSources();
}

void DisplayValue::refresh() {
  // Shared by many units: once per pass is enough while nothing moved the pass on, the
  // text was made by a refresh and the level it may show is the same.
  const uint32_t pass = currentSourcePass();
  // Pass 0 never counts as a repeat. Brightness is left out because a module's level can change
  // without any source write moving the pass on.
  if (pass != 0 && pass == refreshedPass_ && textCurrent_ &&
      format_ != DisplayFormat::DeviceBrightness && gBrightnessLevel == shownLevel_)
    return;
  refreshedPass_ = pass;
  const double v = read();
  // The condition is read only for the speed format; for the others mach stays false and cannot
  // cause a new text.
  const bool mach = format_ == DisplayFormat::SpeedOrMach && isMach.test() != 0;
  // Must come before the comparison below, which looks at the level this call may change.
  if (format_ == DisplayFormat::DeviceBrightness) readModuleBrightness();
  // Many units show one value; the text is made again only when what it shows changed
  // (bit for bit, so a NaN counts as unchanged).
  if (textCurrent_ && memcmp(&v, &shownValue_, sizeof v) == 0 && mach == shownMach_ &&
      gBrightnessLevel == shownLevel_)
    return;
  // Scaling takes precedence over format_. With scale 0.5 and 1 decimal, a variable of 25 shows as
  // " 12.5".
  if (custom_.scaled)
    formatScaledText(v, custom_.scale, custom_.decimals, text_, sizeof text_);
  else
    formatDisplayText(format_, v, mach, gBrightnessLevel, text_, sizeof text_);
  textChanged();
  textCurrent_ = true;
  shownValue_ = v;
  shownMach_ = mach;
  shownLevel_ = gBrightnessLevel;
}

void DisplayValue::commit() {
  // Brightness has no dataref: the shared level itself is sent to the modules, and the text is not
  // parsed.
  if (format_ == DisplayFormat::DeviceBrightness) {
    writeModuleBrightness(gBrightnessLevel);
    return;
  }
  double value = 0.0;
  if (parseDisplayText(format_, text_, &value)) write(value);
}

void DisplayValue::setText(const char* text) {
  snprintf(text_, sizeof text_, "%s", text ? text : "");
  textChanged();
  // The text no longer comes from shownValue_, so the next refresh replaces it with what the
  // variable holds. Call commit before that refresh or the new text is lost.
  textCurrent_ = false;
}

// The values travel as texts, so what gets written is what was shown, and both should use the same
// format. With COM1 active at 11830 ("118.30") and standby at 12150 ("121.50"), active is written
// as 12150 and standby as 11830.
void swapDisplayValues(DisplayValue& a, DisplayValue& b) {
  // Must be at least kDisplayTextSize bytes, now 10, or the copy overruns it.
  char held[12] = {};
  memcpy(held, a.text_, sizeof a.text_);
  memcpy(a.text_, b.text_, sizeof a.text_);
  memcpy(b.text_, held, sizeof b.text_);
  a.textChanged();
  b.textChanged();
  // Cleared before the commits so that the next refresh rebuilds both texts from the variables,
  // even where a write did not take effect.
  a.textCurrent_ = false;
  b.textCurrent_ = false;
  a.commit();
  b.commit();
}

// ---- Function groups ---------------------------------------------------------------------------

namespace {

// The order is the stepping order, and build relies on ALTIMETER being at position 1.
constexpr FunctionId kInstMembers[] = {DISP_BRIGHTNESS, ALTIMETER, AP_HEADING_ADJ,
                                       OBS1,            OBS2,      ADF1_CARD};
constexpr FunctionId kApMembers[] = {AP_NAV_COURSE_ADJ, AP_HEADING_ADJ, AP_SPEED_ADJ,
                                     AP_ALTITUDE_ADJ, AP_VERT_SPEED_ADJ};
// memberCount() comes from the list's length, so a longer list would let current() index past
// members.
static_assert(sizeof kInstMembers / sizeof kInstMembers[0] <= kGroupSlots);

}  // namespace

// count may be null; otherwise it is always set, to 0 for an id that is no group.
const FunctionId* groupMembers(int groupId, int* count) {
  int n = 0;
  const FunctionId* members = nullptr;
  if (groupId == FUNC_INST) {
    members = kInstMembers;
    n = static_cast<int>(sizeof kInstMembers / sizeof kInstMembers[0]);
  } else if (groupId == FUNC_AP) {
    members = kApMembers;
    n = static_cast<int>(sizeof kApMembers / sizeof kApMembers[0]);
  }
  if (count) *count = n;
  return members;
}

void FunctionGroup::build(int id) {
  groupId = static_cast<FunctionId>(id);
  int count = 0;
  const FunctionId* ids = groupMembers(id, &count);
  for (int i = 0; i < kGroupSlots; ++i) {
    // Cleared first, so slots past the new group's end keep no pointer from a longer group built
    // before.
    members[i] = nullptr;
    if (i < count) bindFunction(ids[i], &members[i], nullptr, -1, -1);
  }
  // Going from FUNC_INST to FUNC_AP, index 4 is kept, but 5 is past the five members and becomes
  // 0. For an id that is no group the index ends at 0 with a count of 0, so current() returns
  // null.
  if (index < 0 || index >= count) index = (id == FUNC_INST) ? 1 : 0;
}

int FunctionGroup::memberCount() const {
  int count = 0;
  groupMembers(groupId, &count);
  return count;
}

// The range check covers the -1 an index holds before the first build.
DisplayValue* FunctionGroup::current() const {
  if (index < 0 || index >= memberCount()) return nullptr;
  return members[index];
}

}  // namespace xpov
