// XPWidgets: widget tree, properties, descriptors, callbacks (newest first) and the
// dispatch modes. Root widgets are backed by a window of their own, which draws the tree
// and routes the mouse into it.
#include <algorithm>
#include <cstring>

#include "render.h"
#include "state.h"

namespace xpsim::detail {

// Keeps the widgets a plugin creates and turns SDK calls, mouse events and redraws into messages
// to their callbacks. An SDK entry point checks its handle with W, changes the Widget and then
// sends the message that tells of the change, mostly through SendTo. A callback may destroy
// widgets or change the lists, so loops over callbacks or children that send messages walk a copy
// and check Alive as they go. A destroyed Widget leaves widgetHandles at once, but its memory
// stays in Sim::widgets until ResetWidgets, so code still holding the pointer can read it.
XPWidgetFunc_t StandardClassFunction(int widgetClass);  // standard_widgets.cpp

namespace {

// Callbacks read this through the second parameter of xpMsg_Reshape, so the order and types of the
// fields must stay those of the SDK struct.
struct GeometryChange {  // XPWidgetGeometryChange_t
  int dx, dy, dwidth, dheight;
};

// Looks the handle up before casting it, so a junk or stale pointer is never read. Null gives null
// without a warning; an unknown handle also logs the name of the call.
Widget* W(XPWidgetID id, const char* call) {
  if (!id) return nullptr;
  if (!S().widgetHandles.count(id)) {
    Warn(std::string(call) + " with a widget that does not exist (destroyed or junk)");
    return nullptr;
  }
  return static_cast<Widget*>(id);
}

// Compares the pointer value only, so it may be asked about a widget that is already gone.
bool Alive(Widget* w) { return S().widgetHandles.count(w) != 0; }

// Callbacks of one widget, newest first; stops at the first that handles the message
// unless every callback is asked. A callback may destroy the widget.
int SendTo(Widget* w, int msg, intptr_t p1, intptr_t p2, bool all, bool once) {
  // A copy, because XPAddWidgetCallback called from a callback inserts into the original. A
  // callback added that way sees its first dispatched message next time.
  std::vector<XPWidgetFunc_t> callbacks = w->callbacks;
  int handled = 0;
  for (XPWidgetFunc_t cb : callbacks) {
    if (!Alive(w)) break;
    int r = cb(msg, w, p1, p2);
    // The first callback's own return value goes back unchanged, where the other modes give 0 or
    // 1.
    if (once) return r;
    if (r) {
      handled = 1;
      if (!all) break;
    }
  }
  return handled;
}

// Asks the widget first, then its children depth-first. A widget that handles the message does not
// keep it from its children; the result is 1 when one of them handled it.
int SendRecursive(Widget* w, int msg, intptr_t p1, intptr_t p2) {
  int handled = SendTo(w, msg, p1, p2, false, false);
  if (!Alive(w)) return handled;
  std::vector<Widget*> children = w->children;
  for (Widget* c : children)
    if (Alive(c)) handled |= SendRecursive(c, msg, p1, p2);
  return handled;
}

// Unlinks both directions before the parent is told, so its LoseChild callback already sees a
// child list without this widget.
void Detach(Widget* child) {
  Widget* parent = child->parent;
  if (!parent) return;
  parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), child),
                         parent->children.end());
  child->parent = nullptr;
  if (Alive(parent)) SendTo(parent, xpMsg_LoseChild, reinterpret_cast<intptr_t>(child), 0, false, false);
}

