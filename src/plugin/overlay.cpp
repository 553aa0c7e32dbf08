#include "plugin/overlay.h"

#include <cstdio>

#include "controllers/framework.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"

namespace xpov {

const char* const kBanner = "X-Plane Ovrilo plugin (XPOV)";

namespace {

void DrawOverlay(XPLMWindowID window, void*) {
  int left = 0, top = 0, right = 0, bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);

  char counts[kStatusTextSize];
  const char* text = Shell().statusText;
  if (Shell().showUnitCounts) {
    snprintf(counts, sizeof counts, "ovapc:%1d, ovr1:%1d, ovb8:%1d, ovs8:%1d, ovgtw:%1d, ovrdu:%1d",
             ControllerCount(kModelAPC), ControllerCount(kModelR1),
             ControllerCount(kModelB8), ControllerCount(kModelS8),
             ControllerCount(kModelGTW), ControllerCount(kModelRDU));
    text = counts;
  }
  float white[3] = {1.0f, 1.0f, 1.0f};
  XPLMDrawString(white, left + 5, top - 20, text, nullptr, xplmFont_Basic);
}

// Down and up both toggle, so the counts show while the button is held.
int ClickOverlay(XPLMWindowID, int, int, XPLMMouseStatus status, void*) {
  if (status == xplm_MouseDown || status == xplm_MouseUp)
    Shell().showUnitCounts = !Shell().showUnitCounts;
  return 1;
}

void KeyOverlay(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

}  // namespace

void CreateStatusOverlay() {
  Shell().statusOverlay =
      XPLMCreateWindow(50, 600, 350, 550, 1, DrawOverlay, KeyOverlay, ClickOverlay, nullptr);
}

void DestroyStatusOverlay() {
  if (!Shell().statusOverlay) return;
  XPLMDestroyWindow(Shell().statusOverlay);
  Shell().statusOverlay = nullptr;
}

}  // namespace xpov
