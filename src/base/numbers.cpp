#include "base/numbers.h"

#include <cstdint>
#include <cstdlib>

namespace xpov {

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

float ParseLeadingDecimal(const char* text) {
  if (text == nullptr) return 0.0f;
  char* end = nullptr;
  const double v = strtod(text, &end);
  if (end == text || !std::isfinite(v)) return 0.0f;
  if (v > 1e30) return 1e30f;
  if (v < -1e30) return -1e30f;
  return static_cast<float>(v);
}

}  // namespace xpov
