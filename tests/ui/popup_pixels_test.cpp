// The popup button and its menu drawn for real (Mesa, through the simulated X-Plane's
// OpenGL context): where the frame's corners land, the text's colour, the highlight, the
// separator's lines and the arrows before X-Plane 7, read back as pixels. Checks of
// pixels, not golden pictures: Mesa versions differ in what does not matter here.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/popup_fixture.h"

namespace xpov::testing {
namespace {

using xpsim::Rgba8;

class PopupPixels : public PopupTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!xpsim::RenderingAvailable(&why)) GTEST_SKIP() << "no OpenGL: " << why;
    PopupTest::SetUp();
  }
  static void Light(float level) {
    for (const char* c : {"r", "g", "b"})
      xpsim::SetValue(std::string("sim/graphics/misc/cockpit_light_level_") + c, level);
  }
};

Rgba8 Of(const float rgb[3]) {
  auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
  return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), 255};
}

bool Near(Rgba8 a, Rgba8 b, int tolerance = 1) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

int Luma(Rgba8 c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

std::string Hex(Rgba8 c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Pixels of a colour in a box (left, bottom inclusive; right, top exclusive).
struct Count {
  int inside = 0, outside = 0;
};
Count CountColour(const xpsim::Frame& f, Rgba8 c, int l, int b, int r, int t) {
  Count n;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (Near(f.At(x, y), c, 0)) ++(x >= l && x < r && y >= b && y < t ? n.inside : n.outside);
  return n;
}

TEST_F(PopupPixels, TheFrameCornersLandWhereTheGeometrySays) {
  Popup("ITEM");
  const xpsim::Frame f = xpsim::RenderFrame();
  ASSERT_FALSE(f.Empty());
  // The button's frame spans 4 pixels beyond it each side and 26 rows about its middle.
  const int mid = (kPopT + kPopB) / 2;
  const int l = kPopL - 4, r = kPopR + 4, b = mid - 13, t = mid + 13;
  struct Corner {
    const char* what;
    int x, y;  // the corner pixel of the frame
    int s, t;  // its texel
    int dx, dy;  // towards the outside
  } corners[] = {
      {"bottom left", l, b, 357, 486, -1, -1},
      {"bottom right", r - 1, b, 424, 486, 1, -1},
      {"top right", r - 1, t - 1, 424, 511, 1, 1},
      {"top left", l, t - 1, 357, 511, -1, 1},
  };
  std::vector<Rgba8> seen;
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.what);
    const Rgba8 texel = xpsim::InterfaceTexel(c.s, c.t);
    EXPECT_NE(texel, xpsim::kUnusedTexelColor);
    EXPECT_EQ(Hex(f.At(c.x, c.y)), Hex(texel));
    // The corner's colour stops at the frame's edge, both ways.
    EXPECT_NE(Hex(f.At(c.x + c.dx, c.y)), Hex(texel));
    EXPECT_NE(Hex(f.At(c.x, c.y + c.dy)), Hex(texel));
    for (const Rgba8& other : seen) EXPECT_NE(Hex(other), Hex(texel)) << "corners alike";
    seen.push_back(texel);
  }
  // Edges stretched between them, and nothing from outside the button's rectangle.
  EXPECT_EQ(Hex(f.At((l + r) / 2, b)), Hex(xpsim::InterfaceTexel(384, 486)));
  EXPECT_EQ(Hex(f.At(l, mid)), Hex(xpsim::InterfaceTexel(357, 497)));
  EXPECT_EQ(CountColour(f, xpsim::kUnusedTexelColor, 0, 0, f.width, f.height).inside, 0);
}

TEST_F(PopupPixels, TheCurrentItemInTheEnabledOrDisabledColourInsideTheButton) {
  const float text[3] = {1.0f, 0.6f, 0.0f}, disabled[3] = {0.0f, 0.8f, 0.6f};
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    Start(12100);
    for (int i = 0; i < 3; ++i) {
      xpsim::SetValue("sim/graphics/colors/menu_text_rgb", text[i], i);
      xpsim::SetValue("sim/graphics/colors/menu_text_disabled_rgb", disabled[i], i);
    }
    XPWidgetID popup = Popup("SOME ITEM");
    if (!enabled) XPSetWidgetProperty(popup, xpProperty_Enabled, 0);
    const xpsim::Frame f = xpsim::RenderFrame();
    const Count shown = CountColour(f, Of(enabled ? text : disabled), kPopL, kPopB, kPopR, kPopT);
    const Count other = CountColour(f, Of(enabled ? disabled : text), 0, 0, f.width, f.height);
    EXPECT_GT(shown.inside, 20);
    EXPECT_EQ(shown.outside, 0);
    EXPECT_EQ(other.inside + other.outside, 0);
  }
}

