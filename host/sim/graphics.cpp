// Graphics: XPLMSetGraphicsState, textures, fonts, drawn elements and the OpenGL 1.x calls
// a plugin draws with, recorded per frame. libxpsim is loaded before the plugin's own
// libGL, so the plugin's GL symbols bind here: no context is needed, and a test sees
// every quad, line and bitmap with the state it was drawn in. In a frame drawn for real
// (render.h) each call that the record takes also goes on to Mesa.
#include <algorithm>
#include <cstring>

#include "render.h"
#include "state.h"

#pragma GCC visibility push(default)
#include "sdk/gl.h"
#pragma GCC visibility pop

namespace xpsim::detail {

namespace {

// Models the graphics state a plugin sets (flags, textures, colour, raster position, unpack
// alignment) and stamps the relevant part on each shape and bitmap as it is recorded. A frame runs
// from BeginFrameGraphics through the window callbacks, each followed by EndWindowGraphics, to
// EndFrameGraphics, which copies the frame lists to the ones the getters return. glBegin opens a
// shape, glVertex2i fills it and glEnd files it. Outside a draw callback the GL calls warn and
// leave the record alone.
Graphics& G() { return S().graphics; }

// GL calls belong in draw callbacks; X-Plane's context shows nothing drawn elsewhere.
bool Drawing(const char* call) {
  if (S().drawing) return true;
  Warn(std::string(call) + " outside a draw callback");
  return false;
}

std::string WindowName(const Window* w) { return "window " + std::to_string(w ? w->number : 0); }

}  // namespace

// Replaces the whole Graphics object, so font sizes from SetFontDimensions and the lists of the
// last drawn frame go as well.
void ResetGraphics() {
  G() = Graphics{};
  ForgetLastFrame();
}

// Only the lists are emptied; colour, texture bindings and state flags carry over from the frame
// before.
void BeginFrameGraphics() {
  Graphics& g = G();
  g.frameShapes.clear();
  g.frameBitmaps.clear();
  g.frameElements.clear();
}

void EndWindowGraphics(const Window* w) {
  Graphics& g = G();
  if (g.inBegin) {
    Warn(WindowName(w) + " left a glBegin without glEnd");
    // The open shape was not yet pushed to frameShapes, so it is missing from the record. The next
    // glBegin overwrites it.
    g.inBegin = false;
    if (Live()) Gl().End();
  }
  if (!g.pushedAlignments.empty()) {
    Warn(WindowName(w) + " left glPushClientAttrib without glPopClientAttrib");
    // The oldest entry is the value from before the first push, which is where popping them all
    // would end: with 4, push, 1, push, 2 the stack holds 4 and 1, and 4 comes back.
    g.unpackAlignment = g.pushedAlignments.front();
    // Mesa keeps its own stack, so it needs one pop for each push still open.
    if (Live())
      for (size_t i = 0; i < g.pushedAlignments.size(); ++i) Gl().PopClientAttrib();
    g.pushedAlignments.clear();
  }
  // Checked after the unwinding above, so a change made inside a forgotten push is not reported a
  // second time when the alignment was 4 before it. 4 is OpenGL's initial value.
  if (g.unpackAlignment != 4) {
    Warn(WindowName(w) + " left GL_UNPACK_ALIGNMENT changed");
    g.unpackAlignment = 4;
    if (Live()) Gl().PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
}

void EndFrameGraphics() {
  Graphics& g = G();
  g.drawnShapes = g.frameShapes;
  g.drawnBitmaps = g.frameBitmaps;
  g.drawnElements = g.frameElements;
}

void LeaveStateOfOwnDrawing(int texture) {
  Graphics& g = G();
  // Same order as the parameters of XPLMSetGraphicsState: one texture unit, alpha testing and
  // blending on; fog, lighting, depth testing and depth writing off.
  const int state[7] = {0, 1, 0, 1, 1, 0, 0};
  std::copy(state, state + 7, g.state);
  g.boundTexture[0] = texture;
}

void RecordElement(int x1, int y1, int x2, int y2, int style, int lit) {
  G().frameElements.push_back({S().drawingWindow, x1, y1, x2, y2, style, lit});
  // The plugin's own state is overwritten here, so quads it draws after an element are recorded
  // with these values unless it sets state and texture again.
  LeaveStateOfOwnDrawing(kGeneralInterfaceTexture);
  if (Live()) PaintElement(x1, y1, x2, y2, style, lit);
}

}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

void SetFontDimensions(int font, int width, int height) { G().fonts[font] = {width, height}; }
std::vector<DrawnShape> DrawnShapes() { return G().drawnShapes; }
std::vector<DrawnBitmap> DrawnBitmaps() { return G().drawnBitmaps; }
std::vector<DrawnElement> DrawnElements() { return G().drawnElements; }

}  // namespace xpsim

