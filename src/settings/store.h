// The settings file "XPOV.ini" in the simulator's plugins folder. No cache: every read
// scans the file, every write rewrites it through a temporary copy.
#pragma once

#include <string>

namespace xpov {

// Every caller's value buffer holds at least this many characters; a value is at most
// kSettingValueSize - 2 characters long.
constexpr int kSettingValueSize = 100;

// Full path of a file in the plugins folder. "XPOV.ini" and "XPOV.INI" name one file.
std::string SettingsFilePath(const char* fileName);

// Fills valueOut (kSettingValueSize bytes) with the stored value, or with defaultValue
// when the file, the section or the key is missing.
void ReadSetting(const char* fileName, const char* section, const char* key, char* valueOut,
                 const char* defaultValue);

// Stores value under key in section, creating file, section or key line as needed; an
// empty value removes the key line. The old file stays untouched unless the new copy was
// written completely.
void WriteSetting(const char* fileName, const char* section, const char* key,
                  const char* value);

}  // namespace xpov
