// An RGBA picture the host composes its screenshots from: the simulator's frame read back
// from OpenGL and the virtual modules' faces. Rows run top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xpsim::detail {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, RGBA

  Image() = default;
  Image(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {
    Fill(0, 0, w, h, fill);
  }
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgba At(int x, int y) const {
    if (!Inside(x, y)) return {0, 0, 0, 0};
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int y, Rgba c) {
    if (!Inside(x, y)) return;
    uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  // Clipped to the picture; x, y is the top left corner.
  void Fill(int x, int y, int w, int h, Rgba c) {
    for (int row = y; row < y + h; ++row) {
      for (int col = x; col < x + w; ++col) Set(col, row, c);
    }
  }
};

}  // namespace xpsim::detail