// Order matters: children go first, then w gets its Destroy message, and only then is it unlinked
// and its window and handle withdrawn. The message's first parameter is 1 when the widget goes
// along with its parent, 0 when it was named itself.
void Destroy(Widget* w, bool children, bool viaParent) {
  if (w->destroying) return;  // destroyed again from one of its own callbacks
  w->destroying = true;
  if (children) {
    // Each destroyed child removes itself from w->children through Detach, hence the copy.
    std::vector<Widget*> kids = w->children;
    for (Widget* c : kids)
      if (Alive(c)) Destroy(c, true, true);
  }
  if (!Alive(w)) return;
  // Every callback is asked, even after one handled it, so each can release what it holds.
  SendTo(w, xpMsg_Destroy, viaParent ? 1 : 0, 0, true, false);
  if (!Alive(w)) return;
  // Without the children flag this is the whole child list. These widgets keep their handles, but
  // as XPIsWidgetVisible tells it, one that is not a root itself is no longer seen.
  for (Widget* c : w->children) c->parent = nullptr;  // left parentless
  w->children.clear();
  Detach(w);
  Sim& s = S();
  if (w->window) DestroyWindowObject(w->window);
  w->window = nullptr;
  w->alive = false;
  // Withdrawn after the messages, so Destroy and LoseChild callbacks can still pass the handle to
  // SDK calls.
  s.widgetHandles.erase(w);
  if (s.mouseWidget == w) s.mouseWidget = nullptr;
}

// y grows upwards and all four edges count as inside: left 10 and right 20 cover 11 columns.
bool Inside(const Widget* w, int x, int y) {
  return x >= w->left && x <= w->right && y >= w->bottom && y <= w->top;
}

// The deepest visible widget under the point; later children lie on top.
Widget* HitTest(Widget* w, int x, int y) {
  // Tests i before lowering it, so the unsigned index runs from size - 1 to 0 and an empty list
  // ends at once.
  for (size_t i = w->children.size(); i-- > 0;) {
    Widget* c = w->children[i];
    if (c->visible && Inside(c, x, y)) return HitTest(c, x, y);
  }
  // The point is not checked against w here: for a child the loop above did it, for the root it is
  // up to the caller.
  return w;
}

// A hidden widget hides its whole subtree. The result of Draw is ignored, and children are painted
// after their parent in list order, the reverse of HitTest's search.
void Paint(Widget* w) {
  if (!w->visible) return;
  if (SendTo(w, xpMsg_Paint, 0, 0, false, false)) return;  // it drew itself and its children
  if (!Alive(w)) return;
  SendTo(w, xpMsg_Draw, 0, 0, false, false);
  std::vector<Widget*> children = w->children;
  for (Widget* c : children)
    if (Alive(c)) Paint(c);
}

Widget* Create(int l, int t, int r, int b, int visible, const char* desc, int isRoot,
               XPWidgetID container, int widgetClass, XPWidgetFunc_t callback) {
  // A container that is given but not alive ends the call before anything is made; a null
  // container just means no parent.
  Widget* parent = container ? W(container, "XPCreateWidget") : nullptr;
  if (container && !parent) return nullptr;
  Sim& s = S();
  s.widgets.push_back(std::make_unique<Widget>());
  Widget* w = s.widgets.back().get();
  w->left = l;
  w->top = t;
  w->right = r;
  w->bottom = b;
  w->visible = visible != 0;
  w->root = isRoot != 0;
  w->widgetClass = widgetClass;
  w->descriptor = desc ? desc : "";
  w->byPlugin = PluginLoaded();
  w->callbacks.push_back(callback);
  // Registered before the first message, so the callback can already use the handle in SDK calls.
  s.widgetHandles.insert(w);
  if (w->root) {
    w->window = CreateWindowFor(w);
    w->window->byPlugin = w->byPlugin;
  }
  // The widget has no parent yet while it handles this; the link is made only if it survives the
  // message.
  SendTo(w, xpMsg_Create, 0, 0, false, false);
  if (parent && Alive(w)) {
    w->parent = parent;
    parent->children.push_back(w);
    SendTo(parent, xpMsg_AcceptChild, reinterpret_cast<intptr_t>(w), 0, false, false);
    if (Alive(w)) SendTo(w, xpMsg_AcceptParent, reinterpret_cast<intptr_t>(parent), 0, false, false);
  }
  return w;
}

}  // namespace

// Frees the Widget objects themselves, so pointers kept from before must not be used after this.
// Sends no messages and does not touch windows.
void ResetWidgets() {
  Sim& s = S();
  s.widgets.clear();
  s.widgetHandles.clear();
  s.mouseWidget = nullptr;
}

