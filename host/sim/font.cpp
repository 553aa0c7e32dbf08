#include "font.h"

namespace xpsim::detail {

namespace {
// Placeholder until the real glyphs land: a hollow box for every printable character.
constexpr uint8_t kBox[kFontCellHeight] = {0x00, 0x00, 0x3E, 0x22, 0x22, 0x22,
                                           0x22, 0x22, 0x22, 0x3E, 0x00, 0x00};
constexpr uint8_t kBlank[kFontCellHeight] = {};
}  // namespace

const uint8_t* FontGlyph(unsigned char c) { return c == ' ' ? kBlank : kBox; }

}  // namespace xpsim::detail