// The menu of kMixed over the popup at row 0, item 1 current: items of 12 rows from 531
// down, the separator 2 rows at 495..493.
const char* const kMixed = "No Selection;AP_MASTER;(Off);-;;LAST";
constexpr int kMenuL = 522, kMenuR = 641;

TEST_F(PopupPixels, TheHighlightedItemIsLighterThanItsNeighbours) {
  for (int version : {12100, 699}) {
    SCOPED_TRACE(version);
    Start(version);
    Light(1.0f);
    XPWidgetID popup = Popup(kMixed);
    XPSetWidgetProperty(popup, kPopupCurrentItem, 1);
    Open(popup);
    xpsim::MoveMouse(530, 510);  // AP_MASTER, 519..507
    const xpsim::Frame f = xpsim::RenderFrame();
    const int x = kMenuL + 6;  // left of the text
    const Rgba8 above = f.At(x, 525), lit = f.At(x, 513), below = f.At(x, 501);
    EXPECT_GT(Luma(lit), Luma(above)) << Hex(lit) << " vs " << Hex(above);
    EXPECT_GT(Luma(lit), Luma(below)) << Hex(lit) << " vs " << Hex(below);
    EXPECT_EQ(Hex(above), Hex(below));
    // The whole row is lit, and only that row.
    for (int y = 507; y < 519; ++y) EXPECT_EQ(Hex(f.At(kMenuR - 3, y)), Hex(lit)) << y;
    EXPECT_EQ(Hex(f.At(kMenuR - 3, 506)), Hex(below));
    EXPECT_EQ(Hex(f.At(kMenuR - 3, 519)), Hex(above));
  }
}

TEST_F(PopupPixels, ASeparatorIsALine) {
  for (int version : {12100, 699}) {
    SCOPED_TRACE(version);
    Start(version);
    Light(1.0f);
    XPWidgetID popup = Popup(kMixed);
    XPSetWidgetProperty(popup, kPopupCurrentItem, 1);
    Open(popup);
    const xpsim::Frame f = xpsim::RenderFrame();
    float lite[3], dark[3];
    GetMenuColor(kMenuLite, lite);
    GetMenuColor(kMenuDark, dark);
    // Rows about the separator's 2 rows (495..493) that are one colour all across.
    auto rowOf = [&](Rgba8 c) {
      std::vector<int> rows;
      for (int y = 490; y < 499; ++y) {
        bool all = true;
        for (int x = kMenuL + 1; x < kMenuR - 1 && all; ++x) all = Near(f.At(x, y), c);
        if (all) rows.push_back(y);
      }
      return rows;
    };
    const std::vector<int> liteRows = rowOf(Of(lite)), darkRows = rowOf(Of(dark));
    ASSERT_EQ(liteRows.size(), 1u) << "a light line";
    ASSERT_EQ(darkRows.size(), 1u) << "a dark line";
    EXPECT_EQ(darkRows[0], liteRows[0] + 1);  // the dark one on top
    EXPECT_GE(liteRows[0], 493);
    EXPECT_LE(darkRows[0], 495);
  }
}

TEST_F(PopupPixels, BeforeVersion700TheArrowsAtTheRightEnd) {
  Start(699);
  Light(1.0f);
  Popup("ITEM");
  const xpsim::Frame f = xpsim::RenderFrame();
  // Rows bottom to top, 16 columns from the left: the outline, then the fill over it.
  const unsigned outline[12] = {0x0A00, 0x1100, 0x2080, 0x4040, 0x8020, 0, 0, 0x8020, 0x4040, 0x2080, 0x1100, 0x0A00};
  const unsigned fill[12] = {0x0400, 0x0E00, 0x1F00, 0x3F80, 0x7FC0, 0, 0, 0x7FC0, 0x3F80, 0x1F00, 0x0E00, 0x0400};
  const float outlineGrey[3] = {0.2784314f, 0.2784314f, 0.2784314f};
  const Rgba8 grey = Of(outlineGrey), black{0, 0, 0, 255};
  const int x0 = kPopR - 17, y0 = (kPopT + kPopB) / 2 - 6;
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 16; ++col) {
      SCOPED_TRACE(std::to_string(col) + "," + std::to_string(row));
      const unsigned bit = 0x8000u >> col;
      const Rgba8 seen = f.At(x0 + col, y0 + row);
      if (fill[row] & bit)
        EXPECT_EQ(Hex(seen), Hex(black));
      else if (outline[row] & bit)
        EXPECT_EQ(Hex(seen), Hex(grey));
      else  // what the arrows lie on
        EXPECT_TRUE(!Near(seen, black, 0) && !Near(seen, grey, 0)) << Hex(seen);
    }
  // Nothing black or grey left of them on the button.
  EXPECT_EQ(CountColour(f, black, kPopL, kPopB, x0, kPopT).inside, 0);
  EXPECT_EQ(CountColour(f, grey, kPopL, kPopB, x0, kPopT).inside, 0);
}

}  // namespace
}  // namespace xpov::testing
