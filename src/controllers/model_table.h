// The controller table: one row per module model above the device layer. Its section in
// XPOV.ini, the keys that section has, and how its controller is made. Adding a model is
// its controller file plus a row here.
#pragma once

#include <cstdint>
#include <memory>

#include "controllers/controller.h"

namespace xpov {

// How a key's value may name a radio unit (a radio-selection value).
enum class RadioTargetRule : int {
  None = 0,       // never parsed
  Parsed = 1,     // parsed; no radio unit unless the value names one
  ParsedSelf = 2  // parsed; without one the control addresses its own unit (OV-RDU)
};

// A "Function" key of a section.
struct UnitKey {
  char key;                  // handed to AssignFunction; '\0' for the OV-R1's "Function"
  const char* defaultValue;  // "" for no function
  RadioTargetRule radio;
};

// A key holding a number ("WHEEL_GAIN").
struct NumberKey {
  const char* name;
  const char* defaultValue;
  bool whole;       // leading integer, else leading decimal number
  float min, max;   // clamped to this range unless min > max
};

using ControllerFactory = std::unique_ptr<ModuleController> (*)(uint16_t unitIndex);

struct ControllerModel {
  int code;
  const char* token;  // settings token: "OVB8", section "OVB8_1"
  const char* name;   // "OV-B8"
  const UnitKey* keys;  // in reading order
  int keyCount;
  const NumberKey* numbers;  // read after the keys, in this order
  int numberCount;
  int loadRank;              // order of the first load of every unit (1 first)
  int listRank;              // place in the Assign Functions window's unit list (1 first); 0: never listed
  const char* overlayLabel;  // in the overlay's count line, or null
  int overlayRank;
  ControllerFactory create;  // null: the model's units get no controller
};

constexpr int kMaxUnitKeys = 14;
constexpr int kMaxNumberKeys = 3;
// Model codes are below this.
constexpr int kMaxModelCodes = 16;
// Units per model a collection can hold: the largest unit table of the device layer.
constexpr int kMaxUnits = 32;

// Every row, in model code order.
const ControllerModel* ControllerModels();
int ControllerModelCount();

// The row of a model code with a controller (codes 1 to 9), or null.
const ControllerModel* FindControllerModel(int modelCode);

// Settings token of any known code ("OVTRX" for code 10 too), or "NONE".
const char* ModelToken(int modelCode);

// Section name of a unit ("OVB8_1" for the first OV-B8); false for codes without a row.
bool UnitSectionName(int modelCode, int unitIndex, char* out, int size);

}  // namespace xpov
