// The host's bitmap font: every printable character drawn, inside its cell, and told apart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "font.h"

namespace xpsim::detail {
namespace {

// Checks the font's bitmaps directly, without drawing anything. A glyph is kFontCellHeight bytes,
// one per row from the top down, and bit 0x01 is the rightmost column. Same compares whole cells,
// so equal shapes at different heights count as different, while Pixels counts the set bits in a
// range of rows.
bool Same(unsigned char a, unsigned char b) { return std::memcmp(FontGlyph(a), FontGlyph(b), kFontCellHeight) == 0; }

// Both row limits are inclusive; a firstRow past lastRow gives 0.
int Pixels(const uint8_t* g, int firstRow = 0, int lastRow = kFontCellHeight - 1) {
  int n = 0;
  for (int r = firstRow; r <= lastRow; ++r) n += __builtin_popcount(g[r]);
  return n;
}

TEST(HostFont, EveryPrintableGlyphHasPixelsInsideItsCellAndAGapOnTheRight) {
  // The space is the one printable character that must be blank, so the loop starts at 0x21.
  EXPECT_EQ(Pixels(FontGlyph(' ')), 0);
  for (int c = 0x21; c <= 0x7E; ++c) {
    SCOPED_TRACE(std::string("character '") + char(c) + "'");
    const uint8_t* g = FontGlyph(static_cast<unsigned char>(c));
    EXPECT_GT(Pixels(g), 0);
    for (int r = 0; r < kFontCellHeight; ++r) {
      // Bits 0 to 6 make up the cell. With bit 0 kept clear as the gap, six columns are left for
      // ink.
      EXPECT_EQ(g[r] & ~0x7F, 0) << "row " << r << " reaches past the cell";
      EXPECT_EQ(g[r] & 0x01, 0) << "row " << r << " fills the spacing column";
    }
  }
}

TEST(HostFont, CapitalsAndDigitsStandOnTheBaselineAndDescendersGoBelow) {
  // Rows count from 0, so descenders are whatever has pixels from row 10 down.
  constexpr int kBaseline = 9;
  for (const char* set : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789", "acemnorsuvwxz"}) {
    for (const char* p = set; *p; ++p) {
      SCOPED_TRACE(std::string("character '") + *p + "'");
      const uint8_t* g = FontGlyph(static_cast<unsigned char>(*p));
      EXPECT_NE(g[kBaseline], 0);
      EXPECT_EQ(Pixels(g, kBaseline + 1), 0);
    }
  }
  for (char c : std::string("gjpqy")) {
    SCOPED_TRACE(std::string("character '") + c + "'");
    EXPECT_GT(Pixels(FontGlyph(static_cast<unsigned char>(c)), kBaseline + 1), 0);
  }
  EXPECT_GT(Pixels(FontGlyph('A'), 0, 4), Pixels(FontGlyph('a'), 0, 4)) << "capitals stand taller than small letters";
}

TEST(HostFont, LookalikesDiffer) {
  for (const char* group : {"O0DQ", "1lIi|!", "5S", "8B", "2Z", "gq9", "uv", "-_", ".,", ":;", "()[]{}", "/\\"}) {
    for (const char* a = group; *a; ++a) {
      // Starting after a tests each pair once: "O0DQ" gives six.
      for (const char* b = a + 1; *b; ++b) EXPECT_FALSE(Same(*a, *b)) << "'" << *a << "' and '" << *b << "'";
    }
  }
}

TEST(HostFont, CharactersWithoutAGlyphGetTheBox) {
  const uint8_t* box = FontGlyph(0x7F);
  EXPECT_GT(Pixels(box), 0);
  for (int c : {0x00, 0x09, 0x1F, 0x80, 0xC4, 0xFF}) EXPECT_TRUE(Same(static_cast<unsigned char>(c), 0x7F)) << c;
  // The space is included here: it must be blank, not boxed.
  for (int c = 0x20; c <= 0x7E; ++c) EXPECT_FALSE(Same(static_cast<unsigned char>(c), 0x7F)) << char(c);
}

}  // namespace
}  // namespace xpsim::detail
