/*
 * Supplies the colours, graphics states and fonts that the button and the menu draw with. Dataref
 * handles, the simulator version and the button font are kept in gLook and filled in on first use;
 * ForgetPopupLook empties it, so the next call asks again. SetMenuColor takes its alpha from the
 * same state, so a changed alpha lasts until it is set back. DrawNinePatch sets no state of its
 * own and needs UseTexturedState called first.
 */
#include "ui/popup_look.h"

#include <algorithm>

#include "sdk/gl.h"
#include "sdk/xplm.h"

namespace xpov {

namespace {

struct ColorRow {
  const char* dataref;
  float fallback[3];
};

// X-Plane 12 still does not publish menu_bkgnd_rgb: its fallback is the usual case.
constexpr ColorRow kColors[6] = {
    {"sim/graphics/colors/menu_dark_rgb", {0.12890625f, 0.16015625f, 0.171875f}},
    {"sim/graphics/colors/menu_bkgnd_rgb", {0.20703125f, 0.25f, 0.265625f}},
    {"sim/graphics/colors/menu_hilite_rgb", {0.25390625f, 0.32421875f, 0.34765625f}},
    {"sim/graphics/colors/menu_lite_rgb", {0.25390625f, 0.32421875f, 0.34765625f}},
    {"sim/graphics/colors/menu_text_rgb", {0.8f, 0.8f, 0.8f}},
    {"sim/graphics/colors/menu_text_disabled_rgb", {0.4f, 0.4f, 0.4f}},
};

constexpr const char* kLightLevels[3] = {
    "sim/graphics/misc/cockpit_light_level_r",
    "sim/graphics/misc/cockpit_light_level_g",
    "sim/graphics/misc/cockpit_light_level_b",
};

// The found flags are separate from the handles, so a dataref that does not exist is looked up
// once and not at every draw.
struct Look {
  bool colorsFound = false;
  XPLMDataRef colors[6] = {};
  bool lightFound[3] = {};
  XPLMDataRef light[3] = {};
  int version = -1;
  bool buttonFontKnown = false;
  FontSize buttonFont{};
  float alpha = 1.0f;
};
Look gLook;

float LightLevel(int channel) {
  if (!gLook.lightFound[channel]) {
    gLook.light[channel] = XPLMFindDataRef(kLightLevels[channel]);
    gLook.lightFound[channel] = true;
  }
  // A missing light dataref counts as 0, which turns the fallback colours black.
  return gLook.light[channel] ? XPLMGetDataf(gLook.light[channel]) : 0.0f;
}

}  // namespace

void GetLightLevels(float rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = LightLevel(c);
}

// A published colour is used as it is; only the fallback is multiplied by the light, so text at
// 0.8 under a level of 0.5 becomes 0.4. An index outside 0..5 is clamped to the nearest colour.
void GetMenuColor(int index, float rgb[3]) {
  index = std::clamp(index, 0, 5);
  if (!gLook.colorsFound) {
    for (int i = 0; i < 6; ++i) gLook.colors[i] = XPLMFindDataRef(kColors[i].dataref);
    gLook.colorsFound = true;
  }
  if (gLook.colors[index]) {
    float v[3] = {};
    XPLMGetDatavf(gLook.colors[index], v, 0, 3);
    std::copy(v, v + 3, rgb);
    return;
  }
  for (int c = 0; c < 3; ++c) rgb[c] = kColors[index].fallback[c] * LightLevel(c);
}

void SetMenuColor(int index) {
  // GetMenuColor writes only the first three values, so the alpha stays.
  float rgba[4] = {0, 0, 0, gLook.alpha};
  GetMenuColor(index, rgba);
  glColor4fv(rgba);
}

void SetMenuAlpha(float alpha) { gLook.alpha = alpha; }

bool TexturedLook() {
  if (gLook.version < 0) {
    int xplane = 0, xplm = 0;
    XPLMHostApplicationID host = 0;
    XPLMGetVersions(&xplane, &xplm, &host);
    gLook.version = xplane;
  }
  return gLook.version >= 700;
}

void UseTexturedState() {
  XPLMSetGraphicsState(0, 1, 0, 0, 1, 0, 0);
  XPLMBindTexture2d(XPLMGetTexture(xplm_Tex_GeneralInterface), 0);
}

void UsePlainState() { XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0); }

namespace {

constexpr float kTexel = 1.0f / 512.0f;

// Corners in the order top-left, top-right, bottom-right, bottom-left.
void TexturedQuad(int left, int bottom, int right, int top, int s0, int t0, int s1, int t1) {
  glTexCoord2f(s0 * kTexel, t1 * kTexel);
  glVertex2i(left, top);
  glTexCoord2f(s1 * kTexel, t1 * kTexel);
  glVertex2i(right, top);
  glTexCoord2f(s1 * kTexel, t0 * kTexel);
  glVertex2i(right, bottom);
  glTexCoord2f(s0 * kTexel, t0 * kTexel);
  glVertex2i(left, bottom);
}

}  // namespace

// Builds the rows from the bottom up. With 14 rows below, a 10-row tile and 18 rows above, a
// height of 61 leaves 61 - 14 - 18 = 29: two whole tiles and 9 rows, rounded up to 10. The extra
// row reaches into the top edge, which is drawn last, over it.
void DrawNinePatch(int left, int bottom, int right, int top, const NinePatch& p) {
  // A rectangle smaller than its two edges gets no middle, never a negative one.
  const int x[4] = {left, left + (p.x1 - p.x0), std::max(left + (p.x1 - p.x0), right - (p.x3 - p.x2)),
                    right};
  const int s[4] = {p.x0, p.x1, p.x2, p.x3};
  auto row = [&](int y0, int y1, int t0, int t1) {
    for (int c = 0; c < 3; ++c) TexturedQuad(x[c], y0, x[c + 1], y1, s[c], t0, s[c + 1], t1);
  };
  const int tile = p.y2 - p.y1;
  const int middleBottom = bottom + (p.y1 - p.y0);
  const int middle = std::max(0, top - (p.y3 - p.y2) - middleBottom);
  // The test keeps a tile of zero rows from dividing by zero.
  const int whole = tile > 0 ? middle / tile : 0;
  int rest = middle - whole * tile;
  rest += rest & 1;  // up to an even height
  glBegin(GL_QUADS);
  row(bottom, middleBottom, p.y0, p.y1);
  int y = middleBottom;
  for (int i = 0; i < whole; ++i, y += tile) row(y, y + tile, p.y1, p.y2);
  if (rest != 0) row(y, y + rest, p.y1, p.y1 + rest);
  row(top - (p.y3 - p.y2), top, p.y2, p.y3);
  glEnd();
}

FontSize ButtonFont() {
  if (!gLook.buttonFontKnown) {
    XPLMGetFontDimensions(xplmFont_Basic, &gLook.buttonFont.width, &gLook.buttonFont.height,
                          nullptr);
    gLook.buttonFontKnown = true;
  }
  return gLook.buttonFont;
}

FontSize MenuFont() {
  FontSize f{};
  XPLMGetFontDimensions(kMenuFontId, &f.width, &f.height, nullptr);
  return f;
}

void ForgetPopupLook() { gLook = Look{}; }

}  // namespace xpov
