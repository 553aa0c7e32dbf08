// Placeholder until the popup button is drawn and opens its menu: it keeps the current
// item's properties, so the window can already be built on it.
#include "ui/popup_button.h"

#include <cstring>

namespace xpov {

namespace {

void SetCurrentItemText(XPWidgetID widget) {
  char text[4096] = {};
  XPGetWidgetDescriptor(widget, text, sizeof text - 1);
  const intptr_t current = XPGetWidgetProperty(widget, kPopupCurrentItem, nullptr);
  const char* p = text;
  for (intptr_t i = 0; i < current && *p != '\0'; ++i) {
    const char* next = strchr(p, ';');
    p = next ? next + 1 : p + strlen(p);
  }
  const char* end = strchr(p, ';');
  const intptr_t length = end ? end - p : static_cast<intptr_t>(strlen(p));
  XPSetWidgetProperty(widget, kPopupTextOffset, p - text);
  XPSetWidgetProperty(widget, kPopupTextLength, length);
  XPSetWidgetProperty(widget, xpProperty_Enabled, 1);
}

int PopupButtonProc(XPWidgetMessage message, XPWidgetID widget, intptr_t param1, intptr_t) {
  if (message == xpMsg_Create || message == xpMsg_DescriptorChanged ||
      (message == xpMsg_PropertyChanged && param1 == kPopupCurrentItem)) {
    SetCurrentItemText(widget);
    return 1;
  }
  return message == xpMsg_PropertyChanged ? 1 : 0;
}

}  // namespace

XPWidgetID CreatePopupButton(int left, int top, int right, int bottom, int visible,
                             const char* items, XPWidgetID container) {
  return XPCreateCustomWidget(left, top, right, bottom, visible, items, 0, container,
                              PopupButtonProc);
}

}  // namespace xpov
