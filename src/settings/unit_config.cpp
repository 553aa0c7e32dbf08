/*
 * Turns each unit's section of the settings file into the state of its controller. One table,
 * indexed by model code, supplies the section name pattern and the keys with their defaults.
 * ReadUnitConfiguration walks a row of it and gathers functions, radio targets and model-specific
 * numbers in a UnitConfiguration, which LoadUnitConfiguration then applies. Reading finishes
 * before the controller is touched, and applying attaches first and refreshes last. No values are
 * kept here between calls, so a reload takes what the file holds at that moment.
 */
#include "settings/unit_config.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bindings/catalogue.h"
#include "bindings/display_format.h"
#include "controllers/framework.h"
#include "controllers/gear_throttle.h"
#include "controllers/radios.h"
#include "settings/store.h"

namespace xpov {

namespace {

constexpr const char* kFile = "XPOV.ini";

using R = RadioTargetRule;

constexpr UnitKey kR1Keys[] = {{'\0', "", R::None}};
// Order matters: entry i becomes mode i when LoadUnitConfiguration fills the mode array.
constexpr UnitKey kR8Keys[] = {{'1', "", R::None}, {'2', "", R::None}, {'3', "", R::None},
                               {'4', "", R::None}, {'5', "", R::None}, {'6', "", R::None},
                               {'7', "", R::None}, {'8', "", R::None}};
// L and R address the unit itself unless their value names another radio; M never carries a
// target.
constexpr UnitKey kRDUKeys[] = {{'M', "", R::None}, {'L', "", R::ParsedSelf},
                                {'R', "", R::ParsedSelf}};
// Shared by the OV-B8 and OV-S8 rows, so a change here alters both models.
constexpr UnitKey kEightKeys[] = {
    {'1', "", R::Parsed}, {'2', "", R::Parsed}, {'3', "", R::Parsed}, {'4', "", R::Parsed},
    {'5', "", R::Parsed}, {'6', "", R::Parsed}, {'7', "", R::Parsed}, {'8', "", R::Parsed}};
constexpr UnitKey kKB12Keys[] = {
    {'1', "", R::Parsed}, {'2', "", R::Parsed}, {'3', "", R::Parsed}, {'4', "", R::Parsed},
    {'5', "", R::Parsed}, {'6', "", R::Parsed}, {'7', "", R::Parsed}, {'8', "", R::Parsed},
    {'A', "", R::Parsed}, {'B', "", R::Parsed}, {'C', "", R::Parsed}, {'D', "", R::Parsed}};
// These defaults stand in for missing keys, so a unit without a section still gets a full set of
// functions, unlike the models whose defaults are empty.
constexpr UnitKey kAPCKeys[] = {
    {'1', "AP_LNAV", R::Parsed},           {'2', "AP_HDG_HOLD", R::Parsed},
    {'3', "AP_AUTOTHROTTLE", R::Parsed},   {'4', "AP_IAS_MACH_SEL", R::Parsed},
    {'5', "AP_ALT_HOLD", R::Parsed},       {'6', "AP_APPR_HOLD", R::Parsed},
    {'7', "AP_BC_HOLD", R::Parsed},        {'8', "AP_MASTER", R::Parsed},
    {'9', "AP_DISENGAGE", R::Parsed},      {'A', "AP_NAV_COURSE_ADJ", R::None},
    {'B', "AP_HEADING_ADJ", R::None},      {'C', "AP_SPEED_ADJ", R::None},
    {'D', "AP_VERT_SPEED_ADJ", R::None},   {'E', "AP_ALTITUDE_ADJ", R::None}};
constexpr UnitKey kGTWKeys[] = {{'W', "ELEV_TRIM", R::None},
                                {'L', "LANDING_GEAR", R::None},
                                {'S', "FLAPS_UP_DOWN", R::None}};
constexpr UnitKey kTL6Keys[] = {{'A', "", R::None}, {'B', "", R::None}, {'C', "", R::None},
                                {'D', "", R::None}, {'E', "", R::None}, {'F', "", R::None}};

// Joins token and "_%d" as adjacent literals, so token must be a string literal. std::size needs a
// real array, which keeps keyCount in step with the key table.
#define XPOV_SCHEMA(code, token, name, keys) \
  UnitSchema { code, token, name, token "_%d", keys, static_cast<int>(std::size(keys)) }

// Indexed by model code; code 0 and 10 have no keys.
const UnitSchema kSchemas[] = {
    UnitSchema{0, "NONE", "", "NONE", nullptr, 0},
    XPOV_SCHEMA(kModelR1, "OVR1", "OV-R1", kR1Keys),
    XPOV_SCHEMA(kModelB8, "OVB8", "OV-B8", kEightKeys),
    XPOV_SCHEMA(kModelS8, "OVS8", "OV-S8", kEightKeys),
    XPOV_SCHEMA(kModelGTW, "OVGTW", "OV-GTW", kGTWKeys),
    XPOV_SCHEMA(kModelRDU, "OVRDU", "OV-RDU", kRDUKeys),
    XPOV_SCHEMA(kModelAPC, "OVAPC", "OV-APC", kAPCKeys),
    XPOV_SCHEMA(kModelKB12, "OVKB12", "OV-KB12", kKB12Keys),
    XPOV_SCHEMA(kModelR8, "OVR8", "OV-R8", kR8Keys),
    XPOV_SCHEMA(kModelTL6, "OVTL6", "OV-TL6", kTL6Keys),
    UnitSchema{kModelTRX, "OVTRX", "OV-TRX", "OVTRX_%d", nullptr, 0},
};
#undef XPOV_SCHEMA
constexpr int kSchemaCount = static_cast<int>(std::size(kSchemas));

// ReadUnitConfiguration appends to a fixed array of kMaxUnitKeys entries without checking the
// bound. The OV-APC table already fills all 14, so a fifteenth key stops the build here until the
// limit is raised.
static_assert(std::size(kAPCKeys) <= kMaxUnitKeys && std::size(kKB12Keys) <= kMaxUnitKeys);

// Leading decimal number of a text; 0.0 when there is none (or it is not finite).
float LeadingDecimal(const char* text) {
  char* end = nullptr;
  const double v = strtod(text, &end);
  // An unmoved end pointer means no number was found; the finite test also drops "inf", "nan" and
  // numbers too large for a double.
  if (end == text || !std::isfinite(v)) return 0.0f;
  // Narrowing a double outside the range of float is undefined, so the value is limited first:
  // "1e50" gives 1e30.
  if (v > 1e30) return 1e30f;
  if (v < -1e30) return -1e30f;
  return static_cast<float>(v);
}

float ReadDecimal(const char* section, const char* key, const char* defaultValue) {
  char value[kSettingValueSize];
  ReadSetting(kFile, section, key, value, defaultValue);
  return LeadingDecimal(value);
}

}  // namespace

const UnitSchema* FindUnitSchema(int modelCode) {
  if (modelCode < kFirstControllerModel || modelCode > kLastControllerModel) return nullptr;
  // The code is the index, so the rows of kSchemas must stay in model code order.
  return &kSchemas[modelCode];
}

const char* ModelToken(int modelCode) {
  if (modelCode < 0 || modelCode >= kSchemaCount) return "NONE";
  return kSchemas[modelCode].token;
}

// Code 0 is refused although it has a row, while code 10 gets a name although it has no keys. File
// sections count units from 1, so index 0 of the OV-B8 gives "OVB8_1".
bool UnitSectionName(int modelCode, int unitIndex, char* out, int size) {
  if (modelCode < 1 || modelCode >= kSchemaCount || size <= 0) return false;
  snprintf(out, static_cast<size_t>(size), kSchemas[modelCode].sectionPattern, unitIndex + 1);
  return true;
}

int ReadUnitFunction(int unitIndex, int modelCode, char key, char* valueOut,
                     const char* defaultValue) {
  char section[32];
  // Without a section name the default is copied out, so valueOut is filled on this path too and
  // the result still matches its text.
  if (!UnitSectionName(modelCode, unitIndex, section, sizeof section)) {
    snprintf(valueOut, kSettingValueSize, "%s", defaultValue);
    return lookupFunctionId(valueOut);
  }
  // A '\0' key makes this an empty string, which leaves the key name as plain "Function"; '3'
  // gives "Function3".
  const char keyText[2] = {key, '\0'};
  char keyName[16];
  snprintf(keyName, sizeof keyName, "Function%s", keyText);
  ReadSetting(kFile, section, keyName, valueOut, defaultValue);
  return lookupFunctionId(valueOut);
}

bool ParseRadioTarget(const char* value, int* modelOut, int* unitOut) {
  if (value == nullptr) return false;
  // The number stands right behind the token at the start of the value, as the window
  // writes it.
  struct Family {
    const char* token;
    int radioModel;
  };
  static constexpr Family kFamilies[] = {{"OVR1_", 0}, {"OVR8_", 1}, {"OVRDU_", 2}};
  for (const Family& f : kFamilies) {
    if (strstr(value, f.token) == nullptr) continue;
    *modelOut = f.radioModel;
    // "OVR8_2_FUNC_COM1_ACTIVE" is read from the '2' on and yields unit 1, counted from 0. INT_MIN
    // is passed through because subtracting 1 from it would overflow.
    const int number = parseLeadingInt(value + strlen(f.token));
    *unitOut = number == INT_MIN ? INT_MIN : number - 1;
    return true;
  }
  return false;
}

bool ReadUnitConfiguration(int modelCode, int unitIndex, UnitConfiguration* out) {
  const UnitSchema* schema = FindUnitSchema(modelCode);
  if (schema == nullptr) return false;
  *out = UnitConfiguration{};
  out->modelCode = modelCode;
  out->unitIndex = unitIndex;
  char value[kSettingValueSize];
  for (int i = 0; i < schema->keyCount; ++i) {
    const UnitKey& k = schema->keys[i];
    UnitAssignment& a = out->assignments[out->assignmentCount++];
    a.key = k.key;
    // The value buffer is reused for every key, so its radio target has to be parsed before the
    // next pass.
    a.functionId = ReadUnitFunction(unitIndex, modelCode, k.key, value, k.defaultValue);
    // The fallback target is set before parsing because ParseRadioTarget leaves its outputs alone
    // when no family is named. For the second OV-RDU, an L value without a radio keeps unit 1 and
    // model 2.
    a.targetUnit = k.radio == R::ParsedSelf ? unitIndex : -1;
    a.targetModel = k.radio == R::ParsedSelf ? 2 : -1;
    if (k.radio != R::None) ParseRadioTarget(value, &a.targetModel, &a.targetUnit);
  }

  char section[32];
  UnitSectionName(modelCode, unitIndex, section, sizeof section);
  if (modelCode == kModelGTW) {
    ReadSetting(kFile, section, "WHEEL_GAIN", value, "1");
    const int gain = parseLeadingInt(value);
    // Limits the gain to 1..10: a stored 25 becomes 10 and a stored 0 becomes 1.
    out->wheelGain = gain < 1 ? 1 : gain > 10 ? 10 : gain;
  } else if (modelCode == kModelTL6) {
    out->throttleReverse = ReadDecimal(section, "THROTTLE_REVERSE", "-1.0");
    out->throttleBeta = ReadDecimal(section, "THROTTLE_BETA", "-1.0");
    out->reverserPower = ReadDecimal(section, "REVERSER_POWER", "1.0");
  }
  return true;
}

void LoadUnitConfiguration(int modelCode, int unitIndex) {
  // Looked up before any reading, so a unit that is not there costs no file scans. The casts below
  // rely on the controller's class matching modelCode.
  ModuleController* controller = FindController(modelCode, unitIndex);
  if (controller == nullptr) return;
  UnitConfiguration config;
  if (!ReadUnitConfiguration(modelCode, unitIndex, &config)) return;
  const uint16_t unit = static_cast<uint16_t>(unitIndex);

  if (modelCode == kModelR1) {
    // A cleared function leaves the radio as it is (it may show what a button chose).
    const int id = config.assignments[0].functionId;
    if (id == NADA) return;
    auto* radio = static_cast<RadioController*>(controller);
    radio->Attach(unit);
    radio->SelectFunction(id);
    radio->Refresh();
    return;
  }
  if (modelCode == kModelR8) {
    auto* radio = static_cast<OVR8Controller*>(controller);
    radio->Attach(unit);
    // Starts zeroed, so a mode without an assignment passes 0; the loop is bounded by both the key
    // count and kModes.
    int modes[OVR8Controller::kModes] = {};
    for (int i = 0; i < config.assignmentCount && i < OVR8Controller::kModes; ++i)
      modes[i] = config.assignments[i].functionId;
    // The mode functions must be stored first, since the function to select is what
    // SetModeFunctions returns.
    radio->SelectFunction(radio->SetModeFunctions(modes));
    radio->Refresh();
    return;
  }

  controller->Attach(unit);
  // Each control gets its function and target together; -1 for both targets means that no radio
  // was named.
  for (int i = 0; i < config.assignmentCount; ++i) {
    const UnitAssignment& a = config.assignments[i];
    controller->AssignFunction(a.key, a.functionId, a.targetUnit, a.targetModel);
  }
  // Model-specific settings go in after the assignments and before the Refresh that closes the
  // sequence.
  if (modelCode == kModelGTW) {
    static_cast<OVGTWController*>(controller)->SetWheelGain(config.wheelGain);
  } else if (modelCode == kModelTL6) {
    static_cast<OVTL6Controller*>(controller)
        ->SetThrottleSettings(config.throttleReverse, config.throttleBeta, config.reverserPower);
  }
  controller->Refresh();
}

void LoadAllUnits() {
  // A model missing from this list is not loaded at start, so a new one must be added here as well
  // as to kSchemas.
  static constexpr int kOrder[] = {kModelR1,  kModelR8,  kModelRDU, kModelGTW, kModelAPC,
                                   kModelS8,  kModelB8,  kModelKB12, kModelTL6};
  for (int model : kOrder) {
    const int n = ControllerCount(model);
    for (int unit = 0; unit < n; ++unit) LoadUnitConfiguration(model, unit);
  }
}

}  // namespace xpov
