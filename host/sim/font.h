// The host's own bitmap font: one fixed cell per character, drawn by XPLMDrawString in the
// simulator's frame and by the modules' faces.
#pragma once

#include <cstdint>

#ifndef XPSIM_API
#define XPSIM_API __attribute__((visibility("default")))
#endif

namespace xpsim::detail {

inline constexpr int kFontCellWidth = 7;
inline constexpr int kFontCellHeight = 12;

// The glyph's rows, top to bottom; bit (kFontCellWidth - 1 - column) of a row is the pixel
// at that column, so 0x40 is the leftmost. Characters without a glyph of their own get a
// hollow box. Exported for the host's tests.
XPSIM_API const uint8_t* FontGlyph(unsigned char c);

}  // namespace xpsim::detail
