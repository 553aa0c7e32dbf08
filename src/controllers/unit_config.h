// One unit's section turned into the state of its controller, read from the layers in
// force for the aircraft loaded (settings/profiles.h). Main thread.
#pragma once

#include "bindings/custom_target.h"
#include "controllers/model_table.h"
#include "settings/store.h"

namespace xpov {

struct UnitAssignment {
  char key;
  int functionId;
  int targetUnit;   // -1 unless the value named a radio unit
  int targetModel;  // RadioModel, or -1
  char custom[kCustomNameSize];  // a custom target's value (functionId NADA), or ""
};

// One unit's section as read, before anything is applied.
struct UnitConfiguration {
  int modelCode = 0;
  int unitIndex = 0;
  UnitAssignment assignments[kMaxUnitKeys] = {};
  int assignmentCount = 0;
  float numbers[kMaxNumberKeys] = {};  // the row's number keys, in its order
  int numberCount = 0;

  // The value of the row's number key of that name; 0 when the row has none.
  float Number(const char* name) const;
};

// Reads key "Function" + key of the unit's section into valueOut (at least
// kSettingValueSize characters) and returns the function it names.
int ReadUnitFunction(int unitIndex, int modelCode, char key, char* valueOut,
                     const char* defaultValue);

// Reads every key of the unit's section, in order, from one read of the file (one trace
// line per key). False for codes without a controller.
bool ReadUnitConfiguration(int modelCode, int unitIndex, UnitConfiguration* out);
bool ReadUnitConfiguration(const SettingsFile& file, int modelCode, int unitIndex,
                           UnitConfiguration* out);

// Configures one controller from its section (its Configure step), reading the file once
// (or taking a read already made). Codes outside 1 to 9 and units without a controller do
// nothing.
void LoadUnitConfiguration(int modelCode, int unitIndex);
void LoadUnitConfiguration(const SettingsFile& file, int modelCode, int unitIndex);

// Every unit of every model, in the table's load order: radios first, panels after,
// levers last; each file is read once for all, and one log line names the profile in
// force.
void LoadAllUnits();

}  // namespace xpov
