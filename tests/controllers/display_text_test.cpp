// The controllers' text joining against what snprintf writes for the same cut, byte for
// byte, over every mix of prefix, text, character limit and buffer size a display sees.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "controllers/display_text.h"

using namespace xpov;

TEST(JoinText, WritesWhatSnprintfWrites) {
  const char* const prefixes[] = {"", " ", "ab"};
  const char* const texts[] = {"", "7", " 123", "118.50", "-2147483", "123456789"};
  const size_t takes[] = {0, 1, 3, 4, 9, SIZE_MAX};
  const size_t sizes[] = {1, 2, 4, 7, 10, 11, 16};
  for (const char* prefix : prefixes)
    for (const char* text : texts)
      for (size_t take : takes)
        for (size_t size : sizes) {
          char expected[16], got[16];
          memset(expected, 'x', sizeof expected);
          memset(got, 'x', sizeof got);
          const int limit = take > 64 ? 64 : static_cast<int>(take);
          snprintf(expected, size, "%s%.*s", prefix, limit, text);
          JoinText(got, size, prefix, text, take);
          SCOPED_TRACE("\"" + std::string(prefix) + "\" \"" + text + "\" take " +
                       std::to_string(take) + " size " + std::to_string(size));
          EXPECT_EQ(memcmp(expected, got, sizeof got), 0) << got;
        }
}

TEST(JoinText, SizeZeroWritesNothingAndTakeBoundsAnUnterminatedText) {
  char out[4] = {'x', 'x', 'x', 'x'};
  JoinText(out, 0, " ", "12");
  EXPECT_EQ(std::string(out, 4), "xxxx");
  const char unterminated[3] = {'1', '2', '3'};
  char shown[8];
  JoinText(shown, sizeof shown, " ", unterminated, sizeof unterminated);
  EXPECT_STREQ(shown, " 123");
}

// Over every old text it may hold: the same bytes as JoinText, and changed exactly when
// strcmp finds the two texts differ.
TEST(JoinTextChanged, WritesWhatJoinTextWritesAndSaysWhetherItDiffers) {
  const char* const prefixes[] = {"", " "};
  const char* const texts[] = {"", "7", "118.50", " 118.50", "118.5", "123456789"};
  const size_t sizes[] = {1, 2, 7, 10, 11};
  for (const char* prefix : prefixes)
    for (const char* text : texts)
      for (const char* before : texts)
        for (size_t size : sizes) {
          char expected[16], got[16];
          memset(expected, 'x', sizeof expected);
          memset(got, 'x', sizeof got);
          JoinText(got, size, "", before);
          const std::string old(got);
          JoinText(expected, size, prefix, text);
          const bool changed = JoinTextChanged(got, size, prefix, text);
          SCOPED_TRACE("\"" + std::string(prefix) + "\" \"" + text + "\" over \"" + old +
                       "\" size " + std::to_string(size));
          EXPECT_STREQ(got, expected);
          EXPECT_EQ(changed, old != expected);
        }
}
