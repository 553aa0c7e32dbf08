// Glyph tables of the modules' displays and the rules that turn a text into glyphs.
#pragma once

#include <cstdint>

namespace xpov::device {

// Seven-segment bits: 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left,
// 5 upper left, 6 middle, 7 decimal point.
constexpr uint8_t kSegmentPoint = 0x80;
// Alphanumeric glyphs are 16 bits; the decimal point is bit 6 of the low byte.
constexpr uint16_t kAlphaPoint = 0x0040;

// How a display turns its text into glyphs.
enum class Glyphs : uint8_t {
  kAlpha,     // 16-bit alphanumeric glyphs, two bytes a position
  kApc,       // seven-segment, left to right; a "." of its own lights the point alone
  kRdu,       // seven-segment, left to right; a "." of its own is a blank position
  kReversed,  // seven-segment, first character in the last byte; digits and " - [ ]" only
};

// Glyph of one character as the left-to-right displays show it (0 when it has none).
uint8_t SevenSegmentGlyph(unsigned char c);
uint16_t AlphaGlyph(unsigned char c);

// Fills `positions` bytes at out in one of the seven-segment styles (kAlpha reads as
// kRdu). A "." right after a character shares its position. Characters beyond the last
// position are ignored; a null text blanks every position.
void EncodeSevenSegment(const char* text, int positions, Glyphs style, uint8_t* out);
// Fills 2 * positions bytes at out, each glyph low byte first.
void EncodeAlpha(const char* text, int positions, uint8_t* out);

}  // namespace xpov::device
