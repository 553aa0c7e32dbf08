// What the display formats printed through snprintf: the reference the plugin's own
// formatter must match byte for byte (tests and the fuzz target compare against it).
#pragma once

#include <cstdio>
#include <cstring>

#include "base/numbers.h"
#include "bindings/display_format.h"

namespace xpov::testing {

inline bool ReferenceDisplayText(DisplayFormat format, double v, bool isMach, int level,
                                 char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  const int iv = SaturateToInt(v);
  // prefix, then "%<width>.2f" with a '.' whatever the locale.
  auto fixed = [&](const char* prefix, int width) {
    const size_t n = strnlen(prefix, size - 1);
    memcpy(out, prefix, n);
    FormatFixed(v, width, 2, out + n, size - n);
  };
  switch (format) {
    case DisplayFormat::Integer: snprintf(out, size, " %d", iv); return true;
    case DisplayFormat::ThreeDigits: snprintf(out, size, " %03d", iv); return true;
    case DisplayFormat::FourDigits: snprintf(out, size, "%04d", iv); return true;
    case DisplayFormat::FiveDigits: snprintf(out, size, "%05d", iv); return true;
    case DisplayFormat::Frequency: snprintf(out, size, "%03d.%02d", iv / 100, iv % 100); return true;
    case DisplayFormat::SpeedOrMach:
      if (isMach)
        fixed("  ", 1);
      else
        snprintf(out, size, "  %03d", iv);
      return true;
    case DisplayFormat::Tenths: snprintf(out, size, "%d", SaturateToInt(v * 10.0 + 0.5)); return true;
    case DisplayFormat::MapRange: {
      int exponent = iv % 32;
      if (exponent < 0) exponent = 0;
      snprintf(out, size, "%lld", 10LL << exponent);
      return true;
    }
    case DisplayFormat::Pressure: fixed(" ", 2); return true;
    case DisplayFormat::DeviceBrightness: snprintf(out, size, "  %2d", level); return true;
    case DisplayFormat::Hidden: break;
  }
  return false;
}

}  // namespace xpov::testing
