// Numbers from outside: simulator values that may be NaN or huge, and texts that may hold
// anything. Each conversion has one defined answer for every input.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace xpov {

// Truncates toward zero; NaN gives 0, values beyond int range give INT_MIN or INT_MAX.
inline int SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

// double to float without the undefined conversion of finite values beyond float range:
// those give ±FLT_MAX; infinities and NaN stay what they are.
inline float SaturateToFloat(double value) {
  if (value > FLT_MAX) return std::isinf(value) ? static_cast<float>(value) : FLT_MAX;
  if (value < -FLT_MAX) return std::isinf(value) ? static_cast<float>(value) : -FLT_MAX;
  return static_cast<float>(value);
}

// A product or sum formed wider, brought into a signed 16-bit count without wrapping.
inline int16_t SaturateToInt16(long long value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// atoi without its undefined overflow: leading blanks, optional sign, digits; saturates
// to the int range; 0 when there are no digits (or no text).
int ParseLeadingInt(const char* text);

// strtod's leading number, as a float: 0 when there is none or it is not finite; values
// beyond ±1e30 are held there.
float ParseLeadingDecimal(const char* text);

// Numbers below are read and written as in the "C" locale, whatever locale another plugin
// in the simulator's process has set: the decimal point is always '.'.

// strtod's leading number (leading white space, sign, decimal or hexadecimal digits,
// "inf", "nan"): 0 when the text starts with none, ±HUGE_VAL beyond the double range.
double ParseLeadingDouble(const char* text);

// printf's "%<width>.<precision>f" of value into out (size bytes, always NUL-terminated,
// cut to fit). Precision is held to 0..17.
void FormatFixed(double value, int width, int precision, char* out, size_t size);

}  // namespace xpov
