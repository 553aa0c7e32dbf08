// Float to int without undefined behaviour: simulator values can be NaN, infinite or
// beyond int range (a plugin wrote garbage, a dataref is uninitialised).
#pragma once

#include <climits>
#include <cmath>

namespace xpov {

// Truncates toward zero; NaN gives 0, values beyond int range give INT_MIN or INT_MAX.
inline int SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace xpov
