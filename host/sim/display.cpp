// Legacy windows, drawing records, mouse routing, fonts and graphics state.
#include <algorithm>

#include "render.h"
#include "state.h"

namespace xpsim::detail {

namespace {

// Keeps the simulated windows and the record of what they draw, and routes the mouse to them.
// Destroyed windows stay in S().windows, marked dead and dropped from windowHandles, so a handle
// from a plugin is looked up in that set before it is cast. DrawWindows runs the callbacks with
// drawing and drawingWindow set, the text and box calls append to the frame lists under that
// window, and the finished lists are copied to the ones DrawnTexts and DrawnBoxes return. A press
// that a window takes makes it the target of the drags and the release that follow.
Window* Win(XPLMWindowID id, const char* call) {
  if (!id) return nullptr;
  if (!S().windowHandles.count(id)) {
    Warn(std::string(call) + " with a window that does not exist (destroyed or junk)");
    return nullptr;
  }
  return static_cast<Window*>(id);
}

// All four edges count as inside, and y grows upwards: a window with left 10, right 20, bottom 0
// and top 5 contains (20,5) but not (21,5).
bool Contains(const Window& w, int x, int y) {
  return x >= w.left && x <= w.right && y >= w.bottom && y <= w.top;
}

std::string Geometry(int l, int t, int r, int b) {
  return "(" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
         std::to_string(b) + ")";
}

Window* NewWindow(int l, int t, int r, int b, bool visible) {
  Sim& s = S();
  s.windows.push_back(std::make_unique<Window>());
  Window* w = s.windows.back().get();
  w->left = l;
  w->top = t;
  w->right = r;
  w->bottom = b;
  w->visible = visible;
  // Taken after the push, so the first window is number 1. Destroying a window leaves its slot in
  // place, so a later window does not reuse the number.
  w->number = static_cast<int>(s.windows.size());
  s.windowHandles.insert(w);
  return w;
}

// A press returns whether some window took it. A drag or release goes to the window captured by
// the press, wherever the pointer is now; for a window without a widget it counts as delivered
// whatever the callback returns.
bool Deliver(int status, int x, int y) {
  Sim& s = S();
  s.mouseX = x;
  s.mouseY = y;
  if (status == xplm_MouseDown) {
    s.mouseWindow = nullptr;
    // Topmost first: the newest window lies on top.
    for (size_t i = s.windows.size(); i-- > 0;) {
      // The raw pointer survives a reallocation of the vector, so a mouse callback may create
      // windows while this loop runs.
      Window* w = s.windows[i].get();
      if (!w->alive || !w->visible || !Contains(*w, x, y)) continue;
      int taken = 0;
      if (w->widget)
        taken = WidgetMouse(w->widget, x, y, status);
      else if (w->mouse)
        taken = w->mouse(w, x, y, status, w->refcon);
      if (taken) {
        // A callback may destroy its own window and still take the click. The press is then
        // handled, but capturing the dead window would undo the reset in DestroyWindowObject.
        if (w->alive) s.mouseWindow = w;
        return true;
      }
    }
    return false;
  }
  Window* w = s.mouseWindow;
  if (!w) return false;  // no drag or up without a down
  // Cleared before the callback runs, so the capture ends with the release even if the window has
  // died; w still holds the target for this call.
  if (status == xplm_MouseUp) s.mouseWindow = nullptr;
  if (!w->alive) return false;
  if (w->widget) return WidgetMouse(w->widget, x, y, status) != 0;
  if (w->mouse) w->mouse(w, x, y, status, w->refcon);
  return true;
}

}  // namespace

bool ValidWindow(const void* id) { return id && S().windowHandles.count(id); }

Window* CreateWindowFor(Widget* root) {
  Window* w = NewWindow(root->left, root->top, root->right, root->bottom, root->visible);
  w->widget = root;
  return w;
}

// Marks the window dead instead of freeing it, because Deliver or DrawWindows may be in the middle
// of a callback of this very window and reads it again afterwards.
void DestroyWindowObject(Window* w) {
  Sim& s = S();
  w->alive = false;
  s.windowHandles.erase(w);
  if (s.mouseWindow == w) s.mouseWindow = nullptr;
}

void DrawWindows() {
  Sim& s = S();
  // This also drops anything recorded outside a draw callback since the last frame, so it does not
  // reach the drawn lists.
  s.frameTexts.clear();
  s.frameBoxes.clear();
  BeginFrameGraphics();
  const bool rendered = BeginRenderedFrame();
  s.drawing = true;
  // By index: a draw callback may create windows (drawn from the next frame on).
  const size_t count = s.windows.size();
  for (size_t i = 0; i < count; ++i) {
    Window* w = s.windows[i].get();
    if (!w->alive || !w->visible) continue;
    s.drawingWindow = w;
    if (w->widget)
      DrawWidgetTree(w->widget);
    else if (w->draw)
      w->draw(w, w->refcon);
    // Runs even if the callback destroyed its window, since GL state left open would otherwise
    // carry over into the next window.
    EndWindowGraphics(w);
  }
  s.drawingWindow = nullptr;
  s.drawing = false;
  if (rendered) EndRenderedFrame();
  // Published as a whole once all callbacks are done, so a reader in the middle of the next frame
  // still gets this complete one.
  s.drawnTexts = s.frameTexts;
  s.drawnBoxes = s.frameBoxes;
  EndFrameGraphics();
  // Tell the journal when what a window shows changes.
  std::map<int, std::string> shown;
  for (const DrawnText& t : s.drawnTexts) {
    if (!t.window) continue;
    std::string& line = shown[static_cast<Window*>(t.window)->number];
    // Texts of one window are joined in drawing order: "A" and then "B" become "A | B".
    if (!line.empty()) line += " | ";
    line += t.text;
  }
  // Looking up a new window creates an empty entry, so a first text that is empty is no change and
  // is not journalled.
  for (auto& [number, text] : shown)
    if (s.shownText[number] != text) Journal("window " + std::to_string(number) + " shows " + Quote(text));
  // Covers live windows that had text last time but drew none now, for instance because they were
  // hidden. Destroyed windows are passed over.
  for (auto& [number, text] : s.shownText)
    if (!text.empty() && !shown.count(number) &&
        std::any_of(s.windows.begin(), s.windows.end(),
                    [n = number](const std::unique_ptr<Window>& w) { return w->number == n && w->alive; }))
      Journal("window " + std::to_string(number) + " shows no text");
  // Replacing the map forgets windows without text, so their "shows no text" line comes once and
  // not on each frame.
  s.shownText = shown;
}

}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

