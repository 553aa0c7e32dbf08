/*
 * Pins how SaturateToInt turns a double into an int: the fraction is dropped, values beyond the
 * int range stop at INT_MIN or INT_MAX, and NaN gives 0.
 */
#include "bindings/convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace xpov {
namespace {

TEST(SaturateToInt, TruncatesTowardZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int out;
  };
  // 2147483647.9 still truncates to INT_MAX and -2147483648.9 to INT_MIN, while a plain cast of
  // 1e300 would be undefined behaviour.
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.7, 2},
      {-2.7, -2},
      {0.9999, 0},
      {-0.9999, 0},
      {2147483646.5, 2147483646},
      {2147483647.0, INT_MAX},
      {2147483647.9, INT_MAX},
      {1e300, INT_MAX},
      {inf, INT_MAX},
      {-2147483647.5, -2147483647},
      {-2147483648.0, INT_MIN},
      {-2147483648.9, INT_MIN},
      {-1e300, INT_MIN},
      {-inf, INT_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
      {static_cast<double>(std::numeric_limits<float>::max()), INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(SaturateToInt(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace xpov
