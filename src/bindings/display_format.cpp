/*
 * Turns a variable's value into the short text of its display format and reads such a text back
 * into a value. Both directions switch on the same format, so a change to how one prints has to be
 * matched in how it parses. No state is kept between calls. Integer formats take the value through
 * SaturateToInt, so a NaN shows as 0.
 */
#include "bindings/display_format.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/numbers.h"

namespace xpov {
namespace {

// prefix, then printf's "%<width>.<precision>f" with a '.' whatever the process locale.
void FixedText(const char* prefix, double v, int width, int precision, char* out,
               size_t size) {
  // size must be at least 1, because size - 1 would wrap at 0. The cap leaves FormatFixed at least
  // one byte even after a long prefix.
  const size_t n = strnlen(prefix, size - 1);
  memcpy(out, prefix, n);
  FormatFixed(v, width, precision, out + n, size - n);
}

}  // namespace

bool formatDisplayText(DisplayFormat format, double v, bool isMach, int level, char* out,
                       size_t size) {
  if (out == nullptr || size == 0) return false;
  const int iv = SaturateToInt(v);
  switch (format) {
    case DisplayFormat::Integer:
      snprintf(out, size, " %d", iv);
      return true;
    case DisplayFormat::ThreeDigits:
      snprintf(out, size, " %03d", iv);
      return true;
    case DisplayFormat::FourDigits:
      snprintf(out, size, "%04d", iv);
      return true;
    case DisplayFormat::FiveDigits:
      snprintf(out, size, "%05d", iv);
      return true;
    case DisplayFormat::Frequency:
      // 11850 splits into 118 and 50 and shows "118.50".
      snprintf(out, size, "%03d.%02d", iv / 100, iv % 100);
      return true;
    case DisplayFormat::SpeedOrMach:
      if (isMach) {
        FixedText("  ", v, 1, 2, out, size);
      } else {
        snprintf(out, size, "  %03d", iv);
      }
      return true;
    case DisplayFormat::Tenths:
      // Adding 0.5 before the truncation rounds: 0.75 becomes 8.0 and shows "8", while 0.74
      // becomes 7.9 and shows "7".
      snprintf(out, size, "%d", SaturateToInt(v * 10.0 + 0.5));
      return true;
    case DisplayFormat::MapRange: {
      // The selector holds 0..6; anything else still prints a bounded number (a negative
      // selector shows the smallest range instead of shifting by a negative count).
      int exponent = iv % 32;
      if (exponent < 0) exponent = 0;
      // Selector 3 gives 10 << 3, so "80". The long long has room even for the largest shift, 31.
      snprintf(out, size, "%lld", 10LL << exponent);
      return true;
    }
    case DisplayFormat::Pressure:
      FixedText(" ", v, 2, 2, out, size);
      return true;
    case DisplayFormat::DeviceBrightness:
      snprintf(out, size, "  %2d", level);
      return true;
    case DisplayFormat::Hidden:
      break;
  }
  return false;
}

bool parseDisplayText(DisplayFormat format, const char* text, double* value) {
  if (text == nullptr || value == nullptr) return false;
  switch (format) {
    case DisplayFormat::Integer:
    case DisplayFormat::ThreeDigits:
    case DisplayFormat::FourDigits:
    case DisplayFormat::FiveDigits:
      *value = ParseLeadingInt(text);
      return true;
    case DisplayFormat::Frequency: {
      // "118.50": MHz before the point, hundredths from the fifth character on. A text too
      // short to have a fifth character has no hundredths.
      const int64_t mhz = ParseLeadingInt(text);
      // 64 bits keep mhz * 100 from overflowing when the parsed number has saturated.
      const int64_t hundredths = strnlen(text, 5) > 4 ? ParseLeadingInt(text + 4) : 0;
      *value = static_cast<double>(mhz * 100 + hundredths);
      return true;
    }
    case DisplayFormat::SpeedOrMach:
    case DisplayFormat::Pressure:
      *value = ParseLeadingDouble(text);
      return true;
    case DisplayFormat::Tenths:
      *value = ParseLeadingInt(text) * 0.1;
      return true;
    // Undoes the shift by counting halvings: "80" gives 8, then 4, 2 and 1, so the selector is 3.
    // Texts below "20" give 0.
    case DisplayFormat::MapRange: {
      int n = ParseLeadingInt(text) / 10;
      int halvings = 0;
      while (n > 1) {
        n /= 2;
        ++halvings;
      }
      *value = halvings;
      return true;
    }
    case DisplayFormat::DeviceBrightness:
    case DisplayFormat::Hidden:
      break;
  }
  return false;
}

}  // namespace xpov
