#include "base/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace xpov {
namespace {

// The "C" locale as an object of its own, so parsing never looks at the process locale.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

}  // namespace

int ParseLeadingInt(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > int64_t{INT_MAX} + 1) magnitude = int64_t{INT_MAX} + 1;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

double ParseLeadingDouble(const char* text) {
  if (text == nullptr) return 0.0;
  if (const locale_t c = CLocale()) return strtod_l(text, nullptr, c);
  // Without a locale object (never on glibc, whose "C" one is static): the plain
  // decimal forms.
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  if (*text == '+' && text[1] != '-') ++text;
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(text, text + strlen(text), v);
  return r.ec == std::errc{} ? v : 0.0;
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
  // DBL_MAX has 309 digits before the point.
  char digits[340];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value,
                                               std::chars_format::fixed, precision);
  const size_t length = r.ec == std::errc{} ? static_cast<size_t>(r.ptr - digits) : 0;
  const size_t pad = width > 0 && static_cast<size_t>(width) > length ? width - length : 0;
  size_t used = 0;
  for (size_t i = 0; i < pad && used + 1 < size; ++i) out[used++] = ' ';
  for (size_t i = 0; i < length && used + 1 < size; ++i) out[used++] = digits[i];
  out[used] = '\0';
}

}  // namespace xpov
