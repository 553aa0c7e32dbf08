// The popup button: its current item from the descriptor, the text it shows (cut to its
// width, without a disabled item's "("), its colours, and both looks by simulator version
// as the host recorded them.
#include <array>
#include <string>
#include <vector>

#include "sdk/gl.h"
#include "ui/popup_fixture.h"

namespace xpov::testing {
namespace {

// Each case builds its button in a fresh simulator, then checks two layers: the offset and length
// properties, which describe a slice of the descriptor, and the text drawn from that slice.
TEST_F(PopupTest, CurrentItemFromTheDescriptor) {
  // 4090 x's and the ";" fill offsets 0 to 4090, so AFTER_4096 starts at 4091 and its ten
  // characters run across offset 4095. LAST follows the next ";" at 4102.
  const std::string longList = std::string(4090, 'x') + ";" + "AFTER_4096;LAST";
  struct Case {
    std::string items;
    intptr_t current;  // -2: left unset
    // Both count characters of the descriptor. The length leaves out the ";" but includes a
    // leading "(": "(Off)" has length 5 although four characters are shown.
    intptr_t offset, length;
    std::string shown;
  } cases[] = {
      {"A;B;", -2, 0, 1, "A"},
      {"A;B;", 0, 0, 1, "A"},
      {"A;B;", 1, 2, 1, "B"},
      {"A;B;", 2, 4, 0, ""},         // beyond the last: the end of the text
      {"A;B", 7, 3, 0, ""},
      {"A;;B", 1, 2, 0, ""},         // the empty middle item
      {"A;;B", 2, 3, 1, "B"},
      {"(Off);On", 0, 0, 5, "Off)"},  // disabled: only its first character goes
      {"((x", 0, 0, 3, "(x"},
      {"-;Y", 0, 0, 1, "-"},
      {"", 0, 0, 0, ""},
      {"A;B", -1, 0, 1, "A"},        // a negative index skips nothing
      {"No Selection;AP_MASTER;AP_DISENGAGE;", 1, 13, 9, "AP_MASTER"},
      {longList, 1, 4091, 10, "AFTER_4096"},  // read whole, past 4095 characters
      {longList, 2, 4102, 4, "LAST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.substr(0, 40) + " @" + std::to_string(c.current));
    Start(12100);
    XPWidgetID popup = Popup(c.items);
    // With -2 the property is not written, so that case checks that creating the button already
    // worked out the first item.
    if (c.current != -2) XPSetWidgetProperty(popup, kPopupCurrentItem, c.current);
    EXPECT_EQ(Prop(popup, kPopupTextOffset), c.offset);
    EXPECT_EQ(Prop(popup, kPopupTextLength), c.length);
    // Holds for "(Off)" and "-" as well: choosing an item enables the button, whatever kind of
    // item it is.
    EXPECT_EQ(Prop(popup, xpProperty_Enabled), 1);
    // Shown() reads what the last frame drew, so a frame has to run after the properties change.
    xpsim::RunFrames(1);
    EXPECT_EQ(Shown(), c.shown);
  }
}

// Setting the descriptor or the current item recomputes offset and length at once, which is why
// the properties are checked before a frame runs. Drawing then uses whatever the two properties
// hold.
TEST_F(PopupTest, TextFollowsTheDescriptorAndTheCurrentItem) {
  XPWidgetID popup = Popup("A;B;C;");
  XPSetWidgetProperty(popup, kPopupCurrentItem, 2);
  xpsim::RunFrames(1);
  EXPECT_EQ(Shown(), "C");
  XPSetWidgetDescriptor(popup, "ONE;TWO;THREE;FOUR;");
  // Item 2 stays current under the new list: "ONE;" and "TWO;" take four characters each, so THREE
  // starts at 8.
  EXPECT_EQ(Prop(popup, kPopupTextOffset), 8);
  EXPECT_EQ(Prop(popup, kPopupTextLength), 5);
  xpsim::RunFrames(1);
  EXPECT_EQ(Shown(), "THREE");
  // Recomputing the current item enables the button again.
  XPSetWidgetProperty(popup, xpProperty_Enabled, 0);
  XPSetWidgetProperty(popup, kPopupCurrentItem, 0);
  EXPECT_EQ(Prop(popup, xpProperty_Enabled), 1);
  // Other properties change nothing.
  XPSetWidgetProperty(popup, kPopupTextOffset, 4);
  xpsim::RunFrames(1);
  // Only the offset moved, to 4. The length is still the 3 of ONE, which happens to fit TWO.
  EXPECT_EQ(Shown(), "TWO");
  // The value is 0 already. Writing it again must still recompute the slice, or the button would
  // keep showing TWO.
  XPSetWidgetProperty(popup, kPopupCurrentItem, 0);
  xpsim::RunFrames(1);
  EXPECT_EQ(Shown(), "ONE");
}

// The room for text is the width less 24, divided by the character width and rounded down: 176 / 6
// gives 29 characters, 176 / 7 gives 25. The cut comes before the "(" is dropped, so a disabled
// item shows one character fewer.
TEST_F(PopupTest, TextIsCutToTheButtonWidth) {
  const std::string item40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  struct Case {
    int width, charWidth;
    std::string item;
    std::string shown;
  } cases[] = {
      {200, 6, item40, item40.substr(0, 29)},         // (200 - 24) / 6
      {200, 6, "(" + item40, item40.substr(0, 28)},   // the "(" counts, then goes
      {200, 7, item40, item40.substr(0, 25)},
      {200, 6, "SHORT", "SHORT"},
      {24, 6, item40, ""},
      {20, 6, item40, ""},                            // narrower than the inset
      {200, 0, item40, item40},                       // no width: not cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.charWidth) + " " + c.item);
    Start(12100);
    // Has to come after Start, which resets the simulator.
    xpsim::SetFontDimensions(xplmFont_Basic, c.charWidth, 12);
    Popup(c.item, kPopL, kPopT, kPopL + c.width, kPopB);
    xpsim::RunFrames(1);
    // An empty result covers both a button that drew an empty string and one that drew no text,
    // since Shown() returns "" either way.
    EXPECT_EQ(Shown(), c.shown);
  }
}

// The text takes its colour from the menu datarefs when they exist, and otherwise from the cockpit
// light level scaled by 0.8 or 0.4.
TEST_F(PopupTest, TextPlaceAndColours) {
  struct Case {
    const char* what;
    bool enabled;
    bool hideColours;
    float expected[3];
  } cases[] = {
      {"enabled, from menu_text_rgb", true, false, {0.1f, 0.2f, 0.3f}},
      {"disabled, from menu_text_disabled_rgb", false, false, {0.6f, 0.5f, 0.4f}},
      {"enabled, no dataref: 0.8 times the light", true, true, {0.4f, 0.2f, 0.8f}},
      {"disabled, no dataref: 0.4 times the light", false, true, {0.2f, 0.1f, 0.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(12100);
    xpsim::SetFontDimensions(xplmFont_Basic, 7, 10);
    // The channels differ within each array and the arrays differ from each other, so a swapped
    // channel or the wrong dataref shows up as a mismatch.
    const float text[3] = {0.1f, 0.2f, 0.3f}, disabled[3] = {0.6f, 0.5f, 0.4f};
    const float light[3] = {0.5f, 0.25f, 1.0f};
    for (int i = 0; i < 3; ++i) {
      xpsim::SetValue("sim/graphics/colors/menu_text_rgb", text[i], i);
      xpsim::SetValue("sim/graphics/colors/menu_text_disabled_rgb", disabled[i], i);
    }
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_r", light[0]);
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_g", light[1]);
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_b", light[2]);
    if (c.hideColours) {
      xpsim::HideDataref("sim/graphics/colors/menu_text_rgb");
      xpsim::HideDataref("sim/graphics/colors/menu_text_disabled_rgb");
    }
    XPWidgetID popup = Popup("ITEM");
    if (!c.enabled) XPSetWidgetProperty(popup, xpProperty_Enabled, 0);
    xpsim::RunFrames(1);
    const std::vector<xpsim::DrawnText> texts = TextsOf(WidgetWindow());
    // The first text is the main window's title and the second the button's. It stops here on any
    // other count because back() needs a non-empty list.
    ASSERT_EQ(texts.size(), 2u);
    const xpsim::DrawnText& t = texts.back();
    EXPECT_EQ(t.x, kPopL + 4);
    // With the button from 507 to 519 the middle is 513; less half the font height of 10, plus 2,
    // gives 510.
    EXPECT_EQ(t.y, (kPopT + kPopB) / 2 - 10 / 2 + 2);
    EXPECT_EQ(t.font, xplmFont_Basic);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(t.color[i], c.expected[i]) << i;
  }
}

// Corners of one recorded quad: left, bottom, right, top and its texture rectangle in
// texture pixels; the corners must come top-left, top-right, bottom-right, bottom-left.
struct Quad {
  int l, b, r, t;
  int s0, t0, s1, t1;
  // Lets EXPECT_EQ compare whole vectors of quads.
  bool operator==(const Quad&) const = default;
};
// Turns each group of four vertices into one Quad and checks the corner order on the way. It uses
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<Quad> QuadsOf(const xpsim::DrawnShape& shape) {
  std::vector<Quad> out;
  EXPECT_EQ(shape.vertices.size() % 4, 0u);
  // Adding 0.5 before the cast rounds to the nearest pixel, so a coordinate that comes back as
  // 69.9999 still reads as 70.
  auto px = [](float v) { return static_cast<int>(v * 512.0f + 0.5f); };
  // Written as i + 3 < size so that an incomplete last group is not read and an empty list does
  // not wrap the unsigned subtraction.
  for (size_t i = 0; i + 3 < shape.vertices.size(); i += 4) {
    const xpsim::DrawnVertex* v = &shape.vertices[i];
    // Checks only which corners share an edge. A mirrored quad passes here but comes out with l
    // above r or b above t, and then differs from the expected one.
    EXPECT_TRUE(v[0].x == v[3].x && v[1].x == v[2].x && v[0].y == v[1].y && v[2].y == v[3].y)
        << "corners out of order at quad " << i / 4;
    out.push_back({v[0].x, v[3].y, v[1].x, v[0].y, px(v[0].s), px(v[3].t), px(v[1].s), px(v[0].t)});
  }
  return out;
}

// Rows (bottom, top, texture bottom, texture top) times the three columns.
std::vector<Quad> Expected(const int cols[4], const int tex[4], const std::vector<std::array<int, 4>>& rows) {
  // Rows are the outer loop and columns the inner, so the drawing order is checked too: bottom row
  // first, left to right. A middle column of no width still yields a quad.
  std::vector<Quad> out;
  for (const auto& row : rows)
    for (int c = 0; c < 3; ++c)
      out.push_back({cols[c], row[0], cols[c + 1], row[1], tex[c], row[2], tex[c + 1], row[3]});
  return out;
}

TEST_F(PopupTest, NinePatchEdgesStretchedMiddleAndTiles) {
  // Four column edges, then four row edges, in texture pixels. This patch has side columns 12
  // wide, a bottom row of 14, a tile of 10 and a top row of 18.
  const NinePatch menu{70, 82, 100, 112, 315, 329, 339, 357};
  const NinePatch button{357, 369, 399, 425, 486, 494, 500, 512};
  struct Case {
    const char* what;
    int l, b, r, t;
    NinePatch patch;
    std::array<int, 4> cols;
    // For the menu 57 high, 57 - 14 - 18 leaves 25: two tiles of 10 and a rest of 5, drawn as 6.
    // That last piece ends at 40 and overlaps the top row, which starts at 39.
    std::vector<std::array<int, 4>> rows;
  } cases[] = {
      {"button: one whole tile", 518, 500, 726, 526, button, {518, 530, 700, 726},
       {{500, 508, 486, 494}, {508, 514, 494, 500}, {514, 526, 500, 512}}},
      {"menu: two tiles and an odd rest made even", 0, 0, 100, 57, menu, {0, 12, 88, 100},
       {{0, 14, 315, 329}, {14, 24, 329, 339}, {24, 34, 329, 339}, {34, 40, 329, 335}, {39, 57, 339, 357}}},
      {"menu: no middle", 0, 0, 100, 32, menu, {0, 12, 88, 100}, {{0, 14, 315, 329}, {14, 32, 339, 357}}},
      {"menu: shorter than its edges", 0, 0, 100, 20, menu, {0, 12, 88, 100}, {{0, 14, 315, 329}, {2, 20, 339, 357}}},
      {"narrower than its edges: no middle column", 0, 0, 20, 32, menu, {0, 12, 12, 20},
       {{0, 14, 315, 329}, {14, 32, 339, 357}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset();
    // The draw callback is a plain function pointer, so its lambda cannot capture the case; it
    // reaches it through this static, set anew for each case before the frame runs.
    static const Case* current;
    current = &c;
    XPLMCreateWindow(0, 768, 1024, 0, 1, [](XPLMWindowID, void*) {
      DrawNinePatch(current->l, current->b, current->r, current->t, current->patch);
    }, nullptr, nullptr, nullptr);
    xpsim::RunFrames(1);
    ASSERT_EQ(xpsim::DrawnShapes().size(), 1u);  // one GL_QUADS block
    EXPECT_EQ(xpsim::DrawnShapes()[0].mode, GL_QUADS);
    const int tex[4] = {c.patch.x0, c.patch.x1, c.patch.x2, c.patch.x3};
    EXPECT_EQ(QuadsOf(xpsim::DrawnShapes()[0]), Expected(c.cols.data(), tex, c.rows));
  }
}

// Spells each 16-bit word as a row of pixels, highest bit leftmost: 0x0A00 becomes
// 0000101000000000. A failure then prints as a picture.
std::vector<std::string> Rows(std::initializer_list<unsigned> words) {
  std::vector<std::string> out;
  for (unsigned w : words) {
    std::string row;
    for (int bit = 15; bit >= 0; --bit) row += (w >> bit) & 1 ? '1' : '0';
    out.push_back(row);
  }
  return out;
}

TEST_F(PopupTest, BeforeVersion700AnElementAndArrowsFrom700TheTexture) {
  const int mid = (kPopT + kPopB) / 2;
  // 699 and 700 sit on either side of the switch between the looks.
  for (int version : {699, 700, 11550, 12100}) {
    SCOPED_TRACE(version);
    Start(version);
    const float light[3] = {0.5f, 1.0f, 0.25f};
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_r", light[0]);
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_g", light[1]);
    xpsim::SetValue("sim/graphics/misc/cockpit_light_level_b", light[2]);
    Popup("ITEM");
    xpsim::RunFrames(1);
    EXPECT_EQ(Shown(), "ITEM");  // both looks
    const std::vector<xpsim::DrawnShape> shapes = ShapesOf(WidgetWindow());
    if (version < 700) {
      ASSERT_EQ(xpsim::DrawnElements().size(), 1u);
      const xpsim::DrawnElement e = xpsim::DrawnElements()[0];
      EXPECT_EQ(std::vector<int>({e.x1, e.y1, e.x2, e.y2, e.style, e.lit}),
                std::vector<int>({kPopL + 2, kPopB, kPopR - 2, kPopT, xpElement_WindowDragBarSmooth, 0}));
      EXPECT_TRUE(shapes.empty());
      const std::vector<xpsim::DrawnBitmap> b = xpsim::DrawnBitmaps();
      ASSERT_EQ(b.size(), 2u);
      for (const xpsim::DrawnBitmap& bitmap : b) {
        EXPECT_EQ(bitmap.x, kPopR - 17);
        EXPECT_EQ(bitmap.y, mid - 6);
      }
      EXPECT_EQ(b[0].rows, Rows({0x0A00, 0x1100, 0x2080, 0x4040, 0x8020, 0, 0, 0x8020, 0x4040,
                                 0x2080, 0x1100, 0x0A00}));
      // The fill fits inside the outline: where the outline is 0x8020, with bits 15 and 5 set, the
      // fill is 0x7FC0, bits 14 to 6.
      EXPECT_EQ(b[1].rows, Rows({0x0400, 0x0E00, 0x1F00, 0x3F80, 0x7FC0, 0, 0, 0x7FC0, 0x3F80,
                                 0x1F00, 0x0E00, 0x0400}));
      for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(b[0].color[i], 0.2784314f * light[i]);  // the grey outline
        EXPECT_EQ(b[1].color[i], 0.0f);                          // filled in black
      }
    } else {
      EXPECT_TRUE(xpsim::DrawnElements().empty());
      EXPECT_TRUE(xpsim::DrawnBitmaps().empty());
      ASSERT_EQ(shapes.size(), 1u);
      const xpsim::DrawnShape& s = shapes[0];
      EXPECT_EQ(s.textureUnits, 1);
      EXPECT_TRUE(s.blending);
      EXPECT_EQ(s.texture, xpsim::kGeneralInterfaceTexture);
      // The red light level is 0.5 here, so 1.0 shows that the texture is drawn without being
      // dimmed by it.
      EXPECT_EQ(s.vertices[0].color[0], 1.0f);
      EXPECT_EQ(s.vertices[0].color[3], 1.0f);
      const std::vector<Quad> q = QuadsOf(s);
      // The box is 26 high, which is the bottom row of 8, one tile of 6 and the top row of 12:
      // three rows of three columns.
      ASSERT_EQ(q.size(), 9u);
      EXPECT_EQ(q.front().l, kPopL - 4);
      EXPECT_EQ(q.front().b, mid - 13);
      EXPECT_EQ(q.back().r, kPopR + 4);
      EXPECT_EQ(q.back().t, mid + 13);
      // The first quad is the bottom left corner of the patch and the last the top right, so these
      // four values pin the whole texture rectangle.
      EXPECT_EQ(q.front().s0, 357);
      EXPECT_EQ(q.front().t0, 486);
      EXPECT_EQ(q.back().s1, 425);
      EXPECT_EQ(q.back().t1, 512);
    }
  }
}

TEST_F(PopupTest, ADisabledButtonOpensNoMenu) {
  XPWidgetID popup = Popup("A;B;");
  XPSetWidgetProperty(popup, xpProperty_Enabled, 0);
  Open(popup);
  // Open() has already clicked and run a frame, so a menu would have had its window by now.
  EXPECT_EQ(MenuWindow(), nullptr);
  EXPECT_FALSE(IsPopupMenuOpen());
  XPSetWidgetProperty(popup, xpProperty_Enabled, 1);
  Open(popup);
  EXPECT_NE(MenuWindow(), nullptr);
}

TEST_F(PopupTest, AClickThatOnlyRaisesTheWindowIsEaten) {
  XPWidgetID popup = Popup("A;B;");
  // It does not overlap the button. Being created last, it only takes the front place from the
  // button's window.
  XPCreateWidget(0, 100, 100, 0, 1, "in front", 1, nullptr, xpWidgetClass_MainWindow);
  Open(popup);  // brings the popup's window to the front, nothing more
  EXPECT_FALSE(IsPopupMenuOpen());
  Open(popup);
  EXPECT_TRUE(IsPopupMenuOpen());
}

}  // namespace
}  // namespace xpov::testing
