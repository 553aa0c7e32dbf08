// Every model's input decoding and every report the layer sends, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "device/codecs.h"
#include "device/hid/backend_select.h"
#include "device/models.h"
#include "device/ovdev.h"
#include "fake_backend.h"

namespace xpov::device {
namespace {

using testing::Bytes;

// Runs a decoder the way the reader does: over a buffer of the model's input length
// whose bytes past the report are zero.
Bytes Decode(DecodeFn decode, int row, const Bytes& report) {
  uint8_t buffer[kMaxInputBytes] = {};
  // The copy is capped at the buffer, and a report shorter than it leaves zeros behind. The short
  // APC case {1, 5} depends on this: knob 1 reads 5 and everything after it reads 0.
  std::memcpy(buffer, report.data(), std::min(report.size(), sizeof buffer));
  uint8_t record[kMaxRecord] = {};
  decode(buffer, record);
  // Only the row's recordSize bytes are returned, so a case fails when the record's size is wrong
  // as well as when a byte is. Bytes the decoder doesn't write compare as 0.
  return Bytes(record, record + kModels[row].recordSize);
}

// One report and the exact record bytes it must give. Both decoding tests share it: the row picks
// the decoder and the record size, and what names the case in a failure.
struct DecodeCase {
  const char* what;
  int row;
  Bytes report;  // id first
  Bytes record;  // packed, little-endian
};

TEST(InputDecoding, EveryModelsRecord) {
  // Signed bytes widen to 16 bits, low byte first: 0xFB is -5 and becomes FB FF. TL6 mirrors its
  // switches, so input bit n lands on bit 4 - n: 0x0F gives 0x1E, and 0xF4 keeps only bit 2 and
  // gives 0x04. U100 splits bytes high nibble first and sign-extends each nibble, so 0x7F gives 7
  // and -1; its last four bytes arrive big-endian and are stored little-endian.
  const DecodeCase cases[] = {
      {"R1 two signed counts", kRowR1, {1, 0x05, 0xFB}, {0x05, 0x00, 0xFB, 0xFF}},
      {"R8 counts at the extremes and buttons", kRowR8, {1, 0x7F, 0x80, 0xA5},
       {0x7F, 0x00, 0x80, 0xFF, 0xA5}},
      {"B8 buttons pass through", kRowB8, {1, 0x81}, {0x81}},
      {"S8 switches pass through", kRowS8, {1, 0x3C}, {0x3C}},
      {"KB12 four knobs in order, buttons", kRowKB12, {1, 0x02, 0xFF, 0x00, 0x81, 0x55},
       {0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0xFF, 0x55}},
      {"GTW wheel and switches", kRowGTW, {1, 0xFE, 0x07}, {0xFE, 0xFF, 0x07}},
      {"RDU outer, inner, buttons", kRowRDU, {1, 0x03, 0xFD, 0x10},
       {0x03, 0x00, 0xFD, 0xFF, 0x10}},
      {"APC five knobs, two button bytes", kRowAPC, {1, 1, 2, 3, 0xFF, 0x80, 0xAA, 0x55},
       {1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 0x80, 0xFF, 0xAA, 0x55}},
      {"TL6 levers, all four switches", kRowTL6, {1, 0, 64, 128, 192, 255, 7, 0x0F},
       {0, 64, 128, 192, 255, 7, 0x1E}},
      {"TL6 switch 0 lands on bit 4", kRowTL6, {1, 0, 0, 0, 0, 0, 0, 0x01}, {0, 0, 0, 0, 0, 0, 0x10}},
      {"TL6 switch 1 lands on bit 3", kRowTL6, {1, 0, 0, 0, 0, 0, 0, 0x02}, {0, 0, 0, 0, 0, 0, 0x08}},
      {"TL6 switch 3 lands on bit 1", kRowTL6, {1, 0, 0, 0, 0, 0, 0, 0x08}, {0, 0, 0, 0, 0, 0, 0x02}},
      {"TL6 high switch bits dropped", kRowTL6, {1, 0, 0, 0, 0, 0, 0, 0xF4}, {0, 0, 0, 0, 0, 0, 0x04}},
      {"TRX signed value and bits", kRowTRX, {1, 0x9C, 0x42}, {0x9C, 0xFF, 0x42}},
      {"U100 nibbles and big-endian value", kRowU100, {1, 0x7F, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04},
       {0x07, 0, 0xFF, 0xFF, 0, 0, 0xF8, 0xFF, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
      {"APC short report: missing bytes read as zero", kRowAPC, {1, 5},
       {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(kModels[c.row].decode, c.row, c.report), c.record);
  }
}

// What xpov-probe prints of each model's record, from the report the case decodes.
TEST(InputDecoding, EveryModelsRecordInWords) {
  // The words show the sign and the number base of each field: counts are signed decimal, so 0x9C
  // reads -100, while buttons and switches are hexadecimal. The TL6 levers are unsigned and padded
  // to three places, which is why the expected text has runs of spaces.
  const struct {
    int row;
    Bytes report;
    const char* words;
  } cases[] = {
      {kRowR1, {1, 0x05, 0xFB}, "counts +5 -5"},
      {kRowR8, {1, 0x7F, 0x80, 0xA5}, "counts +127 -128 buttons a5"},
      {kRowB8, {1, 0x81}, "buttons 81"},
      {kRowS8, {1, 0x3C}, "switches 3c"},
      {kRowKB12, {1, 0x02, 0xFF, 0x00, 0x81, 0x55}, "knobs +2 -1 +0 -127 buttons 55"},
      {kRowGTW, {1, 0xFE, 0x07}, "wheel -2 switches 07"},
      {kRowRDU, {1, 0x03, 0xFD, 0x10}, "outer +3 inner -3 buttons 10"},
      {kRowAPC, {1, 1, 2, 3, 0xFF, 0x80, 0xAA, 0x55}, "knobs +1 +2 +3 -1 -128 buttons aa 55"},
      {kRowTL6, {1, 0, 64, 128, 192, 255, 7, 0x0F}, "levers   0  64 128 192 255   7 switches 1e"},
      {kRowTRX, {1, 0x9C, 0x42}, "value -100 bits 42"},
      {kRowU100, {1, 0x7F, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04},
       "nibbles 7 -1 0 -8 0 0 value 01020304"},
  };
  for (const auto& c : cases) {
    const Bytes record = Decode(kModels[c.row].decode, c.row, c.report);
    char text[160];
    DescribeInput(kModels[c.row], record.data(), text, sizeof text);
    EXPECT_STREQ(text, c.words) << kModels[c.row].name;
  }
  // Cut to fit, still terminated.
  const Bytes record = Decode(kModels[kRowAPC].decode, kRowAPC, {1, 1, 2, 3, 4, 5, 6, 7});
  // Room for 11 characters and the terminator. "knobs +1 +2" is exactly 11 long, so the third knob
  // must be cut off whole with no trailing space left from it.
  char small[12];
  DescribeInput(kModels[kRowAPC], record.data(), small, sizeof small);
  EXPECT_STREQ(small, "knobs +1 +2");
}

TEST(InputDecoding, InitialFeatureReports) {
  // Feature reports have their own layouts, so they have their own decoder. Fields the report
  // doesn't carry stay 0, as with the KB12 knobs. RDU skips bytes 1 and 2, the two 9s, and takes
  // its buttons from byte 3. An APC knob byte of 200 becomes C8 00 here, where the input report
  // would sign-extend it to C8 FF.
  const DecodeCase cases[] = {
      {"B8 byte 1 is the buttons", kRowB8, {4, 0x5A}, {0x5A}},
      {"S8 byte 1 is the switches", kRowS8, {4, 0xA5}, {0xA5}},
      {"KB12 buttons, knobs at 0", kRowKB12, {4, 0x33}, {0, 0, 0, 0, 0, 0, 0, 0, 0x33}},
      {"GTW switches, wheel at 0", kRowGTW, {4, 0x44}, {0, 0, 0x44}},
      {"RDU byte 3 buttons, counts at 0", kRowRDU, {8, 9, 9, 0x21}, {0, 0, 0, 0, 0x21}},
      {"APC knob bytes zero-extended", kRowAPC, {14, 1, 2, 3, 4, 200, 0x11, 0x22},
       {1, 0, 2, 0, 3, 0, 4, 0, 200, 0, 0x11, 0x22}},
      {"U100 as its input report", kRowU100, {16, 0x7F, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04},
       {0x07, 0, 0xFF, 0xFF, 0, 0, 0xF8, 0xFF, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT because the pointer is called two lines below; a row with no feature decoder has
    // to end the test here instead of crashing it.
    ASSERT_NE(kModels[c.row].decodeInitialFeature, nullptr);
    // Ties the id written in the case to the table's, since the decoder's output alone wouldn't
    // show a wrong initialFeatureId.
    EXPECT_EQ(c.report[0], kModels[c.row].initialFeatureId);
    EXPECT_EQ(Decode(kModels[c.row].decodeInitialFeature, c.row, c.report), c.record);
  }
}

// The rows' limits are static_asserts beside the table; the lookups of unknown keys:
TEST(ModelTable, UnknownCodesAndProductsHaveNoRow) {
  // Both lookups report a miss as -1, which is no valid index into kModels, so callers have to
  // test for it before indexing.
  EXPECT_EQ(ModelRowOfCode(11), -1);
  EXPECT_EQ(ModelRowOfCode(0), -1);
  EXPECT_EQ(ModelRowOfProduct(0x11), -1);
}

// Takes only the first length bytes, id included, so a report of the wrong length fails the
// comparison even when its leading bytes are right.
Bytes Sent(const Report& r) { return Bytes(r.bytes, r.bytes + r.length); }

// The report is already encoded when the table is built, so the loop over the cases only compares
// bytes.
struct TextCase {
  const char* what;
  Report report;
  Bytes bytes;
};

TEST(DisplayText, GlyphRules) {
  constexpr auto kApc = Glyphs::kApc;
  constexpr auto kRdu = Glyphs::kRdu;
  constexpr auto kRev = Glyphs::kReversed;
  // In the seven-segment styles a point sets bit 7 of the character before it: 2 is 0x5B, so "2."
  // is 0xDB and takes one position. Reversed styles fill from the last byte back, so "118.00" on
  // six positions leaves byte 1 blank and puts the first 1 in byte 6. Alphanumeric glyphs take two
  // bytes, low byte first: A is 0x3722, and with its point is sent as 62 37. Brightness is masked
  // with 0x0F, so 16 gives 0 and -1 gives 15.
  const TextCase cases[] = {
      {"point merges into the digit before it", SegmentReport(3, "12.5", 3, kApc),
       {3, 0x06, 0xDB, 0x6D}},
      {"APC: a leading point lights alone", SegmentReport(3, ".5", 3, kApc), {3, 0x80, 0x6D, 0x00}},
      {"RDU: a leading point is a blank position", SegmentReport(3, ".5", 6, kRdu),
       {3, 0x00, 0x6D, 0, 0, 0, 0}},
      {"APC: a second point stands alone", SegmentReport(3, "1..2", 3, kApc), {3, 0x86, 0x80, 0x5B}},
      {"upper-case letters", SegmentReport(9, "ALT", 6, kApc), {9, 0x77, 0x38, 0x31, 0, 0, 0}},
      {"lower-case letters have their own glyphs", SegmentReport(9, "alt", 6, kApc),
       {9, 0x5F, 0x06, 0x78, 0, 0, 0}},
      {"upper R is the bar, lower r is not", SegmentReport(9, "Rr", 6, kApc),
       {9, 0x40, 0x50, 0, 0, 0, 0}},
      {"punctuation that has a glyph", SegmentReport(9, " -_=[]", 6, kApc),
       {9, 0x00, 0x40, 0x08, 0x48, 0x39, 0x0F}},
      {"unknown and high characters are blank positions", SegmentReport(3, "#\xC1q", 3, kApc),
       {3, 0x00, 0x00, 0x3B}},
      {"text longer than the display is cut", SegmentReport(3, "12345", 3, kApc),
       {3, 0x06, 0x5B, 0x4F}},
      {"a point after the last position still merges", SegmentReport(3, "123.4", 3, kApc),
       {3, 0x06, 0x5B, 0xCF}},
      {"null text blanks", SegmentReport(5, nullptr, 6, kRdu), {5, 0, 0, 0, 0, 0, 0}},
      {"reversed: first character in the last byte", SegmentReport(5, "12", 5, kRev),
       {5, 0, 0, 0, 0x5B, 0x06}},
      {"reversed: the point stays on its digit", SegmentReport(5, "118.00", 6, kRev),
       {5, 0x00, 0x3F, 0x3F, 0xFF, 0x06, 0x06}},
      {"reversed: a letter is blank but takes a position", SegmentReport(5, "1A2", 6, kRev),
       {5, 0, 0, 0, 0x5B, 0x00, 0x06}},
      {"reversed: only - [ ] besides digits", SegmentReport(5, "-[]_=", 5, kRev),
       {5, 0x00, 0x00, 0x0F, 0x39, 0x40}},
      {"reversed: long text and trailing point", SegmentReport(5, "12345.6", 5, kRev),
       {5, 0xED, 0x66, 0x4F, 0x5B, 0x06}},
      {"alphanumeric lower case uses upper glyphs", AlphaReport(3, "com1", 4),
       {3, 0x00, 0x39, 0x00, 0x3F, 0x09, 0x76, 0x01, 0x06}},
      {"alphanumeric point is bit 6 of the low byte", AlphaReport(3, "A.B", 4),
       {3, 0x62, 0x37, 0x0A, 0x8F, 0, 0, 0, 0}},
      {"alphanumeric - < > and X", AlphaReport(3, "-<>x", 4),
       {3, 0x22, 0x00, 0x05, 0x00, 0x10, 0x40, 0x15, 0x40}},
      {"alphanumeric unknown, high and long", AlphaReport(3, "?\xE9 9Z", 4),
       {3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x2F}},
      {"brightness keeps the low 4 bits", BrightnessReport(6, 16), {6, 0x00}},
      {"brightness 31", BrightnessReport(6, 31), {6, 0x0F}},
      {"brightness -1", BrightnessReport(6, -1), {6, 0x0F}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sent(c.report), c.bytes);
  }
}

// The glyph rules written out one character at a time, as the encoders had them before
// their tables: the tables must give every character the same bytes in every style.
uint8_t RuleGlyph(unsigned char c, Glyphs style) {
  static const uint8_t digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x67};
  static const uint8_t upper[26] = {0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71, 0x3D, 0x76, 0x30,
                                    0x1E, 0x70, 0x38, 0x37, 0x54, 0x3F, 0x73, 0x3B, 0x40,
                                    0x6D, 0x31, 0x3E, 0x1C, 0x7E, 0x52, 0x72, 0x1B};
  static const uint8_t lower[26] = {0x5F, 0x7C, 0x58, 0x5E, 0x7B, 0x71, 0x3D, 0x74, 0x30,
                                    0x0C, 0x70, 0x06, 0x37, 0x54, 0x5C, 0x73, 0x3B, 0x50,
                                    0x6D, 0x78, 0x1C, 0x1C, 0x7E, 0x52, 0x5E, 0x1B};
  // Shared by every seven-segment style. The reversed style knows nothing beyond these and the
  // digits; the others reach it last, after letters, digits, '_' and '='.
  const uint8_t bracket = c == '-' ? 0x40 : c == '[' ? 0x39 : c == ']' ? 0x0F : 0x00;
  const bool digit = c >= '0' && c <= '9';
  // Returns before the point and letter rules, so in this style letters, '_', '=' and a point
  // standing alone are all blank.
  if (style == Glyphs::kReversed) return digit ? digits[c - '0'] : bracket;
  // Reached only by a point that had no character before it to merge into. APC lights it alone,
  // the remaining styles leave the position blank.
  if (c == '.') return style == Glyphs::kApc ? 0x80 : 0x00;
  if (c >= 'A' && c <= 'Z') return upper[c - 'A'];
  if (c >= 'a' && c <= 'z') return lower[c - 'a'];
  if (digit) return digits[c - '0'];
  return c == '_' ? 0x08 : c == '=' ? 0x48 : bracket;
}

// Gives the 16-bit glyph without its point; RuleReport adds bit 6 and splits the bytes. Both
// letter cases index the same table, and a character with no glyph, a lone point included, gives
// 0.
uint16_t RuleAlphaGlyph(unsigned char c) {
  static const uint16_t letters[26] = {
      0x3722, 0x8F0A, 0x3900, 0x8F08, 0x3920, 0x3120, 0x3D02, 0x3622, 0x8908,
      0x1E00, 0x3025, 0x3800, 0x7609, 0x7604, 0x3F00, 0x3322, 0x3F04, 0x3326,
      0x2D22, 0x8108, 0x3E00, 0x3011, 0xB614, 0x4015, 0x222A, 0x0911};
  static const uint16_t digits[10] = {0x3F11, 0x0601, 0x1921, 0x0D03, 0x2622,
                                      0x4D02, 0x3D22, 0x2700, 0x3F22, 0x2F22};
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= '0' && c <= '9') return digits[c - '0'];
  return c == '-' ? 0x0022 : c == '<' ? 0x0005 : c == '>' ? 0x4010 : 0x0000;
}

// The alphanumeric encoder when alpha, else the seven-segment one (where kAlpha reads as kRdu).
Bytes RuleReport(uint8_t id, const std::string& text, int positions, Glyphs style, bool alpha) {
  // One id byte, then one or two bytes for each position. Zero filling is what blanks the
  // positions that a short text never reaches.
  Bytes out(static_cast<size_t>(1 + (alpha ? 2 : 1) * positions), 0);
  out[0] = id;
  const auto* s = reinterpret_cast<const unsigned char*>(text.c_str());
  // Stops at the end of the text or of the display, whichever comes first. pos counts positions,
  // not characters, because a merged point moves s without using a position.
  for (int pos = 0; pos < positions && *s != 0; ++pos, ++s) {
    // Reading s[1] stays inside the string, since *s is not the terminator; after the last
    // character it reads the terminator and point is false.
    const bool point = s[1] == '.';
    if (alpha) {
      const uint16_t g = static_cast<uint16_t>(RuleAlphaGlyph(*s) | (point ? 0x40 : 0));
      out[static_cast<size_t>(1 + 2 * pos)] = static_cast<uint8_t>(g & 0xFF);
      out[static_cast<size_t>(2 + 2 * pos)] = static_cast<uint8_t>(g >> 8);
    } else {
      // With five positions the first character goes to at = 4, the last byte, and the second to
      // at = 3.
      const int at = style == Glyphs::kReversed ? positions - 1 - pos : pos;
      const Glyphs rule = style == Glyphs::kAlpha ? Glyphs::kRdu : style;
      out[static_cast<size_t>(1 + at)] = static_cast<uint8_t>(RuleGlyph(*s, rule) | (point ? 0x80 : 0));
    }
    // Skips the point just merged, and only that one. In "1..2" the first point joins the 1, and
    // the second becomes a character of its own: 0x86, 0x80, 0x5B in the APC style.
    s += point;
  }
  return out;
}

TEST(DisplayText, EveryCharacterInEveryStyleAndWidthAsTheRulesSay) {
  const struct {
    Glyphs style;
    bool alpha;  // through the alphanumeric encoder
  } encoders[] = {{Glyphs::kAlpha, true},  {Glyphs::kAlpha, false}, {Glyphs::kApc, false},
                  {Glyphs::kRdu, false},   {Glyphs::kReversed, false}};
  for (const auto& e : encoders) {
    // The widest display a report can hold once the id byte is taken off; alphanumeric positions
    // need two bytes each, so half as many fit.
    const int widest = e.alpha ? (Report::kMax - 1) / 2 : Report::kMax - 1;
    for (int positions = 1; positions <= widest; ++positions) {
      // Starts at 1 because a 0 would end the C string. Codes above 127 are included so that a
      // table indexed by a signed char would show up.
      for (int c = 1; c < 256; ++c) {
        const std::string ch(1, static_cast<char>(c));
        // Alone, with a point, after a point, between digits, and longer than the display.
        for (const std::string& text : {ch, ch + ".", "." + ch, "8" + ch + ".8", std::string(16, ch[0]) + "."}) {
          SCOPED_TRACE(::testing::Message() << "style " << static_cast<int>(e.style) << (e.alpha ? " alpha, " : ", ")
                                            << positions << " positions, character " << c << ", text \"" << text << "\"");
          const Report r = e.alpha ? AlphaReport(7, text.c_str(), positions)
                                   : SegmentReport(7, text.c_str(), positions, e.style);
          // ASSERT stops at the first mismatch; with this many combinations one broken glyph would
          // otherwise repeat for every width and text. The trace above says which combination it
          // was.
          ASSERT_EQ(Sent(r), RuleReport(7, text, positions, e.style, e.alpha));
        }
      }
    }
  }
}

// Each Set operation, through the public API to a unit of its model, sends exactly this.
struct SetCase {
  // One public call, the product it needs plugged in, and the single report it must send. The
  // calls all address unit 0, the only unit the test adds.
  const char* what;
  uint16_t product;
  std::function<int32_t()> call;
  Bytes sent;
};

TEST(ReportsSent, EverySetOperation) {
  // These cases fix each operation's report id, width and glyph style. "NAV1x" loses its x because
  // R1 has four alphanumeric positions, and "113.9" on its five numeric ones leaves byte 1 blank
  // and gives 0xCF for the 3 with its point. GTW ORs in 0x03, so 0xF0 is sent as 0xF3 and 0 as
  // 0x03.
  const SetCase cases[] = {
      {"R1 alpha", OVDEV_PRODUCT_R1, [] { return OVDev_R1_SetAlphaDisplay(0, "NAV1x"); },
       {3, 0x04, 0x76, 0x22, 0x37, 0x11, 0x30, 0x01, 0x06}},
      {"R1 numeric", OVDEV_PRODUCT_R1, [] { return OVDev_R1_SetNumericDisplay(0, "113.9"); },
       {5, 0x00, 0x67, 0xCF, 0x06, 0x06}},
      {"R1 brightness", OVDEV_PRODUCT_R1, [] { return OVDev_R1_SetBrightness(0, 0x17); }, {6, 0x07}},
      {"R8 alpha", OVDEV_PRODUCT_R8, [] { return OVDev_R8_SetAlphaDisplay(0, "ADF"); },
       {3, 0x22, 0x37, 0x08, 0x8F, 0x20, 0x31, 0, 0}},
      {"R8 numeric", OVDEV_PRODUCT_R8, [] { return OVDev_R8_SetNumericDisplay(0, "118.00"); },
       {5, 0x00, 0x3F, 0x3F, 0xFF, 0x06, 0x06}},
      {"R8 brightness", OVDEV_PRODUCT_R8, [] { return OVDev_R8_SetBrightness(0, 9); }, {6, 9}},
      {"B8 LEDs", OVDEV_PRODUCT_B8, [] { return OVDev_B8_SetLeds(0, 0xA5); }, {2, 0xA5}},
      {"B8 brightness", OVDEV_PRODUCT_B8, [] { return OVDev_B8_SetBrightness(0, 12); }, {3, 12}},
      {"KB12 LEDs", OVDEV_PRODUCT_KB12, [] { return OVDev_KB12_SetLeds(0, 0x0F); }, {2, 0x0F}},
      {"S8 LEDs", OVDEV_PRODUCT_S8, [] { return OVDev_S8_SetLeds(0, 0x80); }, {2, 0x80}},
      {"S8 brightness", OVDEV_PRODUCT_S8, [] { return OVDev_S8_SetBrightness(0, 3); }, {3, 3}},
      {"GTW LEDs force bits 0 and 1", OVDEV_PRODUCT_GTW, [] { return OVDev_GTW_SetLeds(0, 0xF0); },
       {2, 0xF3}},
      {"GTW LEDs all off still sends 3", OVDEV_PRODUCT_GTW, [] { return OVDev_GTW_SetLeds(0, 0); },
       {2, 0x03}},
      {"GTW brightness", OVDEV_PRODUCT_GTW, [] { return OVDev_GTW_SetBrightness(0, 15); }, {3, 15}},
      {"RDU LEDs", OVDEV_PRODUCT_RDU, [] { return OVDev_RDU_SetLeds(0, 0x3C); }, {7, 0x3C}},
      {"RDU display 1", OVDEV_PRODUCT_RDU, [] { return OVDev_RDU_SetDisplay1(0, "122.80"); },
       {3, 0x06, 0x5B, 0xDB, 0x7F, 0x3F, 0x00}},
      {"RDU display 2", OVDEV_PRODUCT_RDU, [] { return OVDev_RDU_SetDisplay2(0, ".5"); },
       {5, 0x00, 0x6D, 0, 0, 0, 0}},
      {"RDU brightness", OVDEV_PRODUCT_RDU, [] { return OVDev_RDU_SetBrightness(0, 4); }, {6, 4}},
      {"APC LEDs", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetLeds(0, 0x81); }, {13, 0x81}},
      {"APC display 1", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetDisplay1(0, "12.5"); },
       {3, 0x06, 0xDB, 0x6D}},
      {"APC display 2", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetDisplay2(0, ".5"); },
       {5, 0x80, 0x6D, 0x00}},
      {"APC display 3", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetDisplay3(0, "270"); },
       {7, 0x5B, 0x07, 0x3F}},
      {"APC display 4", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetDisplay4(0, "ALT"); },
       {9, 0x77, 0x38, 0x31, 0, 0, 0}},
      {"APC display 5", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetDisplay5(0, "alt"); },
       {11, 0x5F, 0x06, 0x78, 0, 0, 0}},
      {"APC brightness", OVDEV_PRODUCT_APC, [] { return OVDev_APC_SetBrightness(0, 16); }, {12, 0}},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeBackend fake;
    // The fake has to be in place and hold its unit before OVDev_Open, so that the open finds that
    // unit. Each case gets a new fake, so no reports carry over from the case before.
    hid::SetBackendForTesting(&fake);
    auto unit = fake.add("/dev/hidraw0", c.product);
    OVDev_Open(nullptr);
    // EXPECT, not ASSERT: a failed call must still go on to close the units and take the fake out.
    EXPECT_EQ(c.call(), OVDEV_OK);
    OVDev_CloseAll();  // drains the queue
    // Removed while fake is still alive; it is destroyed at the end of this pass, and the layer
    // must not be left pointing to it.
    hid::SetBackendForTesting(nullptr);
    // Compares the whole list, so a second report, or one sent by opening or closing the unit,
    // fails the case too. It is read after OVDev_CloseAll because a queued report may not have
    // been written before then.
    EXPECT_EQ(unit->sentReports(), std::vector<Bytes>{c.sent});
  }
}

}  // namespace
}  // namespace xpov::device