void DrawWidgetTree(Widget* root) { Paint(root); }

int WidgetMouse(Widget* root, int x, int y, int status) {
  Sim& s = S();
  // Lives on the stack: callbacks may read it only during the message.
  XPMouseState_t state{x, y, 0, 0};
  const intptr_t p1 = reinterpret_cast<intptr_t>(&state);
  if (status == xplm_MouseDown) {
    // Forgets the widget of an earlier press, so a down nobody accepts is followed by no drags.
    s.mouseWidget = nullptr;
    // Up the chain from the widget under the point; the one that accepts the down gets
    // the drags and the up.
    for (Widget* w = HitTest(root, x, y); w; w = w->parent) {
      if (SendTo(w, xpMsg_MouseDown, p1, 0, false, false)) {
        if (Alive(w)) s.mouseWidget = w;
        break;
      }
      if (!Alive(w)) break;
    }
    return 1;  // a widget window takes every click inside it
  }
  Widget* w = s.mouseWidget;
  // The capture ends with the up, even when the widget that held it is gone.
  if (status == xplm_MouseUp) s.mouseWidget = nullptr;
  if (!w || !Alive(w)) return 1;
  SendTo(w, status == xplm_MouseDrag ? xpMsg_MouseDrag : xpMsg_MouseUp, p1, 0, false, false);
  return 1;
}

// Unlike Destroy it sends no messages. The objects stay in the list, marked dead, until
// ResetWidgets.
void PurgePluginWidgets() {
  Sim& s = S();
  for (auto& w : s.widgets) {
    if (!w->alive || !w->byPlugin) continue;
    if (w->window) DestroyWindowObject(w->window);
    w->alive = false;
    s.widgetHandles.erase(w.get());
  }
  s.mouseWidget = nullptr;
}

}  // namespace xpsim::detail

namespace xpsim {

// Lists living widgets in creation order with two visibilities: the widget's own flag, and whether
// its chain up to a root is shown. A shown child of a hidden root gives true, then false.
std::vector<WidgetInfo> Widgets() {
  std::vector<WidgetInfo> out;
  for (auto& w : detail::S().widgets) {
    if (!w->alive) continue;
    out.push_back({w.get(), w->parent, w->left, w->top, w->right, w->bottom, w->visible,
                   XPIsWidgetVisible(w.get()) != 0, w->root, w->widgetClass, w->descriptor});
  }
  return out;
}

}  // namespace xpsim

using namespace xpsim;
using namespace xpsim::detail;

XPWidgetID XPCreateWidget(int inLeft, int inTop, int inRight, int inBottom, int inVisible,
                          const char* inDescriptor, int inIsRoot, XPWidgetID inContainer,
                          XPWidgetClass inClass) {
  XPWidgetFunc_t fn = StandardClassFunction(inClass);
  if (!fn) return nullptr;  // not a widget class
  return Create(inLeft, inTop, inRight, inBottom, inVisible, inDescriptor, inIsRoot, inContainer,
                inClass, fn);
}

XPWidgetID XPCreateCustomWidget(int inLeft, int inTop, int inRight, int inBottom, int inVisible,
                                const char* inDescriptor, int inIsRoot, XPWidgetID inContainer,
                                XPWidgetFunc_t inCallback) {
  if (!inCallback) return nullptr;
  return Create(inLeft, inTop, inRight, inBottom, inVisible, inDescriptor, inIsRoot, inContainer,
                -1, inCallback);
}

void XPDestroyWidget(XPWidgetID inWidget, int inDestroyChildren) {
  Widget* w = W(inWidget, "XPDestroyWidget");
  if (w) Destroy(w, inDestroyChildren != 0, false);
}

