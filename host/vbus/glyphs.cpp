// The modules' display glyphs, both ways. The encoder is the host's own reading of how the
// modules are driven, kept apart from the plugin's so that each checks the other.
#include <cstdio>
#include <cstring>

#include "xpsim/vbus.h"

namespace xpsim {
namespace {

constexpr uint8_t kSegDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x67};
constexpr uint8_t kSegUpper[26] = {0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71, 0x3D, 0x76, 0x30,
                                   0x1E, 0x70, 0x38, 0x37, 0x54, 0x3F, 0x73, 0x3B, 0x40,
                                   0x6D, 0x31, 0x3E, 0x1C, 0x7E, 0x52, 0x72, 0x1B};
constexpr uint8_t kSegLower[26] = {0x5F, 0x7C, 0x58, 0x5E, 0x7B, 0x71, 0x3D, 0x74, 0x30,
                                   0x0C, 0x70, 0x06, 0x37, 0x54, 0x5C, 0x73, 0x3B, 0x50,
                                   0x6D, 0x78, 0x1C, 0x1C, 0x7E, 0x52, 0x5E, 0x1B};
constexpr uint8_t kSegDecimalPoint = 0x80;

// Characters with a fixed glyph of their own, in the order decoding prefers them.
struct Fixed {
  char c;
  uint8_t glyph;
};
constexpr Fixed kSegMarks[] = {{' ', 0x00}, {'-', 0x40}, {'_', 0x08}, {'=', 0x48}, {'[', 0x39}, {']', 0x0F}};
constexpr Fixed kReversedMarks[] = {{' ', 0x00}, {'-', 0x40}, {'[', 0x39}, {']', 0x0F}};

constexpr uint16_t kAlphaUpper[26] = {0x3722, 0x8F0A, 0x3900, 0x8F08, 0x3920, 0x3120, 0x3D02,
                                      0x3622, 0x8908, 0x1E00, 0x3025, 0x3800, 0x7609, 0x7604,
                                      0x3F00, 0x3322, 0x3F04, 0x3326, 0x2D22, 0x8108, 0x3E00,
                                      0x3011, 0xB614, 0x4015, 0x222A, 0x0911};
constexpr uint16_t kAlphaDigits[10] = {0x3F11, 0x0601, 0x1921, 0x0D03, 0x2622,
                                       0x4D02, 0x3D22, 0x2700, 0x3F22, 0x2F22};
constexpr uint16_t kAlphaDecimalPoint = 0x0040;  // bit 6 of the low byte
struct FixedAlpha {
  char c;
  uint16_t glyph;
};
constexpr FixedAlpha kAlphaMarks[] = {{' ', 0x0000}, {'-', 0x0022}, {'<', 0x0005}, {'>', 0x4010}};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

uint8_t SegGlyph(DisplayKind kind, unsigned char c) {
  const bool reversed = kind == DisplayKind::SegmentsReversed;
  uint8_t g = 0;
  if (IsDigit(c)) g = kSegDigits[c - '0'];
  if (!reversed && IsUpper(c)) g = kSegUpper[c - 'A'];
  if (!reversed && IsLower(c)) g = kSegLower[c - 'a'];
  if (reversed) {
    for (const Fixed& f : kReversedMarks) {
      if (f.c == char(c)) g = f.glyph;
    }
  } else {
    for (const Fixed& f : kSegMarks) {
      if (f.c == char(c)) g = f.glyph;
    }
  }
  if (c == '.' && kind == DisplayKind::SegmentsApc) g = kSegDecimalPoint;
  return g;
}

uint16_t AlphaGlyph(unsigned char c) {
  if (IsUpper(c)) return kAlphaUpper[c - 'A'];
  if (IsLower(c)) return kAlphaUpper[c - 'a'];
  if (IsDigit(c)) return kAlphaDigits[c - '0'];
  for (const FixedAlpha& f : kAlphaMarks) {
    if (f.c == char(c)) return f.glyph;
  }
  return 0;
}

// The character a seven-segment glyph (without its point) shows, or 0 when none does.
char SegChar(DisplayKind kind, uint8_t glyph) {
  if (kind == DisplayKind::SegmentsReversed) {
    for (int d = 0; d < 10; ++d) {
      if (kSegDigits[d] == glyph) return char('0' + d);
    }
    for (const Fixed& f : kReversedMarks) {
      if (f.glyph == glyph) return f.c;
    }
    return 0;
  }
  // Blank and dash before digits (upper-case R is the dash), digits before letters (O is 0,
  // S is 5), upper case before lower case, the brackets last (C is [).
  if (glyph == 0x00) return ' ';
  if (glyph == 0x40) return '-';
  for (int d = 0; d < 10; ++d) {
    if (kSegDigits[d] == glyph) return char('0' + d);
  }
  for (int i = 0; i < 26; ++i) {
    if (kSegUpper[i] == glyph) return char('A' + i);
  }
  for (int i = 0; i < 26; ++i) {
    if (kSegLower[i] == glyph) return char('a' + i);
  }
  for (const Fixed& f : kSegMarks) {
    if (f.glyph == glyph) return f.c;
  }
  return 0;
}

char AlphaChar(uint16_t glyph) {
  for (const FixedAlpha& f : kAlphaMarks) {
    if (f.glyph == glyph) return f.c;
  }
  for (int d = 0; d < 10; ++d) {
    if (kAlphaDigits[d] == glyph) return char('0' + d);
  }
  for (int i = 0; i < 26; ++i) {
    if (kAlphaUpper[i] == glyph) return char('A' + i);
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> EncodeDisplay(DisplayKind kind, std::string_view text, int positions) {
  const bool alpha = kind == DisplayKind::Alpha;
  std::vector<uint8_t> out(size_t(positions) * (alpha ? 2 : 1), 0);
  size_t i = 0;
  for (int pos = 0; pos < positions && i < text.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    const bool point = i < text.size() && text[i] == '.';
    if (point) ++i;
    if (alpha) {
      uint16_t g = AlphaGlyph(c);
      if (point) g |= kAlphaDecimalPoint;
      out[size_t(2 * pos)] = uint8_t(g & 0xFF);
      out[size_t(2 * pos + 1)] = uint8_t(g >> 8);
      continue;
    }
    uint8_t g = SegGlyph(kind, c);
    if (point) g |= kSegDecimalPoint;
    const int at = kind == DisplayKind::SegmentsReversed ? positions - 1 - pos : pos;
    out[size_t(at)] = g;
  }
  return out;
}

std::string DecodeDisplay(DisplayKind kind, const uint8_t* glyphs, int positions) {
  std::string text;
  bool lonePoint = false;  // the text ends in a "." that is a position of its own
  for (int pos = 0; pos < positions; ++pos) {
    char c = 0;
    bool point = false;
    if (kind == DisplayKind::Alpha) {
      uint16_t g = uint16_t(glyphs[2 * pos] | (glyphs[2 * pos + 1] << 8));
      point = (g & kAlphaDecimalPoint) != 0;
      c = AlphaChar(uint16_t(g & ~kAlphaDecimalPoint));
    } else {
      const int at = kind == DisplayKind::SegmentsReversed ? positions - 1 - pos : pos;
      // On the OV-APC a lone "." lights just the point; it reads back as "." where it cannot
      // be taken for the point of the character before it. After a lone "." it could (".."
      // is one position), so it reads back as " ." there.
      if (kind == DisplayKind::SegmentsApc && glyphs[at] == kSegDecimalPoint &&
          (text.empty() || (text.back() == '.' && !lonePoint))) {
        text += '.';
        lonePoint = true;
        continue;
      }
      lonePoint = false;
      point = (glyphs[at] & kSegDecimalPoint) != 0;
      c = SegChar(kind, uint8_t(glyphs[at] & ~kSegDecimalPoint));
    }
    text += c ? c : '?';
    if (point) text += '.';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int high = -1;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == ',') {
      if (high >= 0) return false;  // a lone digit
      continue;
    }
    int v = -1;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(uint8_t(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace xpsim
