#include "settings/unit_settings.h"

#include <cstdio>
#include <cstring>

#include "base/numbers.h"

namespace xpov {

int ReadFunctionKey(const SettingsFile::Section& section, char key, char* valueOut,
                     const char* defaultValue) {
  const char keyText[2] = {key, '\0'};
  char keyName[16];
  snprintf(keyName, sizeof keyName, "Function%s", keyText);
  return section.Read(keyName, valueOut, defaultValue);
}

float ReadNumberKey(const SettingsFile::Section& section, const char* name,
                    const char* defaultValue, bool whole, float min, float max) {
  char value[kSettingValueSize];
  section.Read(name, value, defaultValue);
  float v = whole ? static_cast<float>(ParseLeadingInt(value)) : ParseLeadingDecimal(value);
  if (min <= max) v = v < min ? min : v > max ? max : v;
  return v;
}

}  // namespace xpov
