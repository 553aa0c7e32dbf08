/*
 * Turns text into numbers and numbers into text, with a defined result for odd input. Integers are
 * parsed here digit by digit, while floating-point work goes through the os layer, which pins the
 * "C" locale. ParseLeadingDecimal narrows what ParseLeadingDouble returns.
 */
#include "base/numbers.h"

#include <cstdint>

#include "base/os/c_numbers.h"

namespace xpov {

int ParseLeadingInt(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // Held at 2147483648, one past INT_MAX, so that INT_MIN stays reachable and the next
    // multiplication by ten fits easily in 64 bits.
    if (magnitude > int64_t{INT_MAX} + 1) magnitude = int64_t{INT_MAX} + 1;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

double ParseLeadingDouble(const char* text) {
  if (text == nullptr) return 0.0;
  return os::StrtodC(text);
}

float ParseLeadingDecimal(const char* text) {
  const double v = ParseLeadingDouble(text);
  if (!std::isfinite(v)) return 0.0f;
  if (v > 1e30) return 1e30f;
  if (v < -1e30) return -1e30f;
  return static_cast<float>(v);
}

void FormatFixed(double value, int width, int precision, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  if (precision < 0) precision = 0;
  if (precision > 17) precision = 17;
  // DBL_MAX has 309 digits before the point. The C library's digits are exact; only
  // the point depends on the locale, so this thread prints in the "C" one.
  char digits[340];
  const int n = os::PrintFixedC(digits, sizeof digits, precision, value);
  const size_t length = n > 0 && static_cast<size_t>(n) < sizeof digits ? static_cast<size_t>(n) : 0;
  // Padding goes on the left: "3.50" at width 6 gets two blanks. Both loops stop one byte short of
  // size, leaving room for the terminator.
  const size_t pad = width > 0 && static_cast<size_t>(width) > length ? width - length : 0;
  size_t used = 0;
  for (size_t i = 0; i < pad && used + 1 < size; ++i) out[used++] = ' ';
  for (size_t i = 0; i < length && used + 1 < size; ++i) out[used++] = digits[i];
  out[used] = '\0';
}

}  // namespace xpov
