// How popup buttons and their menus look: the simulator's menu colours, the general
// interface texture cut as a nine-patch (X-Plane 7 and later), and the fonts they use.
// Main thread, inside draw callbacks.
#pragma once

namespace xpov {

// The six menu colours, by their index in X-Plane's menu colour set.
enum MenuColor : int {
  kMenuDark = 0,          // dark edges and lines
  kMenuBackground = 1,    // untextured menu background
  kMenuHilite = 2,        // item under the mouse
  kMenuLite = 3,          // light edges and lines
  kMenuText = 4,          // text of enabled items and of an enabled button
  kMenuTextDisabled = 5,  // text of disabled items and of a disabled button
};

// From the simulator's colour dataref, or where X-Plane does not publish it the built-in
// colour times the cockpit light level, so the menu dims with the cockpit lighting.
void GetMenuColor(int index, float rgb[3]);
// The same as the current OpenGL colour, with the menu alpha.
void SetMenuColor(int index);
// 1.0 except while the highlight is drawn.
void SetMenuAlpha(float alpha);
// The cockpit light level, red, green and blue.
void GetLightLevels(float rgb[3]);

// X-Plane 7 (version 700) and later: backgrounds come from the general interface texture.
bool TexturedLook();
// Blending with one texture unit, the general interface texture bound to unit 0.
void UseTexturedState();
// Every switch of the graphics state off.
void UsePlainState();

// A rectangle of the 512 by 512 general interface texture, in pixels: columns x0..x1
// (left edge), x1..x2 (stretched), x2..x3 (right edge); rows y0..y1 (bottom edge),
// y1..y2 (tiled), y2..y3 (top edge).
struct NinePatch {
  int x0, x1, x2, x3;
  int y0, y1, y2, y3;
};
// Draws the screen rectangle from the patch: edges at their own size, the middle
// column stretched and the middle row tiled. One GL_QUADS block.
void DrawNinePatch(int left, int bottom, int right, int top, const NinePatch& patch);

struct FontSize {
  int width;
  int height;
};
// The button's font (X-Plane's basic font), asked once.
FontSize ButtonFont();
// The menu's font (X-Plane's menu font, id 1).
FontSize MenuFont();
constexpr int kMenuFontId = 1;

// Forgets the dataref handles, the version and the font sizes: at XPluginStart, and for a
// fresh simulator in tests.
void ForgetPopupLook();

}  // namespace xpov
