/*
 * Builds a constant table with one row per module model and answers lookups in it by model code. A
 * row ties together the model's settings keys with their defaults, its number keys, its load, list
 * and overlay ranks, and a factory for its controller. The whole table is checked at compile time,
 * rows added by a test build included. The lookups by code go through one linear search, and
 * nothing here changes at run time, so there is no call order to keep.
 */
#include "controllers/model_table.h"

#include <cstdio>
#include <iterator>

#include "controllers/autopilot_panel.h"
#include "controllers/gear_throttle.h"
#include "controllers/panels.h"
#include "controllers/radios.h"
#include "device/models.h"

// A test build may add models of its own: a header that declares their controllers and
// key lists and defines XPOV_EXTRA_CONTROLLER_ROWS as their rows, each followed by a comma.
#ifdef XPOV_EXTRA_CONTROLLERS
#include XPOV_EXTRA_CONTROLLERS
#endif
#ifndef XPOV_EXTRA_CONTROLLER_ROWS
#define XPOV_EXTRA_CONTROLLER_ROWS
#endif

namespace xpov {

namespace {

using R = RadioTargetRule;

constexpr UnitKey kR1Keys[] = {{'\0', "", R::None}};
// Separate from kEightKeys because these values are never parsed for a radio unit.
constexpr UnitKey kR8Keys[] = {{'1', "", R::None}, {'2', "", R::None}, {'3', "", R::None},
                               {'4', "", R::None}, {'5', "", R::None}, {'6', "", R::None},
                               {'7', "", R::None}, {'8', "", R::None}};
constexpr UnitKey kRDUKeys[] = {{'M', "", R::None}, {'L', "", R::ParsedSelf},
                                {'R', "", R::ParsedSelf}};
// Shared by the OV-B8 and OV-S8 rows, so a change here alters both models' sections.
constexpr UnitKey kEightKeys[] = {
    {'1', "", R::Parsed}, {'2', "", R::Parsed}, {'3', "", R::Parsed}, {'4', "", R::Parsed},
    {'5', "", R::Parsed}, {'6', "", R::Parsed}, {'7', "", R::Parsed}, {'8', "", R::Parsed}};
constexpr UnitKey kKB12Keys[] = {
    {'1', "", R::Parsed}, {'2', "", R::Parsed}, {'3', "", R::Parsed}, {'4', "", R::Parsed},
    {'5', "", R::Parsed}, {'6', "", R::Parsed}, {'7', "", R::Parsed}, {'8', "", R::Parsed},
    {'A', "", R::Parsed}, {'B', "", R::Parsed}, {'C', "", R::Parsed}, {'D', "", R::Parsed}};
// These 14 keys fill kMaxUnitKeys exactly; a 15th fails the RowsFit assertion until that constant
// grows. The buttons '1' to '9' may name a radio unit, the knobs 'A' to 'E' may not.
constexpr UnitKey kAPCKeys[] = {
    {'1', "AP_LNAV", R::Parsed},           {'2', "AP_HDG_HOLD", R::Parsed},
    {'3', "AP_AUTOTHROTTLE", R::Parsed},   {'4', "AP_IAS_MACH_SEL", R::Parsed},
    {'5', "AP_ALT_HOLD", R::Parsed},       {'6', "AP_APPR_HOLD", R::Parsed},
    {'7', "AP_BC_HOLD", R::Parsed},        {'8', "AP_MASTER", R::Parsed},
    {'9', "AP_DISENGAGE", R::Parsed},      {'A', "AP_NAV_COURSE_ADJ", R::None},
    {'B', "AP_HEADING_ADJ", R::None},      {'C', "AP_SPEED_ADJ", R::None},
    {'D', "AP_VERT_SPEED_ADJ", R::None},   {'E', "AP_ALTITUDE_ADJ", R::None}};
// The letters must match those OVGTWController::AssignFunction compares with; it ignores any other
// key.
constexpr UnitKey kGTWKeys[] = {{'W', "ELEV_TRIM", R::None},
                                {'L', "LANDING_GEAR", R::None},
                                {'S', "FLAPS_UP_DOWN", R::None}};
// OVTL6Controller takes the lever index as key - 'A', so 'C' binds lever 2. The letters must stay
// within 'A' to 'F'.
constexpr UnitKey kTL6Keys[] = {{'A', "", R::None}, {'B', "", R::None}, {'C', "", R::None},
                                {'D', "", R::None}, {'E', "", R::None}, {'F', "", R::None}};

constexpr NumberKey kGTWNumbers[] = {{"WHEEL_GAIN", "1", true, 1.0f, 10.0f}};
// A min of 1 above a max of 0 switches clamping off, so the default -1.0 gets through unchanged.
constexpr NumberKey kTL6Numbers[] = {{"THROTTLE_REVERSE", "-1.0", false, 1.0f, 0.0f},
                                     {"THROTTLE_BETA", "-1.0", false, 1.0f, 0.0f},
                                     {"REVERSER_POWER", "1.0", false, 1.0f, 0.0f}};

// Gives every controller class a plain function of the same signature, which is what the create
// pointer needs.
template <class T>
std::unique_ptr<ModuleController> Make(uint16_t unitIndex) {
  return std::make_unique<T>(unitIndex);
}

// Expands to two initialisers, pointer and count, so the count always follows the array's real
// length.
#define XPOV_KEYS(keys) keys, static_cast<int>(std::size(keys))
#define XPOV_NONE nullptr, 0
// Code, token and name: the device row's.
#define XPOV_MODEL(code) code, device::DeviceModel(code).token, device::DeviceModel(code).name

// clang-format off
constexpr ControllerModel kRows[] = {
  // model                    keys                   numbers                  load list overlay    create
  {XPOV_MODEL(OVDEV_MODEL_R1), XPOV_KEYS(kR1Keys),    XPOV_NONE,               1, 1, "ovr1",  2, Make<OVR1Controller>},
  {XPOV_MODEL(OVDEV_MODEL_B8), XPOV_KEYS(kEightKeys), XPOV_NONE,               7, 3, "ovb8",  3, Make<OVB8Controller>},
  {XPOV_MODEL(OVDEV_MODEL_S8), XPOV_KEYS(kEightKeys), XPOV_NONE,               6, 5, "ovs8",  4, Make<OVS8Controller>},
  {XPOV_MODEL(OVDEV_MODEL_GTW), XPOV_KEYS(kGTWKeys),   XPOV_KEYS(kGTWNumbers),  4, 6, "ovgtw", 5, Make<OVGTWController>},
  {XPOV_MODEL(OVDEV_MODEL_RDU), XPOV_KEYS(kRDUKeys),   XPOV_NONE,               3, 7, "ovrdu", 6, Make<OVRDUController>},
  {XPOV_MODEL(OVDEV_MODEL_APC), XPOV_KEYS(kAPCKeys),   XPOV_NONE,               5, 8, "ovapc", 1, Make<OVAPCController>},
  {XPOV_MODEL(OVDEV_MODEL_KB12), XPOV_KEYS(kKB12Keys),  XPOV_NONE,               8, 4, nullptr, 0, Make<OVKB12Controller>},
  {XPOV_MODEL(OVDEV_MODEL_R8), XPOV_KEYS(kR8Keys),    XPOV_NONE,               2, 2, nullptr, 0, Make<OVR8Controller>},
  {XPOV_MODEL(OVDEV_MODEL_TL6), XPOV_KEYS(kTL6Keys),   XPOV_KEYS(kTL6Numbers),  9, 9, nullptr, 0, Make<OVTL6Controller>},
  // Its input is read, but nothing uses it: a section name and no controller.
  {XPOV_MODEL(OVDEV_MODEL_TRX), XPOV_NONE,             XPOV_NONE,               0, 0, nullptr, 0, nullptr},
  XPOV_EXTRA_CONTROLLER_ROWS
};
// clang-format on
#undef XPOV_KEYS
#undef XPOV_NONE
#undef XPOV_MODEL

// Every row fits the configuration record and the collections, and its code is in the
// range they are indexed by.
constexpr bool RowsFit() {
  for (const ControllerModel& row : kRows) {
    // Code 15 is the highest that passes, since kMaxModelCodes is 16.
    if (row.code < 0 || row.code >= kMaxModelCodes) return false;
    if (row.keyCount > kMaxUnitKeys || row.numberCount > kMaxNumberKeys) return false;
    // A collection must have room for every unit the device layer can number.
    if (device::DeviceModel(row.code).slots > kMaxUnits) return false;
  }
  return true;
}
static_assert(RowsFit());

// The first match wins: a second row with the same code would never be found, and RowsFit does not
// check for one.
const ControllerModel* Row(int modelCode) {
  for (const ControllerModel& row : kRows)
    if (row.code == modelCode) return &row;
  return nullptr;
}

}  // namespace

const ControllerModel* ControllerModels() { return kRows; }
int ControllerModelCount() { return static_cast<int>(std::size(kRows)); }

const ControllerModel* FindControllerModel(int modelCode) {
  const ControllerModel* row = Row(modelCode);
  // The OV-TRX row exists but has a null create, so its code gives null here while ModelToken
  // still finds its token.
  return row != nullptr && row->create != nullptr ? row : nullptr;
}

const char* ModelToken(int modelCode) {
  const ControllerModel* row = Row(modelCode);
  return row ? row->token : "NONE";
}

bool UnitSectionName(int modelCode, int unitIndex, char* out, int size) {
  const ControllerModel* row = Row(modelCode);
  if (row == nullptr || size <= 0) return false;
  // Unit indexes start at 0 and section numbers at 1: index 2 of the OV-B8 gives "OVB8_3". A
  // longer name is cut to size - 1 characters and the result is still true, so the caller's buffer
  // must be large enough.
  snprintf(out, static_cast<size_t>(size), "%s_%d", row->token, unitIndex + 1);
  return true;
}

}  // namespace xpov
