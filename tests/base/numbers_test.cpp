#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace xpov {
namespace {

TEST(SaturateToInt, TruncatesTowardZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int out;
  };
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

TEST(ParseLeading, NumbersAtTheStartOfAnyText) {
  struct IntCase {
    const char* text;
    int value;
  };
  const IntCase ints[] = {{"7", 7},        {"  -12x", -12},   {"+3", 3},
                          {"x7", 0},       {"", 0},           {nullptr, 0},
                          {"99999999999", INT_MAX},           {"-99999999999", INT_MIN},
                          {"2.9", 2},      {"\t\n5", 5},    {"- 5", 0}};
  for (const IntCase& c : ints) EXPECT_EQ(ParseLeadingInt(c.text), c.value) << (c.text ? c.text : "null");

  struct DecimalCase {
    const char* text;
    float value;
  };
  const DecimalCase decimals[] = {{"0.25", 0.25f}, {" -1.0 ", -1.0f}, {"none", 0.0f},
                                  {"nan", 0.0f},   {"inf", 0.0f},     {"1e40", 1e30f},
                                  {"-1e40", -1e30f}, {nullptr, 0.0f}};
  for (const DecimalCase& c : decimals)
    EXPECT_FLOAT_EQ(ParseLeadingDecimal(c.text), c.value) << (c.text ? c.text : "null");
}

TEST(SaturateToFloat, FiniteValuesBeyondFloatRangeAreHeldAtItsEdge) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SaturateToFloat(1e300), FLT_MAX);
  EXPECT_EQ(SaturateToFloat(-1e300), -FLT_MAX);
  EXPECT_EQ(SaturateToFloat(inf), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(SaturateToFloat(std::nan(""))));
  EXPECT_FLOAT_EQ(SaturateToFloat(118.5), 118.5f);
}

TEST(SaturateToInt16, ClampsToTheSigned16BitRange) {
  const struct {
    long long in;
    int16_t out;
  } cases[] = {{0, 0},           {-6, -6},         {32767, 32767},   {32768, 32767},
               {50000, 32767},   {-32768, -32768}, {-32769, -32768}, {-50000, -32768},
               {1LL << 40, 32767}, {-(1LL << 40), -32768}};
  for (const auto& c : cases) EXPECT_EQ(SaturateToInt16(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace xpov
