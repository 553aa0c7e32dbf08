// The standard widget classes, compact: each draws through the recorded drawing calls
// (so a scenario sees captions, titles and button labels as drawn text) and handles the
// mouse the way a user meets it: main window close box and title drag, buttons, sliders
// and scroll bars.
#include <algorithm>
#include <cmath>

#include "render.h"
#include "state.h"

namespace xpsim::detail {
namespace {

constexpr int kCloseBox = 16;   // square in the main window's top right corner
constexpr int kTitleBar = 18;   // drag area along the main window's top
constexpr int kArrow = 16;      // scroll bar end arrows
constexpr int kElementScrollBar = 48;

// Screen coordinates with y growing upwards, so t is normally above b. The drawing calls take
// left, bottom, right, top instead, hence the changed order where a Box is passed on.
struct Box {
  int l, t, r, b;
};

Box Geometry(XPWidgetID w) {
  Box g{};
  XPGetWidgetGeometry(w, &g.l, &g.t, &g.r, &g.b);
  return g;
}

// The first call passes no buffer and only asks for the length; the second fills the string.
std::string Descriptor(XPWidgetID w) {
  int n = XPGetWidgetDescriptor(w, nullptr, 0);
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) XPGetWidgetDescriptor(w, s.data(), n);
  return s;
}

// The fallback stands in only for a property that was never set; a stored 0 is returned as 0.
intptr_t Prop(XPWidgetID w, int id, intptr_t fallback) {
  int exists = 0;
  intptr_t v = XPGetWidgetProperty(w, id, &exists);
  return exists ? v : fallback;
}

const XPMouseState_t* Mouse(intptr_t p1) { return reinterpret_cast<const XPMouseState_t*>(p1); }

void Text(const std::string& text, int x, int y, bool lit = false) {
  // Empty captions make no drawing call at all, so they leave no drawn text behind.
  if (text.empty()) return;
  float white[3] = {0.9f, 0.9f, 0.9f};
  float bright[3] = {1.0f, 0.8f, 0.3f};
  XPLMDrawString(lit ? bright : white, x, y, text.c_str(), nullptr, xplmFont_Basic);
}

// The y to draw text at: a third of the character height below the box's centre, so the letters
// look centred.
int Middle(const Box& g) { return (g.t + g.b) / 2 - kFontCharHeight / 3; }

// Each widget holds its own screen position, so the whole subtree must be shifted by the same
// amount. The loop runs over a copy of the child list, so a handler that adds or reorders children
// during the move cannot upset it.
void MoveTree(XPWidgetID w, int dx, int dy) {
  Widget* node = static_cast<Widget*>(w);
  std::vector<Widget*> children = node->children;
  Box g = Geometry(w);
  XPSetWidgetGeometry(w, g.l + dx, g.t + dy, g.r + dx, g.b + dy);
  for (Widget* c : children) MoveTree(c, dx, dy);
}

// A press is remembered in the widget's properties: Hilited for the close box, Dragging with two
// offsets for the title bar. The drag and release messages act only on what the press stored
// there.
int MainWindow(XPWidgetMessage msg, XPWidgetID w, intptr_t p1, intptr_t) {
  Box g = Geometry(w);
  switch (msg) {
    case xpMsg_Draw:
      XPDrawWindow(g.l, g.b, g.r, g.t, xpWindow_MainWindow);
      // The close box is painted only in a frame that renders for real; it is not among the
      // recorded calls.
      if (Live() && Prop(w, xpProperty_MainWindowHasCloseBoxes, 0))
        PaintCloseBox(g.r - kCloseBox, g.t - kCloseBox, g.r, g.t, Prop(w, xpProperty_Hilited, 0) != 0);
      Text(Descriptor(w), g.l + 8, g.t - 14);
      return 1;
    case xpMsg_MouseDown: {
      const XPMouseState_t* m = Mouse(p1);
      XPUSelectIfNeeded(msg, w, p1, 0, 0);
      const bool closeBox = Prop(w, xpProperty_MainWindowHasCloseBoxes, 0) &&
                            m->x >= g.r - kCloseBox && m->y >= g.t - kCloseBox;
      XPSetWidgetProperty(w, xpProperty_Hilited, closeBox ? 1 : 0);
      const bool drag = !closeBox && m->y >= g.t - kTitleBar;
      XPSetWidgetProperty(w, xpProperty_Dragging, drag ? 1 : 0);
      // Where the window was grabbed, measured from its top left corner. With left 100 and top
      // 500, a press at (150, 490) stores 50 and 10.
      XPSetWidgetProperty(w, xpProperty_DragXOff, m->x - g.l);
      XPSetWidgetProperty(w, xpProperty_DragYOff, g.t - m->y);
      return 1;
    }
    case xpMsg_MouseDrag: {
      if (!Prop(w, xpProperty_Dragging, 0)) return 1;
      const XPMouseState_t* m = Mouse(p1);
      // The distance that puts the grabbed point back under the mouse. From that press, a drag to
      // (170, 480) gives dx = 170 - 50 - 100 = 20 and dy = 480 + 10 - 500 = -10. The geometry is
      // read afresh for each message, so a repeat at the same spot moves nothing.
      int dx = m->x - static_cast<int>(Prop(w, xpProperty_DragXOff, 0)) - g.l;
      int dy = m->y + static_cast<int>(Prop(w, xpProperty_DragYOff, 0)) - g.t;
      if (dx || dy) MoveTree(w, dx, dy);
      return 1;
    }
    case xpMsg_MouseUp: {
      const XPMouseState_t* m = Mouse(p1);
      // Read before it is cleared below. The close message needs both the press and the release
      // inside the box, so sliding off cancels it.
      const bool wasCloseBox = Prop(w, xpProperty_Hilited, 0) != 0;
      XPSetWidgetProperty(w, xpProperty_Hilited, 0);
      XPSetWidgetProperty(w, xpProperty_Dragging, 0);
      if (wasCloseBox && m->x >= g.r - kCloseBox && m->x <= g.r && m->y >= g.t - kCloseBox &&
          m->y <= g.t)
        XPSendMessageToWidget(w, xpMessage_CloseButtonPushed, xpMode_UpChain,
                              reinterpret_cast<intptr_t>(w), 0);
      return 1;
    }
    default:
      return 0;
  }
}

int SubWindow(XPWidgetMessage msg, XPWidgetID w, intptr_t, intptr_t) {
  if (msg != xpMsg_Draw) return 0;
  Box g = Geometry(w);
  XPDrawWindow(g.l, g.b, g.r, g.t, xpWindow_SubWindow);
  return 1;
}

int Caption(XPWidgetMessage msg, XPWidgetID w, intptr_t, intptr_t) {
  if (msg != xpMsg_Draw) return 0;
  Box g = Geometry(w);
  Text(Descriptor(w), g.l, Middle(g), Prop(w, xpProperty_CaptionLit, 0) != 0);
  return 1;
}

// Hilited doubles as the armed flag: the press sets it, and the release acts only if it was set
// and the mouse is still inside.
int Button(XPWidgetMessage msg, XPWidgetID w, intptr_t p1, intptr_t) {
  Box g = Geometry(w);
  const int behavior = static_cast<int>(Prop(w, xpProperty_ButtonBehavior, xpButtonBehaviorPushButton));
  switch (msg) {
    case xpMsg_Draw:
      XPDrawElement(g.l, g.b, g.r, g.t, xpElement_PushButton, Prop(w, xpProperty_Hilited, 0) != 0);
      Text(Descriptor(w), g.l + 4, Middle(g));
      return 1;
    case xpMsg_MouseDown:
      // A disabled button still consumes the press but is not armed, so the release does nothing.
      if (!Prop(w, xpProperty_Enabled, 1)) return 1;
      XPSetWidgetProperty(w, xpProperty_Hilited, 1);
      return 1;
    case xpMsg_MouseUp: {
      const XPMouseState_t* m = Mouse(p1);
      const bool wasDown = Prop(w, xpProperty_Hilited, 0) != 0;
      XPSetWidgetProperty(w, xpProperty_Hilited, 0);
      if (!wasDown || m->x < g.l || m->x > g.r || m->y < g.b || m->y > g.t) return 1;
      if (behavior == xpButtonBehaviorPushButton) {
        XPSendMessageToWidget(w, xpMsg_PushButtonPressed, xpMode_UpChain,
                              reinterpret_cast<intptr_t>(w), 0);
      } else {
        const int state = static_cast<int>(Prop(w, xpProperty_ButtonState, 0));
        // A check box flips; any other behaviour here can only switch on. Clicking one already at
        // 1 gives next equal to state, and no message is sent.
        const int next = behavior == xpButtonBehaviorCheckBox ? !state : 1;
        if (next != state) {
          // Set quietly: the state change is its own message.
          static_cast<Widget*>(w)->properties[xpProperty_ButtonState] = next;
          XPSendMessageToWidget(w, xpMsg_ButtonStateChanged, xpMode_UpChain,
                                reinterpret_cast<intptr_t>(w), next);
        }
      }
      return 1;
    }
    default:
      return 0;
  }
}

int TextField(XPWidgetMessage msg, XPWidgetID w, intptr_t p1, intptr_t) {
  Box g = Geometry(w);
  switch (msg) {
    case xpMsg_Draw:
      XPDrawElement(g.l, g.b, g.r, g.t, xpElement_TextField, 0);
      Text(Descriptor(w), g.l + 3, Middle(g));
      return 1;
    case xpMsg_MouseDown:
    case xpMsg_MouseDrag:
    case xpMsg_MouseUp:
      return 1;
    case xpMsg_KeyPress: {
      const XPKeyState_t* k = reinterpret_cast<const XPKeyState_t*>(p1);
      // Key releases are reported as not handled; only the press edits the text.
      if (!k || !(k->flags & xplm_DownFlag)) return 0;
      std::string text = Descriptor(w);
      if (k->key == 8) {
        // Key 8 is backspace; it removes the last character.
        if (!text.empty()) text.pop_back();
      } else if (static_cast<unsigned char>(k->key) >= 32) {
        // The cast in the test above matters where char is signed: characters from 128 up would be
        // negative and be refused. Control keys such as return fall through to the 0 below,
        // unhandled.
        text += k->key;
      } else {
        return 0;
      }
      XPSetWidgetDescriptor(w, text.c_str());
      XPSendMessageToWidget(w, 1400 /* text field changed */, xpMode_UpChain,
                            reinterpret_cast<intptr_t>(w), 0);
      return 1;
    }
    default:
      return 0;
  }
}

// Scroll bars and sliders: horizontal when wider than tall; a vertical one has its
// maximum at the top. Position changes are announced up the chain, while dragging too.
int ScrollBar(XPWidgetMessage msg, XPWidgetID w, intptr_t p1, intptr_t) {
  Box g = Geometry(w);
  const intptr_t lo = Prop(w, xpProperty_ScrollBarMin, 0);
  // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds.
  const intptr_t hi = std::max(lo, Prop(w, xpProperty_ScrollBarMax, 100));
  const intptr_t page = Prop(w, xpProperty_ScrollBarPageAmount, 10);
  const intptr_t pos = Prop(w, xpProperty_ScrollBarSliderPosition, lo);
  const bool slider = Prop(w, xpProperty_ScrollBarType, xpScrollBarTypeScrollBar) == xpScrollBarTypeSlider;
  const bool horizontal = g.r - g.l >= g.t - g.b;
  // A slider has no end arrows, so its track fills the whole box.
  const int margin = slider ? 0 : kArrow;
  const int a = horizontal ? g.l + margin : g.b + margin;  // track ends, min at a
  const int z = horizontal ? g.r - margin : g.t - margin;
  // Maps the mouse to a value, held to the track's ends. A scroll bar from 100 to 300 has its
  // track from 116 to 284; with a range of 0 to 100, a click at 200 gives 84 / 168 = 0.5, so 50. A
  // track with no length gives the minimum.
  auto valueAt = [&](const XPMouseState_t* m) {
    int p = horizontal ? m->x : m->y;
    if (z <= a) return lo;
    double f = std::clamp(static_cast<double>(p - a) / (z - a), 0.0, 1.0);
    return lo + static_cast<intptr_t>(std::lround(f * static_cast<double>(hi - lo)));
  };
  // The one place the position changes. It compares with the position read at the start of this
  // message, and sends nothing when the clamped value is the same.
  auto moveTo = [&](intptr_t v) {
    v = std::clamp(v, lo, hi);
    if (v == pos) return;
    XPSetWidgetProperty(w, xpProperty_ScrollBarSliderPosition, v);
    XPSendMessageToWidget(w, xpMsg_ScrollBarSliderPositionChanged, xpMode_UpChain,
                          reinterpret_cast<intptr_t>(w), 0);
  };
  switch (msg) {
    case xpMsg_Draw:
      XPDrawElement(g.l, g.b, g.r, g.t, kElementScrollBar, 0);
      if (Live()) {  // the thumb where a click on the track would put the position
        // The reverse of valueAt: position 50 in that example lands back at 116 + 84 = 200. An
        // empty range uses 0 and so avoids dividing by zero.
        const double f = hi > lo ? static_cast<double>(std::clamp(pos, lo, hi) - lo) / static_cast<double>(hi - lo) : 0;
        const int at = a + static_cast<int>(std::lround(f * (z - a)));
        if (horizontal)
          PaintSliderThumb(at - 4, g.b, at + 4, g.t);
        else
          PaintSliderThumb(g.l, at - 4, g.r, at + 4);
      }
      return 1;
    case xpMsg_MouseDown: {
      const XPMouseState_t* m = Mouse(p1);
      const int p = horizontal ? m->x : m->y;
      // Cleared first, so a press on an arrow or a page step does not let later drag messages move
      // the thumb.
      XPSetWidgetProperty(w, xpProperty_Dragging, 0);
      if (slider) {
        XPSetWidgetProperty(w, xpProperty_Dragging, 1);
        moveTo(valueAt(m));
      } else if (p < a) {
        // Below the track's start lies the arrow towards the minimum (left, or bottom when
        // vertical); each press moves by one.
        moveTo(pos - 1);
      } else if (p > z) {
        moveTo(pos + 1);
      } else {
        const intptr_t at = valueAt(m);
        // A twentieth of the range, but at least 1 so that short ranges can still be grabbed. With
        // 0 to 100, position 50 and page 10, clicks valued 45 to 55 grab the thumb without moving
        // it; one at 70 pages to 60.
        const intptr_t thumb = std::max<intptr_t>(1, (hi - lo) / 20);  // the thumb's reach
        if (at < pos - thumb)
          moveTo(pos - page);
        else if (at > pos + thumb)
          moveTo(pos + page);
        else
          XPSetWidgetProperty(w, xpProperty_Dragging, 1);
      }
      return 1;
    }
    case xpMsg_MouseDrag:
      if (Prop(w, xpProperty_Dragging, 0)) moveTo(valueAt(Mouse(p1)));
      return 1;
    case xpMsg_MouseUp:
      // The release point counts as a last drag step, and must be applied before the flag is
      // cleared.
      if (Prop(w, xpProperty_Dragging, 0)) moveTo(valueAt(Mouse(p1)));
      XPSetWidgetProperty(w, xpProperty_Dragging, 0);
      return 1;
    default:
      return 0;
  }
}

// Claims the draw message without painting anything, and leaves all others unhandled.
int Plain(XPWidgetMessage msg, XPWidgetID, intptr_t, intptr_t) { return msg == xpMsg_Draw ? 1 : 0; }
int GeneralGraphics(XPWidgetMessage msg, XPWidgetID w, intptr_t p1, intptr_t p2) {
  return Plain(msg, w, p1, p2);
}
int Progress(XPWidgetMessage msg, XPWidgetID w, intptr_t p1, intptr_t p2) {
  return Plain(msg, w, p1, p2);
}

}  // namespace

// The handlers keep no state of their own, only widget properties, so one function serves all
// widgets of a class. An unknown class gives null, which the caller must check for.
XPWidgetFunc_t StandardClassFunction(int widgetClass) {
  switch (widgetClass) {
    case xpWidgetClass_None: return Plain;
    case xpWidgetClass_MainWindow: return MainWindow;
    case xpWidgetClass_SubWindow: return SubWindow;
    case xpWidgetClass_Button: return Button;
    case xpWidgetClass_TextField: return TextField;
    case xpWidgetClass_ScrollBar: return ScrollBar;
    case xpWidgetClass_Caption: return Caption;
    case xpWidgetClass_GeneralGraphics: return GeneralGraphics;
    case xpWidgetClass_Progress: return Progress;
    default: return nullptr;
  }
}

}  // namespace xpsim::detail
