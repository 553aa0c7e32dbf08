// A small plugin for testing the simulated X-Plane: it uses every kind of SDK service
// the real plugin uses (a menu, a window, flight loops, its own datarefs, key strokes and
// command buttons, the log) and shows what it saw through its own datarefs (its menu's
// "Fail" logs the line of a guard that caught an exception):
//   fixture/counter   int, writable     frames seen by the every-frame loop
//   fixture/ticks     int, read-only    calls of the half-second loop
//   fixture/mouse     int[3], read-only last mouse status, x, y given to the window
//   fixture/message   int[3], read-only last message: from, number, param
//   fixture/array     float[4], writable
// Its window also draws a GL quad over itself: the plugin links libGL as XPOV.xpl does.
// Built three times: as is, without XPluginEnable, and with a call the host lacks.
#include <cstring>

#include "sdk/gl.h"
#include "sdk/xplm.h"

#if defined(FIXTURE_UNRESOLVED)
extern "C" void XPLMNotInAnyHost(void);
#endif

namespace {

int counter = 0;
int ticks = 0;
int mouse[3] = {};
int message[3] = {};
float values[4] = {};
XPLMWindowID window = nullptr;
XPLMMenuID submenu = nullptr;
XPLMDataRef refs[5] = {};

float EveryFrame(float, float, int, void*) {
  ++counter;
  return -1.0f;
}

float HalfSecond(float, float, int, void*) {
  ++ticks;
  return 0.5f;
}

int GetCounter(void*) { return counter; }
void SetCounter(void*, int v) { counter = v; }
int GetTicks(void*) { return ticks; }

int CopyInts(const int* from, int size, int* out, int offset, int max) {
  if (!out) return size;
  int n = 0;
  for (int i = offset; i < size && n < max; ++i) out[n++] = from[i];
  return n;
}
int GetMouse(void*, int* out, int offset, int max) { return CopyInts(mouse, 3, out, offset, max); }
int GetMessage(void*, int* out, int offset, int max) { return CopyInts(message, 3, out, offset, max); }
int GetValues(void*, float* out, int offset, int max) {
  if (!out) return 4;
  int n = 0;
  for (int i = offset; i < 4 && n < max; ++i) out[n++] = values[i];
  return n;
}
void SetValues(void*, float* in, int offset, int count) {
  for (int i = 0; i < count && offset + i < 4; ++i) values[offset + i] = in[i];
}

void Draw(XPLMWindowID id, void*) {
  int l = 0, t = 0, r = 0, b = 0;
  XPLMGetWindowGeometry(id, &l, &t, &r, &b);
  XPLMDrawTranslucentDarkBox(l, t, r, b);
  char text[64];
  std::strcpy(text, "fixture frames ");
  int n = counter, len = static_cast<int>(std::strlen(text));
  char digits[16];
  int d = 0;
  do digits[d++] = static_cast<char>('0' + n % 10); while ((n /= 10) > 0);
  while (d) text[len++] = digits[--d];
  text[len] = '\0';
  float white[3] = {1, 1, 1};
  XPLMDrawString(white, l + 5, t - 20, text, nullptr, xplmFont_Basic);
  XPLMSetGraphicsState(0, 0, 0, 0, 0, 0, 0);
  glColor4f(0, 1, 0, 1);
  glBegin(GL_QUADS);
  glVertex2i(l, t);
  glVertex2i(r, t);
  glVertex2i(r, b);
  glVertex2i(l, b);
  glEnd();
}

void Key(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

int Mouse(XPLMWindowID, int x, int y, XPLMMouseStatus status, void*) {
  mouse[0] = status;
  mouse[1] = x;
  mouse[2] = y;
  return 1;
}

void OnMenu(void*, void* item) {
  if (item == reinterpret_cast<void*>(7)) {
    XPLMCommandKeyStroke(xplm_key_otto_hdg);
    XPLMCommandButtonPress(xplm_joy_start_0);
    XPLMCommandButtonRelease(xplm_joy_start_0);
    XPLMSetDatai(XPLMFindDataRef("sim/cockpit/electrical/landing_lights_on"), 1);
    XPLMDebugString("fixture: poked\n");
  } else if (item == reinterpret_cast<void*>(9)) {
    // What XPOV's guards log when they caught an exception.
    XPLMDebugString("XPOV: boom (in fixture menu); that step was skipped\n");
  }
}

}  // namespace

XPOV_PLUGIN_ENTRY int XPluginStart(char* outName, char* outSig, char* outDesc) {
  std::strcpy(outName, "Fixture");
  std::strcpy(outSig, "xpsim.fixture");
  std::strcpy(outDesc, "Host test plugin");
  XPLMMenuID plugins = XPLMFindPluginsMenu();
  int item = XPLMAppendMenuItem(plugins, "Fixture", nullptr, 1);
  submenu = XPLMCreateMenu("Fixture", plugins, item, OnMenu, nullptr);
  XPLMAppendMenuItem(submenu, "Poke", reinterpret_cast<void*>(7), 1);
  XPLMAppendMenuItem(submenu, "Quiet", reinterpret_cast<void*>(8), 1);
  XPLMAppendMenuItem(submenu, "Fail", reinterpret_cast<void*>(9), 1);
  refs[0] = XPLMRegisterDataAccessor("fixture/counter", xplmType_Int, 1, GetCounter, SetCounter,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
  refs[1] = XPLMRegisterDataAccessor("fixture/ticks", xplmType_Int, 0, GetTicks, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
  refs[2] = XPLMRegisterDataAccessor("fixture/mouse", xplmType_IntArray, 0, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, GetMouse, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
  refs[3] = XPLMRegisterDataAccessor("fixture/message", xplmType_IntArray, 0, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, GetMessage, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  refs[4] = XPLMRegisterDataAccessor("fixture/array", xplmType_FloatArray, 1, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     GetValues, SetValues, nullptr, nullptr, nullptr, nullptr);
  window = XPLMCreateWindow(100, 400, 300, 300, 1, Draw, Key, Mouse, nullptr);
  XPLMDebugString("fixture: started\n");
#if defined(FIXTURE_UNRESOLVED)
  XPLMNotInAnyHost();
#endif
  return 1;
}

XPOV_PLUGIN_ENTRY void XPluginStop(void) {
  XPLMDestroyWindow(window);
  XPLMDestroyMenu(submenu);
  for (XPLMDataRef r : refs) XPLMUnregisterDataAccessor(r);
  XPLMDebugString("fixture: stopped\n");
}

#if !defined(FIXTURE_WITHOUT_ENABLE)
XPOV_PLUGIN_ENTRY int XPluginEnable(void) {
  XPLMRegisterFlightLoopCallback(EveryFrame, -1.0f, nullptr);
  XPLMRegisterFlightLoopCallback(HalfSecond, 0.5f, nullptr);
  XPLMDebugString("fixture: enabled\n");
  return 1;
}
#endif

XPOV_PLUGIN_ENTRY void XPluginDisable(void) {
  XPLMUnregisterFlightLoopCallback(EveryFrame, nullptr);
  XPLMUnregisterFlightLoopCallback(HalfSecond, nullptr);
  XPLMDebugString("fixture: disabled\n");
}

XPOV_PLUGIN_ENTRY void XPluginReceiveMessage(XPLMPluginID inFrom, int inMessage, void* inParam) {
  message[0] = inFrom;
  message[1] = inMessage;
  message[2] = static_cast<int>(reinterpret_cast<intptr_t>(inParam));
}
