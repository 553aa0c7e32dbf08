#include "settings/unit_settings.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/numbers.h"

namespace xpov {

void ReadFunctionKey(const SettingsFile::Section& section, char key, char* valueOut,
                     const char* defaultValue) {
  const char keyText[2] = {key, '\0'};
  char keyName[16];
  snprintf(keyName, sizeof keyName, "Function%s", keyText);
  section.Read(keyName, valueOut, defaultValue);
}

float ReadNumberKey(const SettingsFile::Section& section, const char* name,
                    const char* defaultValue, bool whole, float min, float max) {
  char value[kSettingValueSize];
  section.Read(name, value, defaultValue);
  float v = whole ? static_cast<float>(ParseLeadingInt(value)) : ParseLeadingDecimal(value);
  if (min <= max) v = v < min ? min : v > max ? max : v;
  return v;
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
    const int number = ParseLeadingInt(value + strlen(f.token));
    *unitOut = number == INT_MIN ? INT_MIN : number - 1;
    return true;
  }
  return false;
}

}  // namespace xpov
