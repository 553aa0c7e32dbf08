#include "plugin/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/guard.h"
#include "controllers/collections.h"
#include "controllers/model_table.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"

namespace xpov {

const char* const kBanner = "X-Plane Ovrilo plugin (XPOV)";

namespace {

constexpr int kOverlayMinWidth = 300;
constexpr int kOverlayMargin = 5;  // text inset from the left, kept free on the right too

// "ovapc:1, ovr1:0, ..." in the table's overlay order.
void FormatUnitCounts(char* out, int size) {
  const ControllerModel* rows = ControllerModels();
  const int count = ControllerModelCount();
  int used = 0;
  out[0] = '\0';
  // Ranks run from 1 to count, so a row ranked 0 stays out. Rows sharing a rank keep table order.
  for (int rank = 1; rank <= count; ++rank) {
    for (int r = 0; r < count; ++r) {
      if (rows[r].overlayRank != rank || rows[r].overlayLabel == nullptr) continue;
      const int n = snprintf(out + used, static_cast<size_t>(size - used), "%s%s:%1d",
                             used > 0 ? ", " : "", rows[r].overlayLabel,
                             ControllerCount(rows[r].code));
      // snprintf returns the length it wanted: with 10 bytes left, 9 characters fit and 10 are
      // cut, which ends the list.
      if (n < 0 || n >= size - used) return;
      used += n;
    }
  }
}

// The status line as one line: log lines end in a line end, which the font would draw
// as a box glyph; one inside becomes a blank.
int OneLine(const char* text, char* out, int size) {
  int n = static_cast<int>(strnlen(text, static_cast<size_t>(size - 1)));
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  for (int i = 0; i < n; ++i) out[i] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  out[n] = '\0';
  return n;
}

void DrawOverlay(XPLMWindowID window, void*) {
  char status[kStatusTextSize];
  char counts[kStatusTextSize];
  const int statusLength = OneLine(Shell().statusText, status, sizeof status);
  FormatUnitCounts(counts, sizeof counts);
  const int countsLength = static_cast<int>(strlen(counts));

  // Wide enough for the longer of the two lines, so a click does not resize it.
  int left = 0, top = 0, right = 0, bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  int charWidth = 0;
  XPLMGetFontDimensions(xplmFont_Basic, &charWidth, nullptr, nullptr);
  const int longest = std::max(statusLength, countsLength);
  const int width = std::max(kOverlayMinWidth, 2 * kOverlayMargin + longest * charWidth);
  if (right != left + width) {
    right = left + width;
    XPLMSetWindowGeometry(window, left, top, right, bottom);
  }
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);

  float white[3] = {1.0f, 1.0f, 1.0f};
  XPLMDrawString(white, left + kOverlayMargin, top - 20, Shell().showUnitCounts ? counts : status,
                 nullptr, xplmFont_Basic);
}

// Down and up both toggle, so the counts show while the button is held.
int ClickOverlay(XPLMWindowID, int, int, XPLMMouseStatus status, void*) {
  if (status == xplm_MouseDown || status == xplm_MouseUp)
    Shell().showUnitCounts = !Shell().showUnitCounts;
  // 1 consumes the click, so the matching release comes here too.
  return 1;
}

void KeyOverlay(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

}  // namespace

void CreateStatusOverlay() {
  Shell().statusOverlay = XPLMCreateWindow(
      50, 600, 50 + kOverlayMinWidth, 550, 1,
      [](XPLMWindowID w, void* ref) { Guarded("the overlay", [&] { DrawOverlay(w, ref); }); },
      KeyOverlay,
      [](XPLMWindowID w, int x, int y, XPLMMouseStatus st, void* ref) {
        return Guarded("the overlay", 1, [&] { return ClickOverlay(w, x, y, st, ref); });
      },
      nullptr);
}

void DestroyStatusOverlay() {
  // The half-second callback may call this again on each later run.
  if (!Shell().statusOverlay) return;
  XPLMDestroyWindow(Shell().statusOverlay);
  Shell().statusOverlay = nullptr;
}

}  // namespace xpov