std::vector<WindowInfo> Windows() {
  std::vector<WindowInfo> out;
  for (auto& w : S().windows)
    if (w->alive) out.push_back({w.get(), w->left, w->top, w->right, w->bottom, w->visible, w->widget != nullptr});
  return out;
}

std::vector<DrawnText> DrawnTexts() { return S().drawnTexts; }
std::vector<DrawnBox> DrawnBoxes() { return S().drawnBoxes; }

void SetScreenSize(int width, int height) {
  S().screenW = width;
  S().screenH = height;
}

bool MouseDown(int x, int y) { return Deliver(xplm_MouseDown, x, y); }
bool MouseDrag(int x, int y) { return Deliver(xplm_MouseDrag, x, y); }
bool MouseUp(int x, int y) { return Deliver(xplm_MouseUp, x, y); }
// Only the stored position changes: no window is called and a capture in progress stays as it is.
void MoveMouse(int x, int y) {
  S().mouseX = x;
  S().mouseY = y;
}

}  // namespace xpsim

using namespace xpsim;
using namespace xpsim::detail;

XPLMWindowID XPLMCreateWindow(int inLeft, int inTop, int inRight, int inBottom, int inIsVisible,
                              XPLMDrawWindow_f inDrawCallback, XPLMHandleKey_f inKeyCallback,
                              XPLMHandleMouseClick_f inMouseCallback, void* inRefcon) {
  Window* w = NewWindow(inLeft, inTop, inRight, inBottom, inIsVisible != 0);
  w->draw = inDrawCallback;
  w->key = inKeyCallback;
  w->mouse = inMouseCallback;
  w->refcon = inRefcon;
  w->byPlugin = PluginLoaded();
  Journal("window " + std::to_string(w->number) + " created at " +
          Geometry(inLeft, inTop, inRight, inBottom) + (inIsVisible ? "" : ", hidden"));
  return w;
}

void XPLMDestroyWindow(XPLMWindowID inWindowID) {
  Window* w = Win(inWindowID, "XPLMDestroyWindow");
  if (!w) return;
  if (w->widget) {
    Warn("XPLMDestroyWindow on the window of a root widget");
    return;
  }
  DestroyWindowObject(w);
  Journal("window " + std::to_string(w->number) + " destroyed");
}

void XPLMGetWindowGeometry(XPLMWindowID inWindowID, int* outLeft, int* outTop, int* outRight,
                           int* outBottom) {
  Window* w = Win(inWindowID, "XPLMGetWindowGeometry");
  if (!w) return;
  if (outLeft) *outLeft = w->left;
  if (outTop) *outTop = w->top;
  if (outRight) *outRight = w->right;
  if (outBottom) *outBottom = w->bottom;
}

void XPLMSetWindowGeometry(XPLMWindowID inWindowID, int inLeft, int inTop, int inRight,
                           int inBottom) {
  Window* w = Win(inWindowID, "XPLMSetWindowGeometry");
  if (!w) return;
  w->left = inLeft;
  w->top = inTop;
  w->right = inRight;
  w->bottom = inBottom;
}

void XPLMGetScreenSize(int* outWidth, int* outHeight) {
  if (outWidth) *outWidth = S().screenW;
  if (outHeight) *outHeight = S().screenH;
}

void XPLMGetMouseLocation(int* outX, int* outY) {
  if (outX) *outX = S().mouseX;
  if (outY) *outY = S().mouseY;
}

void XPLMDrawString(float* inColorRGB, int inXOffset, int inYOffset, const char* inChar,
                    int* /*inWordWrapWidth*/, XPLMFontID inFontID) {
  Sim& s = S();
  if (!s.drawing) Warn("XPLMDrawString outside a draw callback");
  if (!inChar) return;
  // The colour stays white when inColorRGB is null.
  DrawnText t{s.drawingWindow, inXOffset, inYOffset, inChar, {1, 1, 1}, inFontID};
  if (inColorRGB) std::copy(inColorRGB, inColorRGB + 3, t.color);
  s.frameTexts.push_back(std::move(t));
  LeaveStateOfOwnDrawing(kTextTexture);
  if (Live()) {
    int advance = kFontCharWidth;
    XPLMGetFontDimensions(inFontID, &advance, nullptr, nullptr);
    // The colour comes from the stored record, because t has been moved from and inColorRGB may be
    // null.
    PaintString(s.frameTexts.back().color, inXOffset, inYOffset, inChar, advance);
  }
}

void XPLMDrawTranslucentDarkBox(int inLeft, int inTop, int inRight, int inBottom) {
  Sim& s = S();
  if (!s.drawing) Warn("XPLMDrawTranslucentDarkBox outside a draw callback");
  s.frameBoxes.push_back({s.drawingWindow, inLeft, inTop, inRight, inBottom});
  if (Live()) PaintDarkBox(inLeft, inTop, inRight, inBottom);
}

