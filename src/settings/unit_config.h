// What "XPOV.ini" holds for each unit, and how one unit's section becomes the state of its
// controller. Main thread only.
#pragma once

namespace xpov {

// How a key's value may name a radio unit (a radio-selection value).
enum class RadioTargetRule : int {
  None = 0,      // never parsed
  Parsed = 1,    // parsed; no radio unit unless the value names one
  ParsedSelf = 2 // parsed; without one the control addresses its own unit (OV-RDU)
};

struct UnitKey {
  char key;                  // handed to AssignFunction; '\0' for the OV-R1's "Function"
  const char* defaultValue;  // "" for no function
  RadioTargetRule radio;
};

struct UnitSchema {
  int modelCode;
  const char* token;           // "OVB8"
  const char* displayName;     // "OV-B8"
  const char* sectionPattern;  // "OVB8_%d", formatted with the unit number
  const UnitKey* keys;         // in reading order
  int keyCount;
};

// The schema of a model with a controller (codes 1 to 9), or null.
const UnitSchema* FindUnitSchema(int modelCode);
// Settings token ("OVTRX" for code 10 too), or "NONE".
const char* ModelToken(int modelCode);

constexpr int kMaxUnitKeys = 14;

// Section name of a unit ("OVB8_1" for the first OV-B8); false for codes outside 1 to 10.
bool UnitSectionName(int modelCode, int unitIndex, char* out, int size);

// Reads key "Function" + key of the unit's section into valueOut (at least
// kSettingValueSize characters) and returns the function it names.
int ReadUnitFunction(int unitIndex, int modelCode, char key, char* valueOut,
                     const char* defaultValue);

// A radio-selection value ("OVR8_2_FUNC_COM1_ACTIVE") names radio family and 0-based unit;
// modelOut is the RadioModel (0 OV-R1, 1 OV-R8, 2 OV-RDU). False, outputs untouched, when
// the value names no radio family.
bool ParseRadioTarget(const char* value, int* modelOut, int* unitOut);

struct UnitAssignment {
  char key;
  int functionId;
  int targetUnit;   // -1 unless the value named a radio unit
  int targetModel;  // RadioModel, or -1
};

// One unit's section as read, before anything is applied.
struct UnitConfiguration {
  int modelCode = 0;
  int unitIndex = 0;
  UnitAssignment assignments[kMaxUnitKeys] = {};
  int assignmentCount = 0;
  int wheelGain = 1;              // OV-GTW: "WHEEL_GAIN", clamped to 1..10
  float throttleReverse = -1.0f;  // OV-TL6: "THROTTLE_REVERSE"
  float throttleBeta = -1.0f;     // OV-TL6: "THROTTLE_BETA"
  float reverserPower = 1.0f;     // OV-TL6: "REVERSER_POWER"
};

// Reads every key of the unit's section, in order, one settings read per key. False for
// codes without a schema.
bool ReadUnitConfiguration(int modelCode, int unitIndex, UnitConfiguration* out);

// Configures one controller from its section: attach, assign every control, refresh.
// Codes outside 1 to 9 and units without a controller do nothing.
void LoadUnitConfiguration(int modelCode, int unitIndex);

// Every unit of every model, in the order radios first, panels after, levers last.
void LoadAllUnits();

}  // namespace xpov
