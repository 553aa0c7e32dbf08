#include "base/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace xpov {
namespace {

// The "C" locale as an object of its own, so parsing never looks at the process locale.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// Makes this thread use the "C" locale while it lives (another plugin may have set
// LC_NUMERIC for the process); without a locale object it changes nothing.
class InCLocale {
 public:
  InCLocale() : old_(CLocale() ? uselocale(CLocale()) : locale_t{}) {}
  ~InCLocale() {
    if (old_) uselocale(old_);
  }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  locale_t old_;
};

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
  InCLocale scope;  // never on glibc, whose "C" locale object always exists
  return strtod(text, nullptr);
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
  int n = 0;
  {
    InCLocale scope;
    n = snprintf(digits, sizeof digits, "%.*f", precision, value);
  }
  const size_t length = n > 0 && static_cast<size_t>(n) < sizeof digits ? static_cast<size_t>(n) : 0;
  const size_t pad = width > 0 && static_cast<size_t>(width) > length ? width - length : 0;
  size_t used = 0;
  for (size_t i = 0; i < pad && used + 1 < size; ++i) out[used++] = ' ';
  for (size_t i = 0; i < length && used + 1 < size; ++i) out[used++] = digits[i];
  out[used] = '\0';
}

}  // namespace xpov