using namespace xpsim;
using namespace xpsim::detail;

void XPLMGetFontDimensions(XPLMFontID inFontID, int* outCharWidth, int* outCharHeight,
                           int* outDigitsOnly) {
  // A font without an entry from SetFontDimensions gets the default cell size, without a warning.
  auto it = G().fonts.find(inFontID);
  const bool set = it != G().fonts.end();
  if (outCharWidth) *outCharWidth = set ? it->second.first : kFontCharWidth;
  if (outCharHeight) *outCharHeight = set ? it->second.second : kFontCharHeight;
  if (outDigitsOnly) *outDigitsOnly = 0;
}

void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                          int inEnableAlphaTesting, int inEnableAlphaBlending,
                          int inEnableDepthTesting, int inEnableDepthWriting) {
  const int state[7] = {inEnableFog, inNumberTexUnits, inEnableLighting, inEnableAlphaTesting,
                        inEnableAlphaBlending, inEnableDepthTesting, inEnableDepthWriting};
  std::copy(state, state + 7, G().state);
  if (Live()) ApplyRecordedState();
}

void XPLMBindTexture2d(int inTextureNum, int inTextureUnit) {
  // The unit is used as an array index below, so values out of range must be turned away first.
  if (inTextureUnit < 0 || inTextureUnit > 3) {
    Warn("XPLMBindTexture2d with texture unit " + std::to_string(inTextureUnit) + " (0 to 3)");
    return;
  }
  G().boundTexture[inTextureUnit] = inTextureNum;
  if (Live()) ApplyRecordedState();
}

int XPLMGetTexture(XPLMTextureID inTexture) {
  return inTexture == xplm_Tex_GeneralInterface ? kGeneralInterfaceTexture : 0;
}

void glBegin(unsigned int mode) {
  if (!Drawing("glBegin")) return;
  Graphics& g = G();
  if (g.inBegin) {
    Warn("glBegin inside glBegin");
    return;
  }
  g.inBegin = true;
  // State is captured when the shape opens; indices 1, 3 and 4 are the texture units, alpha
  // testing and alpha blending. Changes made before glEnd do not alter this shape.
  g.shape = DrawnShape{S().drawingWindow, mode, g.state[1], g.state[3] != 0, g.state[4] != 0,
                       g.boundTexture[0], {}};
  if (Live()) Gl().Begin(mode);
}

void glEnd(void) {
  if (!Drawing("glEnd")) return;
  Graphics& g = G();
  if (!g.inBegin) {
    Warn("glEnd without glBegin");
    return;
  }
  g.inBegin = false;
  g.frameShapes.push_back(std::move(g.shape));
  if (Live()) Gl().End();
}

void glVertex2i(int x, int y) {
  if (!Drawing("glVertex2i")) return;
  Graphics& g = G();
  if (!g.inBegin) {
    Warn("glVertex2i outside glBegin");
    return;
  }
  // A vertex takes the texture coordinate and colour current at this moment, so both must be set
  // before it. They persist, and several vertices can share one setting.
  DrawnVertex v{x, y, g.texCoord[0], g.texCoord[1], {}};
  std::copy(g.color, g.color + 4, v.color);
  g.shape.vertices.push_back(v);
  if (Live()) Gl().Vertex2i(x, y);
}

void glTexCoord2f(float s, float t) {
  if (!Drawing("glTexCoord2f")) return;
  G().texCoord[0] = s;
  G().texCoord[1] = t;
  if (Live()) Gl().TexCoord2f(s, t);
}

