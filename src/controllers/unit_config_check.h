// A hand-edited XPOV.ini explained: one log line for each key or section that a load
// reads and does not understand, naming file, section, key and value and saying what was
// done instead. Only loads explain, never frames or the window's page fills. Main thread.
#pragma once

#include <string>

#include "controllers/model_table.h"
#include "settings/store.h"

namespace xpov {

// Why a function key's value is not understood, in words for the log ("no function of that
// name (did you mean LANDING_LTS?); read as no function"); empty when it is: empty, NADA,
// a catalogue name, a radio-selection value naming a unit its model can have. The one
// judge of function values: a new kind of value is accepted by answering empty for it here.
std::string FunctionValueProblem(const UnitKey& key, const char* value);

// Each file of a layered read is explained on its own, its lines naming it.
//
// Logs a line for every key of the unit's section that its load does not understand: a
// value naming no function, a number that is none or out of range, a comment behind a
// value, a key the model does not have, a line without '=', a second copy of a key.
void ExplainUnitSection(const SettingsFile& file, int modelCode, int unitIndex);

// Logs a line for every section no unit reads (an unknown model, a unit number the model
// cannot have, a second copy, a broken header) and for CONFIG's keys. Sections of units
// not plugged in are fine: they may be plugged in later.
void ExplainSections(const SettingsFile& file);

}  // namespace xpov
