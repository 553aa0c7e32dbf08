/*
 * Pins down how numbers are clamped, parsed and formatted, including NaN, infinity, overflow and
 * null text. ExpectCLocaleParsing holds parsing cases shared by two tests, one in the locale the
 * program starts in and one with a comma as decimal point; both must give the same results.
 * Formatting is compared with snprintf only in the first, because snprintf itself follows the
 * locale; under the comma locale the expected texts are written out.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "base/scoped_locale.h"

namespace xpov {
namespace {

TEST(SaturateToInt, TruncatesTowardZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int out;
  };
  // Casting a double outside int's range is undefined in C++, so the range has to be decided
  // before the conversion. Values less than 1 beyond a limit still truncate to that limit.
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
  // Reading stops at the first character that does not fit: "2.9" gives 2, and "- 5" gives 0
  // because the sign must touch the digit. Too large a number saturates instead of wrapping.
  const IntCase ints[] = {{"7", 7},        {"  -12x", -12},   {"+3", 3},
                          {"x7", 0},       {"", 0},           {nullptr, 0},
                          {"99999999999", INT_MAX},           {"-99999999999", INT_MIN},
                          {"2.9", 2},      {"\t\n5", 5},    {"- 5", 0}};
  for (const IntCase& c : ints) EXPECT_EQ(ParseLeadingInt(c.text), c.value) << (c.text ? c.text : "null");

  struct DecimalCase {
    const char* text;
    float value;
  };
  // "1e40" is finite as a double and is held at 1e30, while "1e400", checked further down,
  // overflows to infinity and gives 0 like "inf".
  const DecimalCase decimals[] = {{"0.25", 0.25f}, {" -1.0 ", -1.0f}, {"none", 0.0f},
                                  {"nan", 0.0f},   {"inf", 0.0f},     {"1e40", 1e30f},
                                  {"-1e40", -1e30f}, {nullptr, 0.0f}};
  for (const DecimalCase& c : decimals)
    EXPECT_FLOAT_EQ(ParseLeadingDecimal(c.text), c.value) << (c.text ? c.text : "null");
}

// strtod's forms, read as the C library reads them in the "C" locale.
void ExpectCLocaleParsing() {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  // Hex forms are read too: "0x1p3" is 1 * 2^3 = 8 and "0X.8" is 8 / 16 = 0.5. "1e" has no
  // exponent digits, so only the 1 counts.
  const Case cases[] = {
      {"0.25", 0.25},    {" \t-1.5e2x", -150.0}, {"+3.", 3.0},      {".5", 0.5},
      {"0,25", 0.0},     {"1,5", 1.0},           {"0x1p3", 8.0},    {"0X.8", 0.5},
      {"1e", 1.0},       {"-", 0.0},             {"+-1", 0.0},      {"", 0.0},
      {"1e400", inf},    {"-1e400", -inf},       {"1e-400", 0.0},   {"INF", inf},
      {"  118.50", 118.5}, {nullptr, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLeadingDouble(c.text), c.value) << (c.text ? c.text : "null");
  }
  // NaN does not equal even itself, so it cannot sit in the table.
  EXPECT_TRUE(std::isnan(ParseLeadingDouble("nan")));
  EXPECT_FLOAT_EQ(ParseLeadingDecimal("0.25"), 0.25f);
  EXPECT_FLOAT_EQ(ParseLeadingDecimal("-1.0"), -1.0f);
  EXPECT_FLOAT_EQ(ParseLeadingDecimal("1e400"), 0.0f);  // not finite
}

// printf's "%W.Pf" in the "C" locale, as the displays showed it before.
std::string CFormat(double v, int width, int precision) {
  // The longest text is -DBL_MAX with six decimals: 1 + 309 + 1 + 6 = 317 characters, which fits
  // with its NUL.
  char text[400];
  snprintf(text, sizeof text, "%*.*f", width, precision, v);
  return text;
}

// The buffer starts uninitialised, so FormatFixed must write the NUL within size, and size must
// not pass 400.
std::string Fixed(double v, int width, int precision, size_t size = 400) {
  char text[400];
  FormatFixed(v, width, precision, text, size);
  return text;
}

TEST(FormatFixed, WritesWhatPrintfWritesInTheCLocale) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.125 is an exact tie at two decimals, while 2.675 is stored slightly below its written value
  // and rounds to 2.67. -0.004 keeps its sign as "-0.00".
  const double values[] = {0.0,    -0.0,   0.78,   0.775,  0.125, 0.135, 2.675, 29.92,
                           1013.25, 0.005, 0.015,  -0.004, 99.995, 1e9,  -1e9,  1e30,
                           3.4e38, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, inf, -inf, nan,
                           -nan,   0.78f,  29.92f, 1.0 / 3};
  for (double v : values) {
    for (int precision : {0, 1, 2, 6}) {
      for (int width : {0, 1, 2, 8}) {
        EXPECT_EQ(Fixed(v, width, precision), CFormat(v, width, precision))
            << v << " width " << width << " precision " << precision;
      }
    }
  }
  // Cut to the buffer like snprintf, NUL included.
  EXPECT_EQ(Fixed(1013.25, 2, 2, 5), "1013");
  EXPECT_EQ(Fixed(0.5, 6, 2, 4), "  0");
  EXPECT_EQ(Fixed(0.5, 2, 2, 1), "");
}

TEST(Numbers, ParseLeadingDoubleReadsTheCLocaleForms) { ExpectCLocaleParsing(); }

// Another plugin may switch the process to a locale whose decimal point is a comma; the
// plugin's numbers stay as they are.
TEST(Numbers, ACommaLocaleChangesNoNumber) {
  testing::ScopedLocale comma("de_DE", "UTF-8");
  // Without this check and the next, the rest could pass under a locale that still uses a point.
  ASSERT_TRUE(comma.active());
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  ExpectCLocaleParsing();
  EXPECT_EQ(Fixed(0.78, 1, 2), "0.78");
  EXPECT_EQ(Fixed(-1013.256, 9, 2), " -1013.26");
  EXPECT_EQ(Fixed(1e9, 2, 2), "1000000000.00");
}

TEST(SaturateToFloat, FiniteValuesBeyondFloatRangeAreHeldAtItsEdge) {
  const double inf = std::numeric_limits<double>::infinity();
  // Only finite values are clamped; infinity and NaN pass through, unlike in SaturateToInt.
  EXPECT_EQ(SaturateToFloat(1e300), FLT_MAX);
  EXPECT_EQ(SaturateToFloat(-1e300), -FLT_MAX);
  EXPECT_EQ(SaturateToFloat(inf), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(SaturateToFloat(std::nan(""))));
  EXPECT_FLOAT_EQ(SaturateToFloat(118.5), 118.5f);
}

TEST(SaturateToInt16, ClampsToTheSigned16BitRange) {
  // Plain narrowing would wrap: 50000 would become 50000 - 65536 = -15536, and 1 << 40, whose low
  // 16 bits are zero, would become 0.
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
