// Graphics: OpenGL calls recorded per frame with the state they were drawn in, bitmaps
// read as OpenGL reads them, the state X-Plane's own drawing leaves, fonts, elements, and
// the misuse that would go wrong in X-Plane.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/gl.h"
#include "sdk/xplm.h"
#include "xpsim/sim.h"

namespace {

// A window whose draw callback runs the given drawing.
std::function<void()> gDraw;
void DrawIt(XPLMWindowID, void*) {
  // An empty gDraw draws nothing, since calling an empty std::function would throw through the
  // host's frame loop.
  if (gDraw) gDraw();
}
// There is one gDraw for all windows, so a second call also replaces what an earlier window draws.
// Whatever the lambda captures by reference has to outlive the frames run after it.
XPLMWindowID DrawingWindow(std::function<void()> draw) {
  gDraw = std::move(draw);
  return XPLMCreateWindow(0, 100, 100, 0, 1, DrawIt, nullptr, nullptr, nullptr);
}

// Matches any part of any warning, so a test names only the words that matter and not the whole
// sentence.
bool Warned(const std::string& part) {
  for (const std::string& w : xpsim::Warnings())
    if (w.find(part) != std::string::npos) return true;
  return false;
}

TEST(Graphics, ShapesCarryVerticesColoursAndTheStateAtGlBegin) {
  xpsim::Reset();
  DrawingWindow([] {
    // One texture unit and blending on, everything else off; the first shape has to show exactly
    // this.
    XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);
    XPLMBindTexture2d(XPLMGetTexture(xplm_Tex_GeneralInterface), 0);
    glColor4f(1, 0.5f, 0.25f, 0.75f);
    // A single vertex makes no complete quad. It is recorded as issued all the same, so one vertex
    // is expected below.
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 1);
    glVertex2i(1, 2);
    glEnd();
    // Switches everything off between the two shapes. If the state were read at the end of the
    // frame instead of at glBegin, the first shape would lose its texture unit and blending too.
    XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
    glBegin(GL_LINES);
    glVertex2i(3, 4);
    glVertex2i(5, 6);
    glEnd();
  });
  xpsim::RunFrames(1);
  const std::vector<xpsim::DrawnShape> shapes = xpsim::DrawnShapes();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].mode, GL_QUADS);
  EXPECT_EQ(shapes[0].textureUnits, 1);
  EXPECT_TRUE(shapes[0].blending);
  EXPECT_EQ(shapes[0].texture, xpsim::kGeneralInterfaceTexture);
  ASSERT_EQ(shapes[0].vertices.size(), 1u);
  const xpsim::DrawnVertex& v = shapes[0].vertices[0];
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.s, 0.5f);
  EXPECT_EQ(v.t, 1.0f);
  // Exact comparison works because 0.5 and 0.75 have exact float values; a colour such as 0.1f
  // would have to be compared with another float.
  EXPECT_EQ(v.color[1], 0.5f);
  EXPECT_EQ(v.color[3], 0.75f);
  EXPECT_EQ(shapes[1].mode, GL_LINES);
  EXPECT_EQ(shapes[1].textureUnits, 0);
  EXPECT_FALSE(shapes[1].blending);
  EXPECT_EQ(shapes[1].vertices.size(), 2u);
  EXPECT_TRUE(xpsim::Warnings().empty());
  xpsim::RunFrames(1);  // each frame records afresh
  EXPECT_EQ(xpsim::DrawnShapes().size(), 2u);
}

// Rows of two bytes: OpenGL pads each row to the unpack alignment, 4 unless set.
TEST(Graphics, BitmapsAreReadWithTheUnpackAlignmentInEffect) {
  // Four rows of two bytes, the highest bit leftmost. With alignment 1 or 2 the second row starts
  // at byte 2 (0x40 0x02), with 4 at byte 4 (0x20 0x04). All eight bytes are needed, as two padded
  // rows reach past the first four.
  static const unsigned char bits[] = {0x80, 0x01, 0x40, 0x02, 0x20, 0x04, 0x10, 0x08};
  struct Case {
    int alignment;  // 0: left as it is
    std::vector<std::string> rows;
  } cases[] = {
      {1, {"1000000000000001", "0100000000000010"}},
      {2, {"1000000000000001", "0100000000000010"}},
      {0, {"1000000000000001", "0010000000000100"}},  // the second row read from byte 4
      {4, {"1000000000000001", "0010000000000100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    xpsim::Reset();
    DrawingWindow([&c] {
      // The push and pop put the alignment back before the callback returns. Without them the
      // cases that set 1 or 2 would draw the warning about a changed GL_UNPACK_ALIGNMENT and fail
      // the last check.
      glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
      if (c.alignment) glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
      glRasterPos2i(10, 20);
      glBitmap(16, 2, 0, 0, 0, 0, bits);
      glPopClientAttrib();
    });
    xpsim::RunFrames(1);
    ASSERT_EQ(xpsim::DrawnBitmaps().size(), 1u);
    EXPECT_EQ(xpsim::DrawnBitmaps()[0].rows, c.rows);
    EXPECT_EQ(xpsim::DrawnBitmaps()[0].x, 10);
    EXPECT_TRUE(xpsim::Warnings().empty());
  }
}

TEST(Graphics, BitmapColourIsTheColourAtGlRasterPos) {
  static const unsigned char bits[2] = {0xFF, 0xFF};
  xpsim::Reset();
  DrawingWindow([] {
    glColor4f(1, 0, 0, 1);
    glRasterPos2i(0, 0);
    glColor4f(0, 0, 1, 1);  // too late for the bitmap below
    // The fifth number moves the raster position after drawing: it goes from x 0 to 16, where the
    // second bitmap lands. The raster colour stays red throughout.
    glBitmap(16, 1, 0, 0, 16, 0, bits);
    glBitmap(16, 1, 0, 0, 0, 0, bits);  // moved on by the first
    glBitmap(8, 1, 0, 0, 0, 0, bits);
  });
  xpsim::RunFrames(1);
  const std::vector<xpsim::DrawnBitmap> b = xpsim::DrawnBitmaps();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].color[0], 1.0f);
  EXPECT_EQ(b[0].color[2], 0.0f);
  EXPECT_EQ(b[1].x, 16);
  EXPECT_EQ(b[1].color[0], 1.0f);
  EXPECT_EQ(b[2].rows, std::vector<std::string>{"11111111"});
}

