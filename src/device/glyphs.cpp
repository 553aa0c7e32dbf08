/*
 * Turns text into the glyph bytes of seven-segment and alphanumeric displays. Small constexpr
 * functions hold the rules for each character, and the compiler expands them into lookup tables,
 * one row per seven-segment style and one table for alphanumeric glyphs. The encoders then walk
 * the text once, look up each character and fold a following '.' into the glyph before it. Output
 * has a fixed length: short text is padded with blanks and long text is cut.
 */
#include "device/glyphs.h"


namespace xpov::device {
namespace {

constexpr uint8_t kSegDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x67};
// Upper-case R is the middle bar alone; upper and lower case are separate rows.
constexpr uint8_t kSegUpper[26] = {0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71, 0x3D, 0x76, 0x30,
                                   0x1E, 0x70, 0x38, 0x37, 0x54, 0x3F, 0x73, 0x3B, 0x40,
                                   0x6D, 0x31, 0x3E, 0x1C, 0x7E, 0x52, 0x72, 0x1B};
constexpr uint8_t kSegLower[26] = {0x5F, 0x7C, 0x58, 0x5E, 0x7B, 0x71, 0x3D, 0x74, 0x30,
                                   0x0C, 0x70, 0x06, 0x37, 0x54, 0x5C, 0x73, 0x3B, 0x50,
                                   0x6D, 0x78, 0x1C, 0x1C, 0x7E, 0x52, 0x5E, 0x1B};

// One row serves both cases: AlphaGlyphOf maps 'a' and 'A' to the same entry.
constexpr uint16_t kAlphaLetters[26] = {
    0x3722, 0x8F0A, 0x3900, 0x8F08, 0x3920, 0x3120, 0x3D02, 0x3622, 0x8908,
    0x1E00, 0x3025, 0x3800, 0x7609, 0x7604, 0x3F00, 0x3322, 0x3F04, 0x3326,
    0x2D22, 0x8108, 0x3E00, 0x3011, 0xB614, 0x4015, 0x222A, 0x0911};
constexpr uint16_t kAlphaDigits[10] = {0x3F11, 0x0601, 0x1921, 0x0D03, 0x2622,
                                       0x4D02, 0x3D22, 0x2700, 0x3F22, 0x2F22};

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

constexpr uint8_t BracketGlyph(unsigned char c) {
  switch (c) {
    case '-': return 0x40;
    case '[': return 0x39;
    case ']': return 0x0F;
    default: return 0x00;  // " " and everything unknown
  }
}

constexpr uint8_t LeftToRightGlyph(unsigned char c) {
  if (IsUpper(c)) return kSegUpper[c - 'A'];
  if (IsLower(c)) return kSegLower[c - 'a'];
  if (IsDigit(c)) return kSegDigits[c - '0'];
  switch (c) {
    case '_': return 0x08;
    // The '-' bar (0x40) and the '_' bar (0x08) together.
    case '=': return 0x48;
    default: return BracketGlyph(c);
  }
}

constexpr uint16_t AlphaGlyphOf(unsigned char c) {
  if (IsUpper(c)) return kAlphaLetters[c - 'A'];
  if (IsLower(c)) return kAlphaLetters[c - 'a'];
  if (IsDigit(c)) return kAlphaDigits[c - '0'];
  switch (c) {
    case '-': return 0x0022;
    case '<': return 0x0005;
    case '>': return 0x4010;
    default: return 0x0000;
  }
}

constexpr uint8_t GlyphFor(unsigned char c, Glyphs style) {
  // The reversed style knows only digits, '-' and brackets; letters, '_', '=' and '.' come out
  // blank.
  if (style == Glyphs::kReversed) return IsDigit(c) ? kSegDigits[c - '0'] : BracketGlyph(c);
  // Reached only for a '.' with no character before it to carry the point. The kApc style then
  // shows the point alone in a position, the others a blank.
  if (c == '.') return style == Glyphs::kApc ? kSegmentPoint : 0x00;
  return LeftToRightGlyph(c);
}

// The rules above as one row of 256 glyphs per style, made at compile time: the displays'
// texts are encoded on every pass that changes them, a lookup a character.
struct SegmentTables {
  // The row number is the Glyphs value itself, so seven-segment styles must have values 0 to 3. A
  // further style needs a larger array and a higher loop limit in MakeSegmentTables.
  uint8_t rows[4][256] = {};
};
constexpr SegmentTables MakeSegmentTables() {
  SegmentTables t;
  for (int style = 0; style < 4; ++style)
    for (int c = 0; c < 256; ++c)
      t.rows[style][c] = GlyphFor(static_cast<unsigned char>(c), static_cast<Glyphs>(style));
  return t;
}
constexpr SegmentTables kSegmentTables = MakeSegmentTables();

struct AlphaTable {
  uint16_t glyphs[256] = {};
};
constexpr AlphaTable MakeAlphaTable() {
  AlphaTable t;
  for (int c = 0; c < 256; ++c) t.glyphs[c] = AlphaGlyphOf(static_cast<unsigned char>(c));
  return t;
}
constexpr AlphaTable kAlphaTable = MakeAlphaTable();

}  // namespace

// Single characters use the kRdu row, where '.' is blank.
uint8_t SevenSegmentGlyph(unsigned char c) { return kSegmentTables.rows[static_cast<int>(Glyphs::kRdu)][c]; }

uint16_t AlphaGlyph(unsigned char c) { return kAlphaTable.glyphs[c]; }

// Each position written once: the text's glyphs, then blanks.
void EncodeSevenSegment(const char* text, int positions, Glyphs style, uint8_t* out) {
  const uint8_t* glyphs = kSegmentTables.rows[static_cast<int>(style)];
  // The reversed display takes its first character in the last byte.
  const int step = style == Glyphs::kReversed ? -1 : 1;
  // With 5 positions, "123" puts '1' in out[4], '2' in out[3] and '3' in out[2]; the blanks fill
  // out[1] and out[0].
  uint8_t* at = step < 0 ? out + positions - 1 : out;
  // Null text counts as empty and blanks the display. Reading as unsigned char keeps characters
  // from 0x80 up inside the 256 entries instead of giving a negative index.
  const auto* s = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  for (int pos = 0; pos < positions; ++pos, at += step) {
    uint8_t glyph = 0;
    if (*s != 0) {
      glyph = glyphs[*s++];
      // A point uses no position of its own: "1.5" fills two. Only one is folded in, so in "1..5"
      // the second '.' takes a position.
      if (*s == '.') {
        glyph |= kSegmentPoint;
        ++s;
      }
    }
    *at = glyph;
  }
}

// out must hold 2 * positions bytes. A '.' with no character before it has no glyph here, so it
// leaves a blank position.
void EncodeAlpha(const char* text, int positions, uint8_t* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  for (int pos = 0; pos < positions; ++pos) {
    uint16_t glyph = 0;
    if (*s != 0) {
      glyph = kAlphaTable.glyphs[*s++];
      if (*s == '.') {
        glyph |= kAlphaPoint;
        ++s;
      }
    }
    // Low byte first, whatever the machine's byte order: 'A', 0x3722, is sent as 0x22, 0x37.
    out[2 * pos] = static_cast<uint8_t>(glyph & 0xFF);
    out[2 * pos + 1] = static_cast<uint8_t>(glyph >> 8);
  }
}

}  // namespace xpov::device
