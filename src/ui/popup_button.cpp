/*
 * Shows one item of a ";"-separated descriptor as a button and opens the whole list as a menu when
 * clicked. The state lives in widget properties: a change of the current item or of the descriptor
 * makes Proc recompute the text offset and length, and DrawButton reads them back at every draw. A
 * pick comes in through OnPopupMenuPick, which stores the new index, so the text follows by the
 * same route, and then tells the parents.
 */
#include "ui/popup_button.h"

#include <algorithm>
#include <string>

#include "base/guard.h"
#include "sdk/gl.h"
#include "ui/popup_look.h"
#include "ui/popup_menu.h"

namespace xpov {

namespace {

// Edges of 12 and 26 columns, 8 rows below and 12 above, around a tile 6 rows high. DrawButton
// draws it 26 high, so exactly one tile fits: 26 - 8 - 12 = 6.
constexpr NinePatch kButtonPatch{357, 369, 399, 425, 486, 494, 500, 512};
constexpr int kTextInset = 24;  // room for the frame and, before X-Plane 7, the arrows

// Rows bottom to top, two bytes each, leftmost pixel in the top bit: a small up arrow
// above a down arrow, outline and fill.
constexpr unsigned char kArrowOutline[24] = {0x0A, 0x00, 0x11, 0x00, 0x20, 0x80, 0x40, 0x40,
                                             0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x80, 0x20,
                                             0x40, 0x40, 0x20, 0x80, 0x11, 0x00, 0x0A, 0x00};
constexpr unsigned char kArrowFill[24] = {0x04, 0x00, 0x0E, 0x00, 0x1F, 0x00, 0x3F, 0x80,
                                          0x7F, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xC0,
                                          0x3F, 0x80, 0x1F, 0x00, 0x0E, 0x00, 0x04, 0x00};
constexpr float kArrowGrey = 0.2784314f;

// The whole descriptor: lists of many radio units pass 4095 characters.
std::string Descriptor(XPWidgetID widget) {
  const int length = XPGetWidgetDescriptor(widget, nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  XPGetWidgetDescriptor(widget, text.data(), length);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Finds the current item by skipping one ";" per index. In "A;BB;C" with item 1 the scan steps
// past the ";" at 1, so the offset is 2 and the length 4 - 2 = 2. A negative index gives the first
// item, one past the last an empty text at the end.
void SetCurrentItemText(XPWidgetID widget) {
  const std::string text = Descriptor(widget);
  const intptr_t current = XPGetWidgetProperty(widget, kPopupCurrentItem, nullptr);
  size_t start = 0;
  // A failed find returns npos, which the min turns into size - 1, so start lands on the end and
  // the loop stops. An empty text never enters the loop, so size - 1 cannot wrap.
  for (intptr_t i = 0; i < current && start < text.size(); ++i)
    start = std::min(text.find(';', start), text.size() - 1) + 1;
  const size_t end = std::min(text.find(';', start), text.size());
  XPSetWidgetProperty(widget, kPopupTextOffset, static_cast<intptr_t>(start));
  XPSetWidgetProperty(widget, kPopupTextLength, static_cast<intptr_t>(end - start));
  // A new item or a new list also enables the button again, even if it had been disabled.
  XPSetWidgetProperty(widget, xpProperty_Enabled, 1);
}

// Two bitmaps at one place; each takes its colour when its raster position is set.
void DrawArrows(int x, int y) {
  UsePlainState();
  float light[3];
  GetLightLevels(light);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows of two bytes
  glColor4f(kArrowGrey * light[0], kArrowGrey * light[1], kArrowGrey * light[2], 1.0f);
  glRasterPos2i(x, y - 6);
  glBitmap(16, 12, 0, 0, 0, 0, kArrowOutline);
  glColor4f(0, 0, 0, 1.0f);
  glRasterPos2i(x, y - 6);
  glBitmap(16, 12, 0, 0, 0, 0, kArrowFill);
  glPopClientAttrib();
}

void DrawButton(XPWidgetID widget) {
  int left = 0, top = 0, right = 0, bottom = 0;
  XPGetWidgetGeometry(widget, &left, &top, &right, &bottom);
  const int mid = (top + bottom) / 2;
  const bool textured = TexturedLook();
  if (textured) {
    UseTexturedState();
    glColor4f(1, 1, 1, 1);
    DrawNinePatch(left - 4, mid - 13, right + 4, mid + 13, kButtonPatch);
  } else {
    XPDrawElement(left + 2, bottom, right - 2, top, xpElement_WindowDragBarSmooth, 0);
  }

  const std::string text = Descriptor(widget);
  const intptr_t size = static_cast<intptr_t>(text.size());
  // Offset and length are properties that other code can set, so they are held inside the text
  // before it is indexed.
  const intptr_t start = std::clamp(XPGetWidgetProperty(widget, kPopupTextOffset, nullptr),
                                    intptr_t{0}, size);
  intptr_t length = std::clamp(XPGetWidgetProperty(widget, kPopupTextLength, nullptr),
                               intptr_t{0}, size - start);
  const FontSize font = ButtonFont();
  // With a font 6 wide, a button 100 wide has room for (100 - 24) / 6 = 12 characters.
  if (font.width > 0)  // cut to the button; a button narrower than the inset shows nothing
    length = std::min(length, std::max(intptr_t{0}, intptr_t{right - left - kTextInset} / font.width));
  // A leading "(" is not shown, yet it counts towards the cut above. The colour depends on the
  // widget's enabled property, not on this mark.
  const intptr_t shown = start < size && text[static_cast<size_t>(start)] == '(' ? start + 1 : start;
  if (shown < start + length) {
    float color[3];
    const bool enabled = XPGetWidgetProperty(widget, xpProperty_Enabled, nullptr) != 0;
    GetMenuColor(enabled ? kMenuText : kMenuTextDisabled, color);
    const std::string part = text.substr(static_cast<size_t>(shown),
                                         static_cast<size_t>(start + length - shown));
    XPLMDrawString(color, left + 4, mid - font.height / 2 + 2, part.c_str(), nullptr,
                   xplmFont_Basic);
  }
  if (!textured) DrawArrows(right - 17, mid);
}

void OnPopupMenuPick(int item, void* reference) {
  if (item == -1) return;
  XPWidgetID widget = reference;
  // The button makes the item current before its owner hears of the pick.
  XPSetWidgetProperty(widget, kPopupCurrentItem, item);
  // Proc gets this message first and returns 0 for it, so it goes on to the parents.
  XPSendMessageToWidget(widget, kPopupItemPicked, xpMode_UpChain,
                        reinterpret_cast<intptr_t>(widget), item);
}

int Proc(XPWidgetMessage message, XPWidgetID widget, intptr_t param1, intptr_t param2) {
  if (XPUSelectIfNeeded(message, widget, param1, param2, 1)) return 1;  // click only raised the window
  switch (message) {
    case xpMsg_Create:
    case xpMsg_DescriptorChanged:
      SetCurrentItemText(widget);
      return 1;
    case xpMsg_PropertyChanged:
      if (param1 == kPopupCurrentItem) SetCurrentItemText(widget);
      return 1;
    case xpMsg_Draw:
      DrawButton(widget);
      return 1;
    case xpMsg_MouseDown: {
      if (!XPGetWidgetProperty(widget, xpProperty_Enabled, nullptr)) return 0;
      int left = 0, top = 0;
      XPGetWidgetGeometry(widget, &left, &top, nullptr, nullptr);
      const intptr_t current = XPGetWidgetProperty(widget, kPopupCurrentItem, nullptr);
      // The descriptor is a temporary: the menu copies its items while opening, so nothing points
      // into it afterwards. The index is clamped because a property can be wider than int.
      OpenPopupMenu(left, top, Descriptor(widget),
                    static_cast<int>(std::clamp<intptr_t>(current, -1, INT32_MAX)),
                    OnPopupMenuPick, widget);
      return 1;
    }
    case xpMsg_Destroy:
      // A pick must never reach a widget that is gone.
      ClosePopupMenuOf(widget);
      return 0;
    default:
      return 0;
  }
}

int PopupButtonProc(XPWidgetMessage message, XPWidgetID widget, intptr_t param1,
                    intptr_t param2) {
  return Guarded("the popup button", 0, [&] { return Proc(message, widget, param1, param2); });
}

}  // namespace

XPWidgetID CreatePopupButton(int left, int top, int right, int bottom, int visible,
                             const char* items, XPWidgetID container) {
  return XPCreateCustomWidget(left, top, right, bottom, visible, items, 0, container,
                              PopupButtonProc);
}

}  // namespace xpov
