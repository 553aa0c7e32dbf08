// Frames drawn for real: only when asked, the graphics state really applied, the host's
// own text, dark box and widgets where the records and the mouse routing put them, and
// screenshots as PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sdk/gl.h"
#include "sdk/xplm.h"
#include "xpsim/sim.h"

namespace {

using xpsim::Rgba8;

std::function<void()> gDraw;
void DrawIt(XPLMWindowID, void*) {
  if (gDraw) gDraw();
}
void DrawingWindow(std::function<void()> draw) {
  gDraw = std::move(draw);
  XPLMCreateWindow(0, 768, 1024, 0, 1, DrawIt, nullptr, nullptr, nullptr);
}

void Quad(int l, int b, int r, int t) {
  glBegin(GL_QUADS);
  glVertex2i(l, b);
  glVertex2i(r, b);
  glVertex2i(r, t);
  glVertex2i(l, t);
  glEnd();
}

bool Near(Rgba8 a, Rgba8 b, int tolerance = 1) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!xpsim::RenderingAvailable(&why)) GTEST_SKIP() << "no OpenGL: " << why;
    xpsim::Reset();
  }
  void TearDown() override {
    gDraw = nullptr;
    for (const std::string& w : xpsim::Warnings()) ADD_FAILURE() << w;
  }
};

TEST_F(Render, OnlyTheFramesAskedForAreDrawn) {
  DrawingWindow([] { Quad(0, 0, 10, 10); });
  xpsim::RunFrames(3);
  EXPECT_TRUE(xpsim::LastRenderedFrame().Empty());
  const xpsim::Frame f = xpsim::RenderFrame();
  ASSERT_FALSE(f.Empty());
  EXPECT_EQ(f.width, 1024);
  EXPECT_EQ(f.height, 768);
  EXPECT_EQ(xpsim::FrameNumber(), 4);  // it is a frame like any other
  EXPECT_EQ(xpsim::DrawnShapes().size(), 1u);
  xpsim::Reset();
  EXPECT_TRUE(xpsim::LastRenderedFrame().Empty());
}