int XPSendMessageToWidget(XPWidgetID inWidget, XPWidgetMessage inMessage, XPDispatchMode inMode,
                          intptr_t inParam1, intptr_t inParam2) {
  Widget* w = W(inWidget, "XPSendMessageToWidget");
  if (!w) return 0;
  switch (inMode) {
    case xpMode_Direct:
      return SendTo(w, inMessage, inParam1, inParam2, false, false);
    case xpMode_DirectAllCallbacks:
      return SendTo(w, inMessage, inParam1, inParam2, true, false);
    case xpMode_Once:
      return SendTo(w, inMessage, inParam1, inParam2, false, true);
    case xpMode_Recursive:
      return SendRecursive(w, inMessage, inParam1, inParam2);
    case xpMode_UpChain:
      // The parent is noted before each send because Destroy clears the link; if the callback
      // destroys w, the message still climbs on from there.
      while (w) {
        Widget* parent = w->parent;
        if (SendTo(w, inMessage, inParam1, inParam2, false, false)) return 1;
        w = Alive(w) ? w->parent : (parent && Alive(parent) ? parent : nullptr);
      }
      return 0;
    default:
      return 0;
  }
}

void XPAddWidgetCallback(XPWidgetID inWidget, XPWidgetFunc_t inNewCallback) {
  Widget* w = W(inWidget, "XPAddWidgetCallback");
  if (!w || !inNewCallback) return;
  // In front, so it is asked before the older callbacks and can keep a message from them.
  w->callbacks.insert(w->callbacks.begin(), inNewCallback);
  // Only the new callback gets this; the 1 tells it from the Create message of a new widget, which
  // carries 0.
  inNewCallback(xpMsg_Create, w, 1, 0);  // added as a subclass
}

void XPSetWidgetProperty(XPWidgetID inWidget, XPWidgetPropertyID inProperty, intptr_t inValue) {
  Widget* w = W(inWidget, "XPSetWidgetProperty");
  if (!w) return;
  // Stored before the message, so a callback that reads the property back gets the new value. The
  // message is sent even when the value is unchanged.
  w->properties[inProperty] = inValue;
  SendTo(w, xpMsg_PropertyChanged, inProperty, inValue, false, false);
}

// inExists tells a stored 0 from a property that was never set.
intptr_t XPGetWidgetProperty(XPWidgetID inWidget, XPWidgetPropertyID inProperty, int* inExists) {
  Widget* w = W(inWidget, "XPGetWidgetProperty");
  if (inExists) *inExists = 0;
  if (!w) return 0;
  auto it = w->properties.find(inProperty);
  if (it == w->properties.end()) return 0;
  if (inExists) *inExists = 1;
  return it->second;
}

void XPSetWidgetDescriptor(XPWidgetID inWidget, const char* inDescriptor) {
  Widget* w = W(inWidget, "XPSetWidgetDescriptor");
  if (!w) return;
  w->descriptor = inDescriptor ? inDescriptor : "";
  SendTo(w, xpMsg_DescriptorChanged, 0, 0, false, false);
}

// Returns the full length whatever was copied: "HELLO" with a limit of 3 copies "HEL" and returns
// 5. A null buffer just asks for the length.
int XPGetWidgetDescriptor(XPWidgetID inWidget, char* outDescriptor, int inMaxDescLength) {
  Widget* w = W(inWidget, "XPGetWidgetDescriptor");
  if (!w) return 0;
  const int length = static_cast<int>(w->descriptor.size());
  if (outDescriptor && inMaxDescLength > 0)  // strncpy: no terminator when it does not fit
    std::strncpy(outDescriptor, w->descriptor.c_str(), static_cast<size_t>(inMaxDescLength));
  return length;
}

void XPGetWidgetGeometry(XPWidgetID inWidget, int* outLeft, int* outTop, int* outRight,
                         int* outBottom) {
  Widget* w = W(inWidget, "XPGetWidgetGeometry");
  if (!w) return;
  if (outLeft) *outLeft = w->left;
  if (outTop) *outTop = w->top;
  if (outRight) *outRight = w->right;
  if (outBottom) *outBottom = w->bottom;
}

