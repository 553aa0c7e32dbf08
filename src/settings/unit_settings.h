// How a unit's section of "XPOV.ini" (or of a layered read) is read: its key names, numbers and radio-selection
// values. What each model's section holds is the controller table's; this only reads.
// Main thread only.
#pragma once

#include <string>

#include "settings/store.h"

namespace xpov {

constexpr const char* kSettingsFile = "XPOV.ini";

// Reads key "Function" + key ("Function" alone for '\0') of the section into valueOut
// (at least kSettingValueSize characters); gives the layer it came from, -1 the default.
int ReadFunctionKey(const SettingsFile::Section& section, char key, char* valueOut,
                     const char* defaultValue);

// Reads a number key: its leading integer (whole) or leading decimal number, 0 when the
// text holds none, clamped to min..max unless min > max.
float ReadNumberKey(const SettingsFile::Section& section, const char* name,
                    const char* defaultValue, bool whole, float min, float max);

// Where a ';' or '#' starts what looks like a comment behind a value; null when none. The
// store keeps it as part of the value, as it keeps everything behind the '='.
const char* InlineComment(const char* value);

// Why a number key's stored value is not the plain number ReadNumberKey reads it as, in
// words for the log, with what is used instead ("out of range 1 to 10; 10 used"); empty
// when it is one.
std::string NumberValueProblem(const char* value, const char* defaultValue, bool whole,
                               float min, float max);

}  // namespace xpov
