/*
 * Draws the small status window, whose one text line shows either the stored status text or a live
 * count of units per model. Creating the window puts its handle in the shared shell state, and
 * destroying it clears the handle there. In between, X-Plane calls back to draw and to pass on
 * clicks, and the two callbacks meet in one flag of that state.
 */
#include "plugin/overlay.h"

#include <cstdio>

#include "base/guard.h"
#include "controllers/collections.h"
#include "controllers/model_table.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"

namespace xpov {

const char* const kBanner = "X-Plane Ovrilo plugin (XPOV)";

namespace {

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

void DrawOverlay(XPLMWindowID window, void*) {
  int left = 0, top = 0, right = 0, bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);

  char counts[kStatusTextSize];
  const char* text = Shell().statusText;
  if (Shell().showUnitCounts) {
    FormatUnitCounts(counts, sizeof counts);
    text = counts;
  }
  float white[3] = {1.0f, 1.0f, 1.0f};
  XPLMDrawString(white, left + 5, top - 20, text, nullptr, xplmFont_Basic);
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
      50, 600, 350, 550, 1,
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