// The plugin's quads in X-Plane's coordinates, with the state XPLMSetGraphicsState asked
// for: blending, texturing with the interface texture, alpha testing, lighting.
TEST_F(Render, TheGraphicsStateIsReallyApplied) {
  struct Case {
    const char* what;
    int state[7];
    float alpha;
    bool textured;
    std::function<bool(Rgba8 seen, Rgba8 under)> holds;
  } cases[] = {
      {"opaque", {0, 0, 0, 0, 0, 0, 0}, 0.5f, false,
       [](Rgba8 s, Rgba8) { return Near(s, {255, 0, 0, 255}); }},
      {"blended", {0, 0, 0, 0, 1, 0, 0}, 0.5f, false,
       [](Rgba8 s, Rgba8 u) { return Near(s, {uint8_t((255 + u.r) / 2), uint8_t(u.g / 2), uint8_t(u.b / 2), 255}, 2); }},
      {"alpha tested away", {0, 0, 0, 1, 0, 0, 0}, 0.0f, false, [](Rgba8 s, Rgba8 u) { return s == u; }},
      {"lit without lights", {0, 0, 1, 0, 0, 0, 0}, 1.0f, false, [](Rgba8 s, Rgba8) { return s.r < 60; }},
      {"textured: the interface texture's magenta", {0, 1, 0, 0, 0, 0, 0}, 1.0f, true,
       [](Rgba8 s, Rgba8) { return s == xpsim::kUnusedTexelColor; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset();
    static const Case* current;
    current = &c;
    DrawingWindow([] {
      const int* s = current->state;
      XPLMSetGraphicsState(s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
      XPLMBindTexture2d(XPLMGetTexture(xplm_Tex_GeneralInterface), 0);
      glColor4f(1, current->textured ? 1.0f : 0.0f, current->textured ? 1.0f : 0.0f, current->alpha);
      glTexCoord2f(1.0f / 1024, 1.0f / 1024);  // texel 0, 0: no frame there
      Quad(100, 100, 200, 200);
    });
    const xpsim::Frame f = xpsim::RenderFrame();
    const Rgba8 seen = f.At(150, 150), under = f.At(250, 150);
    EXPECT_TRUE(c.holds(seen, under)) << int(seen.r) << "," << int(seen.g) << "," << int(seen.b) << " over "
                                      << int(under.r) << "," << int(under.g) << "," << int(under.b);
  }
}

// XPLMDrawString paints in its colour within the cells it was given, and hands back the
// state the record says: texturing and alpha testing on, so a plugin that draws a quad next
// without setting its state gets a textured one, as in X-Plane.
TEST_F(Render, TextInItsCellsAndTheStateItLeaves) {
  DrawingWindow([] {
    float colour[3] = {0.0f, 1.0f, 0.0f};
    XPLMDrawString(colour, 300, 400, "MMMM", nullptr, xplmFont_Basic);
    XPLMDrawTranslucentDarkBox(100, 300, 200, 250);
    glColor4f(1, 0, 0, 1);
    glTexCoord2f(7.5f / 128, 0.5f / 192);  // between two glyphs of the font's texture
    Quad(500, 100, 600, 200);
  });
  const xpsim::Frame f = xpsim::RenderFrame();
  int inside = 0, outside = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (Near(f.At(x, y), {0, 255, 0, 255}, 0))
        ++(x >= 300 && x < 300 + 4 * 7 && y >= 398 && y < 410 ? inside : outside);
  EXPECT_GT(inside, 8);
  EXPECT_EQ(outside, 0);
  // The dark box darkens what lies under it, without hiding it.
  const Rgba8 box = f.At(150, 275), beside = f.At(250, 275);
  EXPECT_LT(box.b, beside.b / 2 + 2);
  EXPECT_GT(box.b, 10);
  // The quad after the text: recorded textured and alpha tested, and so drawn: not at all.
  ASSERT_EQ(xpsim::DrawnShapes().size(), 1u);
  EXPECT_EQ(xpsim::DrawnShapes()[0].textureUnits, 1);
  EXPECT_TRUE(xpsim::DrawnShapes()[0].alphaTesting);
  EXPECT_EQ(f.At(550, 150), f.At(650, 150));
}

// The close box is drawn in the corner where a click closes the window: found by its
// colour in the frame, clicked at its middle, the window hears of it; a click beside it on
// the title bar does not close.
int gClosed = 0;
int Closing(XPWidgetMessage m, XPWidgetID, intptr_t, intptr_t) {
  if (m != xpMessage_CloseButtonPushed) return 0;
  ++gClosed;
  return 1;
}

TEST_F(Render, TheCloseBoxIsWhereAClickCloses) {
  XPWidgetID win = XPCreateWidget(200, 600, 700, 300, 1, "Window", 1, nullptr, xpWidgetClass_MainWindow);
  XPSetWidgetProperty(win, xpProperty_MainWindowHasCloseBoxes, 1);
  XPAddWidgetCallback(win, Closing);
  const xpsim::Frame f = xpsim::RenderFrame();
  int l = 1 << 20, b = 1 << 20, r = -1, t = -1;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.At(x, y) == xpsim::kCloseBoxColor) l = std::min(l, x), b = std::min(b, y), r = std::max(r, x), t = std::max(t, y);
  ASSERT_GE(r, 0) << "no close box drawn";
  EXPECT_GE(l, 700 - 16);
  EXPECT_LE(r, 700);
  EXPECT_GE(b, 600 - 16);
  EXPECT_LE(t, 600);
  EXPECT_GE(r - l, 8);
  gClosed = 0;
  xpsim::MouseDown(700 - 16 - 2, (b + t) / 2);  // on the title bar, left of it
  xpsim::MouseUp(700 - 16 - 2, (b + t) / 2);
  EXPECT_EQ(gClosed, 0);
  xpsim::MouseDown((l + r) / 2, (b + t) / 2);
  xpsim::MouseUp((l + r) / 2, (b + t) / 2);
  EXPECT_EQ(gClosed, 1);
}

TEST_F(Render, AScreenshotIsAPngOfTheFrame) {
  const std::string path = xpsim::RootPath() + "shot.png";
  std::string error;
  EXPECT_FALSE(xpsim::WriteScreenshot(path, error));  // nothing rendered yet
  EXPECT_FALSE(error.empty());
  xpsim::RenderFrame();
  ASSERT_TRUE(xpsim::WriteScreenshot(path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  ASSERT_TRUE(in);
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
  auto be = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
  EXPECT_EQ(be(16), 1024);
  EXPECT_GE(be(20), 768);  // the modules' faces go below
  EXPECT_FALSE(xpsim::WriteScreenshot(xpsim::RootPath() + "no/such/folder/shot.png", error));
}

}  // namespace
