// The host's own drawing in a rendered frame: its font, its interface texture, the
// translucent dark box, elements and windows, in a plain X-Plane-like style (flat panels
// with a one-pixel bevel). Each paints with the state it needs and hands GL back in the
// state the record says X-Plane's drawing leaves (ApplyRecordedState).
#include <algorithm>
#include <cstring>
#include <vector>

#include "font.h"
#include "render.h"
#include "state.h"

namespace xpsim::detail {

namespace {

// The font atlas: 16 by 16 cells of 8 by 12 texels, character c in column c % 16 and row
// c / 16 from the top.
constexpr int kCellW = 8, kAtlasW = 16 * kCellW, kAtlasH = 16 * kFontCellHeight;
static_assert(kFontCellWidth == xpsim::kFontCharWidth && kFontCellHeight == xpsim::kFontCharHeight,
              "XPLMGetFontDimensions tells the glyphs' own size");

const GlApi& G() { return Gl(); }

void PlainState(bool blend) {
  const GlApi& gl = G();
  for (int unit = 3; unit >= 0; --unit) {
    gl.ActiveTexture(gl::kTexture0 + unsigned(unit));
    gl.Disable(gl::kTexture2D);
  }
  gl.Disable(gl::kAlphaTest);
  gl.Disable(gl::kDepthTest);
  gl.Disable(gl::kLighting);
  gl.Disable(gl::kFog);
  gl.BlendFunc(gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
  blend ? gl.Enable(gl::kBlend) : gl.Disable(gl::kBlend);
}

void Fill(int l, int b, int r, int t, Rgba c, float alpha = 1.0f) {
  if (r <= l || t <= b) return;
  const GlApi& gl = G();
  gl.Color4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha);
  gl.Begin(gl::kQuads);
  gl.Vertex2i(l, b);
  gl.Vertex2i(r, b);
  gl.Vertex2i(r, t);
  gl.Vertex2i(l, t);
  gl.End();
}

struct Look {
  Rgba fill, light, dark;
};

// A panel from left, bottom to right, top (the pixels l..r-1, b..t-1): its light edge top
// and left, dark edge bottom and right; swapped for an inset one.
void Panel(int l, int b, int r, int t, const Look& look, bool inset = false) {
  Fill(l, b, r, t, look.fill);
  const Rgba hi = inset ? look.dark : look.light, lo = inset ? look.light : look.dark;
  Fill(l, t - 1, r, t, hi);
  Fill(l, b, l + 1, t, hi);
  Fill(l, b, r, b + 1, lo);
  Fill(r - 1, b, r, t, lo);
}

constexpr Look kButton{{112, 124, 132, 255}, {168, 178, 186, 255}, {48, 56, 62, 255}};
constexpr Look kButtonDown{{84, 96, 104, 255}, {168, 178, 186, 255}, {48, 56, 62, 255}};
constexpr Look kField{{28, 32, 36, 255}, {150, 160, 168, 255}, {14, 16, 18, 255}};
constexpr Look kTrack{{34, 40, 44, 255}, {140, 150, 158, 255}, {16, 18, 20, 255}};
constexpr Look kThumb{{180, 188, 196, 255}, {226, 230, 234, 255}, {70, 78, 84, 255}};
constexpr Look kDragBar{{126, 136, 144, 255}, {176, 186, 194, 255}, {60, 68, 74, 255}};
constexpr Look kOther{{100, 100, 100, 255}, {150, 150, 150, 255}, {50, 50, 50, 255}};
constexpr Look kMainWindow{{72, 82, 90, 255}, {128, 140, 148, 255}, {26, 30, 34, 255}};
constexpr Look kTitleBar{{50, 58, 64, 255}, {96, 108, 116, 255}, {34, 40, 44, 255}};
constexpr Look kSubWindow{{56, 64, 70, 255}, {110, 120, 128, 255}, {30, 34, 38, 255}};
constexpr Look kScreen{{30, 30, 30, 255}, {60, 60, 60, 255}, {10, 10, 10, 255}};
constexpr Look kHelp{{200, 200, 180, 255}, {240, 240, 225, 255}, {120, 120, 100, 255}};
constexpr int kTitleBarHeight = 18;  // as far as the main window's title drags

constexpr Rgba Of(Rgba8 c) { return {c.r, c.g, c.b, c.a}; }

void Upload(unsigned name, int width, int height, const uint8_t* texels) {
  const GlApi& gl = G();
  gl.ActiveTexture(gl::kTexture0);
  gl.BindTexture(gl::kTexture2D, name);
  gl.PixelStorei(gl::kUnpackAlignment, 4);
  gl.TexImage2D(gl::kTexture2D, 0, int(gl::kRgba8), width, height, 0, gl::kRgba, gl::kUnsignedByte, texels);
  // Nearest texels: a frame's pixels come out as the texture holds them.
  gl.TexParameteri(gl::kTexture2D, gl::kTexMinFilter, int(gl::kNearest));
  gl.TexParameteri(gl::kTexture2D, gl::kTexMagFilter, int(gl::kNearest));
  gl.TexParameteri(gl::kTexture2D, gl::kTexWrapS, int(gl::kClamp));
  gl.TexParameteri(gl::kTexture2D, gl::kTexWrapT, int(gl::kClamp));
  gl.TexEnvi(gl::kTextureEnv, gl::kTextureEnvMode, int(gl::kModulate));
  gl.BindTexture(gl::kTexture2D, 0);
}

// One popup frame of the interface texture: a two-texel bevel round the fill, and the
// corners' own greys in their outermost texels.
void PutFrame(Image& tex, int s0, int s3, int t0, int t3, const FrameColors& f) {
  for (int t = t0; t < t3; ++t)
    for (int s = s0; s < s3; ++s) {
      const bool left = s < s0 + 2, right = s >= s3 - 2, bottom = t < t0 + 2, top = t >= t3 - 2;
      Rgba c = top || left ? f.light : bottom || right ? f.dark : f.fill;
      if (top && left) c = f.topLeft;
      if (top && right) c = f.topRight;
      if (bottom && right) c = f.bottomRight;
      if (bottom && left) c = f.bottomLeft;
      tex.Set(s, t, c);
    }
}

}  // namespace

Image GeneralInterfaceTexels() {
  Image tex(512, 512, kUnusedTexel);
  // Where the popup button and its menu cut their nine-patches from X-Plane's texture.
  PutFrame(tex, 357, 425, 486, 512, kButtonFrame);
  PutFrame(tex, 70, 112, 315, 357, kMenuFrame);
  return tex;
}

void MakeHostTextures() {
  const Image tex = GeneralInterfaceTexels();
  Upload(unsigned(xpsim::kGeneralInterfaceTexture), tex.width, tex.height, tex.pixels.data());
  // White texels, opaque where a glyph has ink: the text colour comes from glColor.
  std::vector<uint8_t> atlas(size_t(kAtlasW) * kAtlasH * 4, 0);
  for (int c = 0; c < 256; ++c) {
    const uint8_t* rows = FontGlyph(static_cast<unsigned char>(c));
    const int col = c % 16, row = c / 16;
    for (int k = 0; k < kFontCellHeight; ++k)
      for (int j = 0; j < kFontCellWidth; ++j) {
        if (!(rows[k] & (1 << (kFontCellWidth - 1 - j)))) continue;
        const int u = col * kCellW + j, v = kAtlasH - 1 - (row * kFontCellHeight + k);
        std::memset(&atlas[(size_t(v) * kAtlasW + size_t(u)) * 4], 255, 4);
      }
  }
  Upload(unsigned(xpsim::kTextTexture), kAtlasW, kAtlasH, atlas.data());
}

void PaintScenery() {
  PlainState(false);
  Fill(0, 0, kFrameWidth, kFrameHeight, {104, 132, 164, 255});  // sky
  Fill(0, 0, kFrameWidth, 220, {92, 102, 74, 255});             // ground
  Fill(0, 220, kFrameWidth, 221, {150, 160, 170, 255});         // horizon
}

void PaintString(const float rgb[3], int x, int y, const char* text, int advance) {
  const GlApi& gl = G();
  PlainState(true);
  gl.ActiveTexture(gl::kTexture0);
  gl.Enable(gl::kTexture2D);
  gl.BindTexture(gl::kTexture2D, unsigned(xpsim::kTextTexture));
  gl.AlphaFunc(gl::kGreater, 0.5f);
  gl.Enable(gl::kAlphaTest);
  gl.Color4f(rgb[0], rgb[1], rgb[2], 1.0f);
  gl.Begin(gl::kQuads);
  // The cell from two rows below the baseline up.
  const int bottom = y - 2, top = bottom + kFontCellHeight;
  for (size_t i = 0; text[i]; ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    const int left = x + int(i) * advance, right = left + kFontCellWidth;
    const float s0 = float(c % 16 * kCellW) / kAtlasW, s1 = float(c % 16 * kCellW + kFontCellWidth) / kAtlasW;
    const float t1 = float(kAtlasH - c / 16 * kFontCellHeight) / kAtlasH,
                t0 = float(kAtlasH - (c / 16 + 1) * kFontCellHeight) / kAtlasH;
    gl.TexCoord2f(s0, t0);
    gl.Vertex2i(left, bottom);
    gl.TexCoord2f(s1, t0);
    gl.Vertex2i(right, bottom);
    gl.TexCoord2f(s1, t1);
    gl.Vertex2i(right, top);
    gl.TexCoord2f(s0, t1);
    gl.Vertex2i(left, top);
  }
  gl.End();
  ApplyRecordedState();
}

void PaintDarkBox(int left, int top, int right, int bottom) {
  PlainState(true);
  Fill(left, bottom, right, top, {0, 0, 0, 255}, 0.6f);
  ApplyRecordedState();
}

void PaintElement(int x1, int y1, int x2, int y2, int style, int lit) {
  const int l = std::min(x1, x2), r = std::max(x1, x2), b = std::min(y1, y2), t = std::max(y1, y2);
  PlainState(false);
  switch (style) {
    case xpElement_PushButton:
    case xpElement_PushButtonLit:
      Panel(l, b, r, t, lit || style == xpElement_PushButtonLit ? kButtonDown : kButton, lit != 0);
      break;
    case xpElement_TextField:
      Panel(l, b, r, t, kField, true);
      break;
    case xpElement_WindowDragBarSmooth:
      Panel(l, b, r, t, kDragBar);
      break;
    case 48: {  // the scroll bar track: a groove along the middle
      if (r - l >= t - b)
        Panel(l, (b + t) / 2 - 3, r, (b + t) / 2 + 3, kTrack, true);
      else
        Panel((l + r) / 2 - 3, b, (l + r) / 2 + 3, t, kTrack, true);
      break;
    }
    default:
      Panel(l, b, r, t, kOther);
  }
  ApplyRecordedState();
}

void PaintWindow(int x1, int y1, int x2, int y2, int style) {
  const int l = std::min(x1, x2), r = std::max(x1, x2), b = std::min(y1, y2), t = std::max(y1, y2);
  PlainState(false);
  switch (style) {
    case xpWindow_MainWindow:
      Panel(l, b, r, t, kMainWindow);
      Panel(l + 1, t - kTitleBarHeight, r - 1, t - 1, kTitleBar);
      break;
    case xpWindow_SubWindow:
      Panel(l, b, r, t, kSubWindow, true);
      break;
    case xpWindow_Help:
      Panel(l, b, r, t, kHelp);
      break;
    default:
      Panel(l, b, r, t, kScreen, true);
  }
  ApplyRecordedState();
}

void PaintCloseBox(int left, int bottom, int right, int top, bool pressed) {
  PlainState(false);
  const Rgba fill = Of(xpsim::kCloseBoxColor);
  const Look look{pressed ? Rgba{120, 40, 34, 255} : fill, {230, 140, 130, 255}, {80, 24, 20, 255}};
  Panel(left + 2, bottom + 2, right - 2, top - 2, look, pressed);
  // The cross, a pixel at a time.
  for (int i = 5; i < right - left - 5; ++i) {
    Fill(left + i, bottom + i, left + i + 1, bottom + i + 1, {240, 230, 225, 255});
    Fill(left + i, top - 1 - i, left + i + 1, top - i, {240, 230, 225, 255});
  }
  ApplyRecordedState();
}

void PaintSliderThumb(int left, int bottom, int right, int top) {
  PlainState(false);
  Panel(left, bottom, right, top, kThumb);
  ApplyRecordedState();
}

}  // namespace xpsim::detail
