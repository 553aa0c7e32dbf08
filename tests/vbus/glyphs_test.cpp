// The host's display decoding, checked against known module byte images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xpsim/vbus.h"

namespace xpsim {
namespace {

// Checks the display encoder and decoder in both directions against a fixed table, then against
// single-byte characters in bulk, and ends with the hex parser the tables rely on. A row's text is
// encoded and compared with its bytes, those bytes are decoded and compared with readsBack, and
// readsBack is encoded once more. Text and readsBack may differ, because several characters share
// one glyph and unknown ones turn blank. The image is therefore what has to survive a round trip,
// not the spelling. No bus or unit is involved, so the tests share no state.
struct GlyphCase {
  const char* what;
  DisplayKind kind;
  int positions;
  std::string text;       // as a controller would write it
  std::string bytes;      // the glyph bytes after the report id
  std::string readsBack;  // what decoding gives
};

// Segment kinds take one byte per position and Alpha takes two. A point is a bit added to the
// character before it: on segments 2 is 5B and "2." is DB, on Alpha A is 22 37 and "A." is 62 37.
// The reversed kind stores the leftmost character in the last byte, so "12" on five positions ends
// in 5B 06. Blanks after the last glyph are dropped when decoding, leading ones are kept.
const GlyphCase kCases[] = {
    // Left to right, OV-APC.
    {"point merged into the 2", DisplayKind::SegmentsApc, 3, "12.5", "06 DB 6D", "12.5"},
    {"lone point first", DisplayKind::SegmentsApc, 3, ".5", "80 6D 00", ".5"},
    {"upper-case letters", DisplayKind::SegmentsApc, 6, "ALT", "77 38 31 00 00 00", "ALT"},
    {"lower-case letters", DisplayKind::SegmentsApc, 6, "alt", "5F 06 78 00 00 00", "a1t"},
    {"marks", DisplayKind::SegmentsApc, 6, " -_=]", "00 40 08 48 0F 00", " -_=]"},
    {"second point stands alone", DisplayKind::SegmentsApc, 3, "1..", "86 80 00", "1.."},
    {"lone point after a lone point", DisplayKind::SegmentsApc, 3, ". .", "80 80 00", ". ."},
    {"three lone points", DisplayKind::SegmentsApc, 3, "...", "80 80 00", ". ."},
    {"too long, trailing point kept", DisplayKind::SegmentsApc, 3, "1234.", "06 5B 4F", "123"},
    {"last position's point kept", DisplayKind::SegmentsApc, 3, "123.4", "06 5B CF", "123."},
    {"unknown character is blank", DisplayKind::SegmentsApc, 3, "1?2", "06 00 5B", "1 2"},
    // Left to right, OV-RDU: a lone point is a blank position.
    {"RDU lone point", DisplayKind::Segments, 6, ".5", "00 6D 00 00 00 00", " 5"},
    {"RDU frequency", DisplayKind::Segments, 6, "118.50", "06 06 FF 6D 3F 00", "118.50"},
    {"R is the middle bar", DisplayKind::Segments, 6, "R", "40 00 00 00 00 00", "-"},
    // Right to left, digits only.
    {"R1 numeric 12", DisplayKind::SegmentsReversed, 5, "12", "00 00 00 5B 06", "12"},
    {"R8 numeric with point", DisplayKind::SegmentsReversed, 6, "118.00", "00 3F 3F FF 06 06", "118.00"},
    {"letter blank but placed", DisplayKind::SegmentsReversed, 6, "1A2", "00 00 00 5B 00 06", "1 2"},
    {"R1 numeric full", DisplayKind::SegmentsReversed, 5, "118.50", "3F 6D FF 06 06", "118.50"},
    {"leading blanks kept", DisplayKind::SegmentsReversed, 5, "  -[]", "0F 39 40 00 00", "  -[]"},
    // Alphanumeric.
    {"lower case shown upper", DisplayKind::Alpha, 4, "com1", "00 39 00 3F 09 76 01 06", "COM1"},
    {"point on A", DisplayKind::Alpha, 4, "A.B", "62 37 0A 8F 00 00 00 00", "A.B"},
    {"alpha marks", DisplayKind::Alpha, 4, "<->", "05 00 22 00 10 40 00 00", "<->"},
    {"high bytes are blank", DisplayKind::Alpha, 4, "\xC4X", "00 00 15 40 00 00 00 00", " X"},
};

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> b;
  // A typing error in the table is reported here with its text, but the test carries on with
  // whatever was parsed.
  EXPECT_TRUE(ParseHexBytes(hex, b)) << hex;
  return b;
}

TEST(DisplayGlyphs, KnownImagesEncodeAndDecode) {
  for (const GlyphCase& c : kCases) {
    // Failures inside the loop carry the row's name, since all rows share the same three checks.
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    EXPECT_EQ(HexBytes(EncodeDisplay(c.kind, c.text, c.positions)), HexBytes(bytes));
    // The decoder gets a bare pointer and a position count, so a row must spell out the full
    // image, blank positions included.
    EXPECT_EQ(DecodeDisplay(c.kind, bytes.data(), c.positions), c.readsBack);
    // What decoding gives must show the same glyphs again, or texts could not be compared.
    EXPECT_EQ(HexBytes(EncodeDisplay(c.kind, c.readsBack, c.positions)), HexBytes(bytes));
  }
}

TEST(DisplayGlyphs, EveryCharacterReadsBackAsTheSameGlyph) {
  const struct {
    DisplayKind kind;
    int positions;
  } kinds[] = {{DisplayKind::Alpha, 4}, {DisplayKind::Segments, 6}, {DisplayKind::SegmentsApc, 6},
               {DisplayKind::SegmentsReversed, 6}};
  for (auto k : kinds) {
    // Runs through the values above 127 too, which reach the encoder as negative chars where char
    // is signed.
    for (int c = 1; c < 256; ++c) {
      for (const char* after : {"", "."}) {
        // The 8 behind the character pins its position: if a blank first glyph were lost in
        // decoding, the 8 would move left and the images would differ.
        const std::string text = std::string(1, char(c)) + after + "8";
        const std::vector<uint8_t> image = EncodeDisplay(k.kind, text, k.positions);
        const std::string back = DecodeDisplay(k.kind, image.data(), k.positions);
        // Compares images instead of texts, as "R" on a segment display rightly comes back as "-".
        EXPECT_EQ(HexBytes(EncodeDisplay(k.kind, back, k.positions)), HexBytes(image))
            << "kind " << int(k.kind) << " text \"" << text << "\" read back as \"" << back << "\"";
      }
    }
  }
}

TEST(DisplayGlyphs, GlyphsNoCharacterMakesReadAsQuestionMark) {
  // 0x81 is the same unknown glyph with the point bit 0x80 set, so the question mark keeps its
  // point.
  const uint8_t seg[3] = {0x01, 0x06, 0x81};  // segment a alone is no character
  EXPECT_EQ(DecodeDisplay(DisplayKind::Segments, seg, 3), "?1?.");
  // Read from the last byte: 0x06 gives the 1, then 0x77 gives the question mark.
  const uint8_t rev[2] = {0x77, 0x06};  // an "A" cannot appear on the digit display
  EXPECT_EQ(DecodeDisplay(DisplayKind::SegmentsReversed, rev, 2), "1?");
  // The first pair has the point bit 0x40 set in its first byte, hence "?." before the plain A of
  // 22 37.
  const uint8_t alpha[4] = {0xFF, 0xFF, 0x22, 0x37};
  EXPECT_EQ(DecodeDisplay(DisplayKind::Alpha, alpha, 2), "?.A");
}

TEST(HexBytes, ParsesPairsAndRejectsTheRest) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(ParseHexBytes("01 0a FF", b));
  EXPECT_EQ(b, (std::vector<uint8_t>{0x01, 0x0A, 0xFF}));
  EXPECT_TRUE(ParseHexBytes("010aff", b));
  // The vector still held three bytes from the first call, so a size of 3 also shows that parsing
  // replaces the content instead of appending.
  EXPECT_EQ(b.size(), 3u);
  // Spaces may stand between pairs but not split one; the other two inputs fail on a non-hex digit
  // and on an odd digit count.
  EXPECT_FALSE(ParseHexBytes("1 02", b));
  EXPECT_FALSE(ParseHexBytes("0g", b));
  EXPECT_FALSE(ParseHexBytes("012", b));
}

}  // namespace
}  // namespace xpsim