void XPSetWidgetGeometry(XPWidgetID inWidget, int inLeft, int inTop, int inRight, int inBottom) {
  Widget* w = W(inWidget, "XPSetWidgetGeometry");
  if (!w) return;
  // Taken before the fields are overwritten. From left 100, top 500, right 300, bottom 400 to 110,
  // 500, 350, 380 it gives dx 10, dy 0, dwidth 240 - 200 = 40 and dheight 120 - 100 = 20.
  GeometryChange change{inLeft - w->left, inTop - w->top,
                        (inRight - inLeft) - (w->right - w->left),
                        (inTop - inBottom) - (w->top - w->bottom)};
  w->left = inLeft;
  w->top = inTop;
  w->right = inRight;
  w->bottom = inBottom;
  if (w->window) {
    w->window->left = inLeft;
    w->window->top = inTop;
    w->window->right = inRight;
    w->window->bottom = inBottom;
  }
  // Climbs to the ancestors too, so the first parameter names the widget that was reshaped. The
  // change record is valid only during this call.
  XPSendMessageToWidget(w, xpMsg_Reshape, xpMode_UpChain, reinterpret_cast<intptr_t>(w),
                        reinterpret_cast<intptr_t>(&change));
}

// Sends nothing when the flag is set already. Children keep their own flags.
void XPShowWidget(XPWidgetID inWidget) {
  Widget* w = W(inWidget, "XPShowWidget");
  if (!w || w->visible) return;
  w->visible = true;
  if (w->window) w->window->visible = true;
  XPSendMessageToWidget(w, xpMsg_Shown, xpMode_UpChain, reinterpret_cast<intptr_t>(w), 0);
}

void XPHideWidget(XPWidgetID inWidget) {
  Widget* w = W(inWidget, "XPHideWidget");
  if (!w || !w->visible) return;
  w->visible = false;
  if (w->window) w->window->visible = false;
  XPSendMessageToWidget(w, xpMsg_Hidden, xpMode_UpChain, reinterpret_cast<intptr_t>(w), 0);
}

int XPIsWidgetVisible(XPWidgetID inWidget) {
  Widget* w = W(inWidget, "XPIsWidgetVisible");
  for (; w; w = w->parent) {
    if (!w->visible) return 0;
    if (!w->parent) return w->root ? 1 : 0;  // only a rooted chain is ever seen
  }
  return 0;
}

// Acts on the root above the given widget, and eats the click only when its window really had to
// move.
int XPUSelectIfNeeded(XPWidgetMessage inMessage, XPWidgetID inWidget, intptr_t, intptr_t,
                      int inEatClick) {
  Widget* w = W(inWidget, "XPUSelectIfNeeded");
  if (!w || inMessage != xpMsg_MouseDown) return 0;
  while (w->parent) w = w->parent;
  Sim& s = S();
  if (!w->window) return 0;
  // Bring the window to the front: the last window is the topmost one for clicks.
  auto it = std::find_if(s.windows.begin(), s.windows.end(),
                         [&](const std::unique_ptr<Window>& p) { return p.get() == w->window; });
  if (it == s.windows.end()) return 0;
  // Already in front when no window that still exists lies above it.
  if (std::none_of(it + 1, s.windows.end(), [](const std::unique_ptr<Window>& p) { return p->alive; }))
    return 0;
  // Keeps the order of the others: with A to be raised, A B C becomes B C A.
  std::rotate(it, it + 1, s.windows.end());
  return inEatClick ? 1 : 0;
}

void XPDrawElement(int inX1, int inY1, int inX2, int inY2, XPElementStyle inStyle, int inLit) {
  if (!S().drawing) Warn("XPDrawElement outside a draw callback");
  RecordElement(inX1, inY1, inX2, inY2, inStyle, inLit);
}

void XPDrawWindow(int inX1, int inY1, int inX2, int inY2, XPWindowStyle inStyle) {
  if (!S().drawing) Warn("XPDrawWindow outside a draw callback");
  // The state change happens whether or not anything is painted below.
  LeaveStateOfOwnDrawing(kGeneralInterfaceTexture);
  if (Live()) PaintWindow(inX1, inY1, inX2, inY2, inStyle);
}