TEST(Graphics, OwnDrawingOfXPlaneLeavesTexturingAndBlendingOn) {
  xpsim::Reset();
  DrawingWindow([] {
    float white[3] = {1, 1, 1};
    // Starts from everything off, so whatever the probe below finds switched on was left by
    // XPLMDrawString. The same is done again before XPDrawElement.
    XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
    XPLMDrawString(white, 0, 0, "text", nullptr, xplmFont_Basic);
    // An empty shape serves as a probe: glBegin records the state in effect even though no vertex
    // follows.
    glBegin(GL_LINES);
    glEnd();
    XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
    XPDrawElement(0, 0, 10, 10, xpElement_PushButton, 1);
    glBegin(GL_LINES);
    glEnd();
  });
  xpsim::RunFrames(1);
  const std::vector<xpsim::DrawnShape> shapes = xpsim::DrawnShapes();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].textureUnits, 1);
  EXPECT_TRUE(shapes[0].blending);
  EXPECT_TRUE(shapes[0].alphaTesting);
  EXPECT_EQ(shapes[0].texture, xpsim::kTextTexture);
  // The texture left bound depends on what was drawn last: the text texture after a string, the
  // interface texture after an element.
  EXPECT_EQ(shapes[1].texture, xpsim::kGeneralInterfaceTexture);
  ASSERT_EQ(xpsim::DrawnElements().size(), 1u);
  const xpsim::DrawnElement e = xpsim::DrawnElements()[0];
  EXPECT_EQ(e.x2, 10);
  EXPECT_EQ(e.style, xpElement_PushButton);
  EXPECT_EQ(e.lit, 1);
}

TEST(Graphics, FontDimensionsPerFontUntilReset) {
  xpsim::Reset();
  // Only font 1 is changed; xplmFont_Basic has to keep the default width, and Reset has to bring
  // font 1 back to the defaults.
  xpsim::SetFontDimensions(1, 6, 10);
  int w = 0, h = 0;
  XPLMGetFontDimensions(1, &w, &h, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 10);
  XPLMGetFontDimensions(xplmFont_Basic, &w, &h, nullptr);
  EXPECT_EQ(w, xpsim::kFontCharWidth);
  xpsim::Reset();
  XPLMGetFontDimensions(1, &w, &h, nullptr);
  EXPECT_EQ(w, xpsim::kFontCharWidth);
  EXPECT_EQ(h, xpsim::kFontCharHeight);
}

TEST(Graphics, TheMouseMovesWithoutAButton) {
  xpsim::Reset();
  xpsim::MoveMouse(12, 34);
  int x = 0, y = 0;
  XPLMGetMouseLocation(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
}

TEST(Graphics, MisuseIsAWarning) {
  struct Case {
    const char* what;
    std::function<void()> draw;  // null: called outside any draw callback
    std::function<void()> outside;
    const char* warning;
  } cases[] = {
      {"outside a draw callback", nullptr, [] { glBegin(GL_QUADS); }, "glBegin outside a draw callback"},
      {"unclosed glBegin", [] { glBegin(GL_QUADS); }, nullptr, "left a glBegin without glEnd"},
      {"nested glBegin", [] { glBegin(GL_QUADS); glBegin(GL_LINES); glEnd(); }, nullptr, "glBegin inside glBegin"},
      {"glEnd alone", [] { glEnd(); }, nullptr, "glEnd without glBegin"},
      {"vertex outside glBegin", [] { glVertex2i(0, 0); }, nullptr, "glVertex2i outside glBegin"},
      {"push without pop", [] { glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT); }, nullptr,
       "without glPopClientAttrib"},
      {"pop without push", [] { glPopClientAttrib(); }, nullptr, "glPopClientAttrib without"},
      {"alignment left changed", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }, nullptr,
       "GL_UNPACK_ALIGNMENT changed"},
      {"bad texture unit", [] { XPLMBindTexture2d(1, 4); }, nullptr, "texture unit 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset();
    // A case has either a drawing or an outside call. For the latter no window is created, so its
    // GL call runs with no draw callback active.
    if (c.draw) DrawingWindow(c.draw);
    if (c.outside) c.outside();
    xpsim::RunFrames(1);
    // Checked only after the frame, because a missing glEnd or glPopClientAttrib cannot be known
    // until the callback has returned.
    EXPECT_TRUE(Warned(c.warning));
  }
  // Drops the last case's drawing, so that DrawIt does nothing should a window be drawn after this
  // test.
  gDraw = nullptr;
}

}  // namespace