void glColor4f(float red, float green, float blue, float alpha) {
  if (!Drawing("glColor4f")) return;
  float* c = G().color;
  c[0] = red;
  c[1] = green;
  c[2] = blue;
  c[3] = alpha;
  if (Live()) Gl().Color4f(red, green, blue, alpha);
}

void glColor4fv(const float* rgba) {
  if (!Drawing("glColor4fv") || !rgba) return;
  std::copy(rgba, rgba + 4, G().color);
  if (Live()) Gl().Color4fv(rgba);
}

void glRasterPos2i(int x, int y) {
  if (!Drawing("glRasterPos2i")) return;
  Graphics& g = G();
  g.rasterValid = true;
  g.rasterX = x;
  g.rasterY = y;
  // As in OpenGL, the colour is fixed together with the raster position: a glColor4f after this
  // call does not change the bitmaps that follow until the position is set again.
  std::copy(g.color, g.color + 4, g.rasterColor);
  if (Live()) Gl().RasterPos2i(x, y);
}

void glBitmap(int width, int height, float xorig, float yorig, float xmove, float ymove,
              const unsigned char* bitmap) {
  if (!Drawing("glBitmap")) return;
  Graphics& g = G();
  if (g.inBegin) {
    Warn("glBitmap inside glBegin");
    return;
  }
  if (!g.rasterValid || width < 0 || height < 0) return;  // OpenGL draws nothing
  if (Live()) Gl().Bitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
  DrawnBitmap b{S().drawingWindow, g.rasterX, g.rasterY, {}, width, height, {}};
  std::copy(g.rasterColor, g.rasterColor + 4, b.color);
  // A null bitmap is recorded without rows but still moves the raster position below.
  if (bitmap) {
    const int align = std::max(1, g.unpackAlignment);
    // Bytes per row, rounded up to the alignment: a width of 9 needs 2 bytes, which stay 2 with
    // alignment 1 and become 4 with alignment 4.
    const int stride = ((width + 7) / 8 + align - 1) / align * align;
    for (int row = 0; row < height; ++row) {
      std::string bits;
      // The leftmost pixel is the highest bit of its byte, so x = 9 reads bit 6 of byte 1. Rows
      // keep their order in memory, which in OpenGL runs from the bottom up.
      for (int x = 0; x < width; ++x)
        bits += (bitmap[row * stride + x / 8] >> (7 - x % 8)) & 1 ? '1' : '0';
      b.rows.push_back(bits);
    }
  }
  g.frameBitmaps.push_back(std::move(b));
  // Moved only after the record is made, so a run of bitmaps, such as the characters of a string,
  // needs just one glRasterPos2i.
  g.rasterX += static_cast<int>(xmove);
  g.rasterY += static_cast<int>(ymove);
}

void glPixelStorei(unsigned int pname, int param) {
  if (!Drawing("glPixelStorei")) return;
  // Other parameters and values are ignored, which keeps unpackAlignment to the sizes the row
  // arithmetic in glBitmap expects.
  if (pname == GL_UNPACK_ALIGNMENT && (param == 1 || param == 2 || param == 4 || param == 8)) {
    G().unpackAlignment = param;
    if (Live()) Gl().PixelStorei(pname, param);
  }
}

void glPushClientAttrib(unsigned int mask) {
  if (!Drawing("glPushClientAttrib")) return;
  G().pushedAlignments.push_back(G().unpackAlignment);
  if (Live()) Gl().PushClientAttrib(mask);
}

void glPopClientAttrib(void) {
  if (!Drawing("glPopClientAttrib")) return;
  Graphics& g = G();
  // An unmatched pop must stop here: back() on an empty vector is undefined, and Mesa's stack
  // would no longer match the recorded one.
  if (g.pushedAlignments.empty()) {
    Warn("glPopClientAttrib without glPushClientAttrib");
    return;
  }
  g.unpackAlignment = g.pushedAlignments.back();
  g.pushedAlignments.pop_back();
  if (Live()) Gl().PopClientAttrib();
}
