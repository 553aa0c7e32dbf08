// The settings file "XPOV.ini" in the simulator's plugins folder. No cache: every read
// scans the file, every write rewrites it through a temporary copy.
//
// The file as users edit it by hand: a line whose first non-blank character is ';' or '#'
// is a comment; "[name]" starts section name (blanks around it and a ';' comment behind it
// allowed); any line whose first non-blank character is '[' ends a section; a setting is
// the whole key at the start of a line (after blanks), blanks, '=' and the value, the
// blanks around the value dropped. Lines may be of any length and hold any byte. The
// first setting of a key in the first copy of its section counts. Blanks are ' ' and tab.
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

// Stores value (up to its first line end) under key in section as "key=value", creating
// file, section or key line as needed; an empty value removes the key's lines. Other
// lines stay byte for byte. The file is replaced only by renaming a complete new copy over
// it (behind a symbolic link, with the file's mode); a read-only file is left alone. A
// failure leaves the file as it was and logs one line.
void WriteSetting(const char* fileName, const char* section, const char* key,
                  const char* value);

}  // namespace xpov
