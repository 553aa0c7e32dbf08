// The one place that gives a control its meaning: a display gets the shared display value
// of its function, a push button or switch gets its SwitchBinding built from the switch
// table. Owns the shared display values and function groups for the plugin's life.
// Main thread only.
#pragma once

#include "bindings/catalogue.h"
#include "bindings/display_value.h"
#include "bindings/switch_binding.h"

namespace xpov {

// displaySlot: where a display keeps its DisplayValue pointer, or null for a control
// without a display. switchBinding: the binding to build (may be null when only a display
// is bound). unit, model: the radio unit a radio-selection value named (RadioModel
// numbering), or -1.
void bindFunction(int functionId, DisplayValue** displaySlot, SwitchBinding* switchBinding,
                  int unit, int model);

// The shared object of a display function (bound or not yet), or null for an id without one.
DisplayValue* sharedDisplayValue(int functionId);
// The shared group of FUNC_INST or FUNC_AP, or null for any other id.
FunctionGroup* sharedFunctionGroup(int groupId);

// ---- The switch table ---------------------------------------------------------------

enum class SwitchRowKind : int {
  Dataref,          // bindDataref(off, on) on one variable
  Selector,         // a run of ids selecting values: off = on = id - firstId
  Engines,          // a run of nine: engines 1..8 at offset n-1, then all eight at once
  DatarefPair,      // two Int variables written together, lit while both are "on"
  KeyReadBack,      // one key stroke per press, LED read from the variable
  Key,              // one key stroke per press
  Command,          // one command press-and-release per press
  CommandPair,      // ids[state] pressed and released
  HeldCommand,      // command held while the control is down or on
  EngineStarters,   // a run of eight held starters: command firstCommand + (id - firstId)
  // Named commands (path): held by a push button while pressed; a switch runs it once at
  // each change of position (step and toggle commands) ...
  NamedCommand,
  // ... holds it while on ...
  NamedHeldCommand,
  // ... or writes path2 instead (id0 elements from 0, off and on values), where the
  // simulator has a variable for both positions; the LED reads its element 0.
  NamedCommandSwitchDataref,
};

struct SwitchRow {
  int firstId;
  int lastId;  // == firstId for single rows
  SwitchRowKind kind;
  const char* path;   // Dataref kinds and the named command of Named kinds; null otherwise
  const char* path2;  // DatarefPair and NamedCommandSwitchDataref only
  float offValue;
  float onValue;
  DatarefValueType type;
  int id0;  // key or command ids
  int id1;
  bool actOnRelease;
};

extern const SwitchRow kSwitchRows[];
extern const int kSwitchRowCount;

// The row that builds functionId, or null (no binding: the control does nothing).
const SwitchRow* findSwitchRow(int functionId);

}  // namespace xpov
