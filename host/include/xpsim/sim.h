// The simulated X-Plane, seen from tests and from the scenario runner.
//
// libxpsim exports every XPLM/XPWidgets function the plugin calls (with X-Plane's
// semantics) and this C++ API to drive and inspect the simulator: a fresh session with
// Reset, a virtual clock that advances frame by frame, direct dataref access that
// ignores writability, records of key strokes and command buttons, what windows drew in
// the last frame, menus, mouse, the log, and loading the real XPOV.xpl.
//
// Everything here runs on the main thread, like X-Plane's own plugin API; only
// LogText may be called from any thread. XPLMDebugString from another thread still
// reaches the log but is a warning: X-Plane's API is main-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define XPSIM_API __attribute__((visibility("default")))
#else
#define XPSIM_API
#endif

namespace xpsim {

// ---- Session -------------------------------------------------------------------------
// Fresh datarefs for the profile, clock at frame 0, no windows, menus (except the
// Plugins menu), widgets, flight loops, records or plugin-registered datarefs, default
// versions and frame rate, and a new temporary X-Plane root. A loaded plugin is
// disabled, stopped and unloaded first. Throws std::invalid_argument for an unknown
// profile.
XPSIM_API void Reset(const std::string& profile = "xp12");
// Profiles the dataref table knows: "xp12" (default), "xp11", "legacy".
XPSIM_API std::vector<std::string> Profiles();
XPSIM_API const std::string& Profile();
// Switches the simulator's own datarefs to another profile, keeping the root and the
// plugin-registered datarefs. Only before a plugin is loaded (returns false otherwise,
// or for an unknown profile).
XPSIM_API bool SetProfile(const std::string& profile);

// ---- Datarefs (test access: ignores writability, never journaled) ----------------------
// These see both the simulator's datarefs and those a plugin registered; values of the
// latter go through the plugin's accessors.
XPSIM_API bool HasDataref(const std::string& path);
XPSIM_API int DatarefTypes(const std::string& path);  // xplmType_* bits, 0 when absent
XPSIM_API int DatarefSize(const std::string& path);   // 1 for scalars, 0 when absent
XPSIM_API bool DatarefWritable(const std::string& path);
XPSIM_API double GetValue(const std::string& path, int index = 0);  // 0 when absent
XPSIM_API void SetValue(const std::string& path, double value, int index = 0);
XPSIM_API std::vector<std::string> DatarefPaths();  // sorted, simulator and plugin ones
// XPLMSet* calls through the SDK that the dataref accepted (writable, right type) since
// Reset.
XPSIM_API long DatarefWriteCount(const std::string& path);
// The simulator stops publishing one of its own datarefs, as an older version would:
// later lookups give null; handles found before stay valid. False when absent.
XPSIM_API bool HideDataref(const std::string& path);
// A dataref the simulator starts to publish, as an add-on aircraft's appear when it loads:
// xplmType_* bits, elements (1 for scalars), all 0. False when the path is taken.
XPSIM_API bool AddSimDataref(const std::string& path, int types, int size, bool writable);
// Data access calls (get, set, types) made with a null handle since Reset: a plugin that
// makes them has not checked its lookup.
XPSIM_API long NullHandleCalls();

// ---- Key strokes and command buttons -----------------------------------------------------
struct KeyStroke {
  int key;
  long frame;
};
struct ButtonEvent {
  int button;
  bool pressed;
  long frame;
};
XPSIM_API const std::vector<KeyStroke>& KeyStrokes();
XPSIM_API const std::vector<ButtonEvent>& ButtonEvents();
XPSIM_API void ClearRecords();
XPSIM_API bool IsButtonHeld(int button);
// xplm_key_* / xplm_joy_* names (full, e.g. "xplm_key_otto_hdg", or without the prefix)
// to ids; -1 when unknown. Names of ids: "" when out of range.
XPSIM_API int KeyIdByName(const std::string& name);
XPSIM_API int ButtonIdByName(const std::string& name);
XPSIM_API std::string KeyName(int key);
XPSIM_API std::string ButtonName(int button);
// Named commands (XPLMFindCommand, XPLMCommandBegin/End/Once) are recorded as button events
// with ids from kFirstNamedCommand, so the same records and names cover both; their name is
// the command's ("sim/autopilot/level_change"). AddCommand makes one, as an add-on aircraft
// does when it loads, and gives its id (the existing one when the name is known).
constexpr int kFirstNamedCommand = 1000;
XPSIM_API bool HasCommand(const std::string& name);
XPSIM_API int AddCommand(const std::string& name);

// Host reactions: what the simulated aircraft does when a key stroke or a command button
// press/release arrives (after it is recorded). Reset removes them all and installs the
// default ones of host/sim/reactions.cpp again.
using KeyReaction = std::function<void(int key)>;
using ButtonReaction = std::function<void(int button, bool pressed)>;
XPSIM_API void AddKeyReaction(KeyReaction reaction);
XPSIM_API void AddButtonReaction(ButtonReaction reaction);

// ---- Clock -----------------------------------------------------------------------------
// One frame: advance the clock, run the due flight loops, then draw every visible window
// in creation order (widget windows included).
XPSIM_API void RunFrames(int n);
XPSIM_API void RunSeconds(double seconds);  // whole frames, rounded up
XPSIM_API long FrameNumber();                 // frames run since Reset
XPSIM_API double SimTime();                   // seconds since Reset
XPSIM_API void SetFrameRate(int framesPerSecond);  // default 60
XPSIM_API int FrameRate();
// Hooks that outlive Reset (for other parts of the host, e.g. the virtual HID bus).
// Frame hooks run at the start of each frame, before the flight loops.
XPSIM_API int AddFrameHook(std::function<void(long frame)> hook);
XPSIM_API int AddResetHook(std::function<void()> hook);
XPSIM_API void RemoveHook(int id);

// ---- Versions and paths ------------------------------------------------------------------
// By default the versions follow the profile: 12100 and 410 for xp12, 11550 and 303 for
// xp11 and legacy. Once set here they stay until Reset, whatever the profile.
XPSIM_API void SetVersions(int xplane, int xplm = 410);
XPSIM_API void SetHostId(int host);                        // default xplm_Host_XPlane (1)
XPSIM_API int XPlaneVersion();
XPSIM_API std::string RootPath();     // temporary X-Plane root, ends in "/"
XPSIM_API std::string PluginsPath();  // RootPath() + "Resources/plugins/"
XPSIM_API std::string SettingsPath(); // PluginsPath() + "XPOV.ini"
XPSIM_API std::string LogPath();      // RootPath() + "Log.txt"
XPSIM_API std::string ProfilePath(const std::string& name);  // PluginsPath() + "XPOV/profiles/<name>.ini"

// ---- The user's aircraft ------------------------------------------------------------------
// What XPLMGetNthAircraftModel(0, ...) tells: the .acf file's name and full path. The path
// is taken relative to RootPath() unless absolute; its folder is made. Reset brings the
// default back: "Aircraft/Laminar Research/Cessna 172SP/Cessna_172SP.acf".
XPSIM_API void SetUserAircraft(const std::string& acfPath);
XPSIM_API std::string UserAircraftPath();  // full path
// As X-Plane loads the user's aircraft: SetUserAircraft, then message 102 with parameter 0
// to the plugin when it is enabled.
XPSIM_API void LoadUserAircraft(const std::string& acfPath);
// Takes root (RootPath of another process, the test that started this one) as this
// session's root until the next Reset; it is that process's to remove, and its Log.txt
// too (this one's lines are in LogText only). This session's own root is removed.
XPSIM_API void UseRoot(const std::string& root);
// Keeps the temporary roots on disk (by default each Reset and the end of the process
// remove them).
XPSIM_API void KeepRoots(bool keep);

// ---- Log -----------------------------------------------------------------------------------
XPSIM_API std::string LogText();  // everything written to Log.txt since Reset; thread-safe
// The lines in which the plugin's guards said they caught an exception and skipped a step
// ("XPOV: <what> (in <where>); that step was skipped"), each once, oldest first, since
// Reset; thread-safe. The plugin goes on after one, so a test that does not look here
// passes over the fault: the scenario runner fails a file that leaves any.
XPSIM_API std::vector<std::string> GuardFailures();
// Removes and returns those containing part (all of them for ""): the ones a test
// provoked on purpose, or the ones it has reported.
XPSIM_API std::vector<std::string> TakeGuardFailures(const std::string& part);

// ---- Windows and drawing ---------------------------------------------------------------------
struct WindowInfo {
  void* id;
  int left, top, right, bottom;
  bool visible;
  bool widgetRoot;  // backs a root widget
};
struct DrawnText {
  void* window;  // window whose draw callback drew it (null outside any)
  int x, y;
  std::string text;
  float color[3];
  int font;
};
struct DrawnBox {
  void* window;
  int left, top, right, bottom;
};
XPSIM_API std::vector<WindowInfo> Windows();  // in creation order
XPSIM_API std::vector<DrawnText> DrawnTexts();  // of the last frame
XPSIM_API std::vector<DrawnBox> DrawnBoxes();   // XPLMDrawTranslucentDarkBox, last frame
XPSIM_API void SetScreenSize(int width, int height);  // default 1920 x 1080
// Font metrics: xplmFont_Basic and every other font are 7 pixels wide and 12 high unless
// set otherwise for a font id (until Reset).
constexpr int kFontCharWidth = 7;
constexpr int kFontCharHeight = 12;
XPSIM_API void SetFontDimensions(int font, int width, int height);

// ---- OpenGL and drawn elements: recorded per frame, not rendered ----------------------
// libxpsim provides the OpenGL 1.x entry points the plugin calls (glBegin, glVertex2i,
// glBitmap...): they come before libGL when the plugin's symbols are bound, so there is
// no GL context to need. Calls outside a draw callback, an unclosed glBegin or an
// unbalanced glPushClientAttrib at the end of a window's drawing are warnings.
// XPLMDrawString and XPDrawElement leave the graphics state as X-Plane may: texturing
// and blending on, alpha testing on, X-Plane's own texture bound.
constexpr int kGeneralInterfaceTexture = 1;  // XPLMGetTexture(xplm_Tex_GeneralInterface)
constexpr int kTextTexture = 2;              // what drawing text leaves bound
struct DrawnVertex {
  int x, y;
  float s, t;       // texture coordinates
  float color[4];   // the current colour, alpha included
};
struct DrawnShape {
  void* window;
  unsigned mode;     // GL_QUADS (7), GL_LINES (1), GL_LINE_STRIP (3), ...
  int textureUnits;  // the graphics state at glBegin (XPLMSetGraphicsState)
  bool alphaTesting;
  bool blending;
  int texture;       // bound to unit 0 at glBegin
  std::vector<DrawnVertex> vertices;
};
struct DrawnBitmap {
  void* window;
  int x, y;          // raster position
  float color[4];    // latched by glRasterPos, as OpenGL does
  int width, height;
  std::vector<std::string> rows;  // bottom row first, '1' for a set pixel, read with the
                                  // unpack alignment in effect
};
struct DrawnElement {  // XPDrawElement
  void* window;
  int x1, y1, x2, y2;
  int style;
  int lit;
};
XPSIM_API std::vector<DrawnShape> DrawnShapes();      // last frame
XPSIM_API std::vector<DrawnBitmap> DrawnBitmaps();    // last frame
XPSIM_API std::vector<DrawnElement> DrawnElements();  // last frame

// ---- Frames drawn for real ------------------------------------------------------------
// Frames are recorded, not drawn, unless asked: RenderFrame runs one frame (RunFrames(1))
// in a headless OpenGL context (EGL, Mesa's llvmpipe) where the plugin's GL calls are
// forwarded to Mesa as well as recorded, and the host draws its text, dark boxes, elements
// and windows; the frame is 1024 by 768 in X-Plane's coordinates (origin bottom left).
// Without OpenGL (no libEGL, no Mesa) the host says so once on stderr, RenderFrame gives an
// empty frame and everything else goes on as before.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel
  bool Empty() const { return width <= 0 || height <= 0; }
  // In X-Plane's coordinates: x from the left, y from the bottom; outside: all zero.
  Rgba8 At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};
XPSIM_API bool RenderingAvailable(std::string* why = nullptr);
XPSIM_API Frame RenderFrame();
XPSIM_API Frame LastRenderedFrame();  // empty before the first RenderFrame since Reset
// The last rendered frame with the virtual modules' faces below it, as a PNG file.
XPSIM_API bool WriteScreenshot(const std::string& path, std::string& error);
// The host's general interface texture (what XPLMGetTexture(xplm_Tex_GeneralInterface)
// binds), texel s, t of 512 by 512 (t = 0 at the bottom, as OpenGL reads it). The
// rectangles the popup button and menu cut their frames from have a two-texel border with
// each corner in a colour of its own; texels outside any frame are magenta.
XPSIM_API Rgba8 InterfaceTexel(int s, int t);
constexpr Rgba8 kUnusedTexelColor{255, 0, 255, 255};
// The main window's close box: a square of this colour with a cross, in the corner where
// a click closes the window.
constexpr Rgba8 kCloseBoxColor{178, 62, 50, 255};

// ---- Widgets -------------------------------------------------------------------------------
struct WidgetInfo {
  void* id;
  void* parent;  // null for roots and parentless widgets
  int left, top, right, bottom;
  bool visible;  // its own flag
  bool shown;    // what the user sees: XPIsWidgetVisible (every parent visible, rooted)
  bool root;
  int widgetClass;  // xpWidgetClass_*, or -1 for a custom widget
  std::string descriptor;
};
XPSIM_API std::vector<WidgetInfo> Widgets();  // every existing widget, in creation order

// ---- Menus -------------------------------------------------------------------------------------
// "Plugins/Ovrilo/Assign Functions": calls the handler of the menu holding the item with
// (menu reference, item reference). False when no such item or it opens a submenu.
XPSIM_API bool PickMenuItem(const std::string& path);
XPSIM_API std::vector<std::string> MenuItemPaths();  // every item, depth first

// ---- Mouse ---------------------------------------------------------------------------------------
// Delivered to the topmost visible window under the point (drag and up go to the window
// that took the down). Returns whether a window consumed it.
XPSIM_API bool MouseDown(int x, int y);
XPSIM_API bool MouseDrag(int x, int y);
XPSIM_API bool MouseUp(int x, int y);
// Moves the mouse without a button: what XPLMGetMouseLocation reports (hover).
XPSIM_API void MoveMouse(int x, int y);

// ---- The plugin ----------------------------------------------------------------------------------
enum class PluginState { None, Loaded, Started, Enabled, Disabled, Stopped };
struct PluginInfo {
  std::string name, signature, description;
};
// Where EnsurePluginEnabled loads from (the runner sets it from --plugin).
XPSIM_API void SetPluginPath(const std::string& xplPath);
XPSIM_API const std::string& PluginPathSetting();
// Copies the file to <root>/Resources/plugins/XPOV/lin_x64/XPOV.xpl and dlopens it
// (RTLD_NOW | RTLD_LOCAL); finds the five entry points. On failure error names the file
// and what is missing (dlerror text).
XPSIM_API bool LoadPlugin(const std::string& xplPath, std::string& error);
XPSIM_API bool StartPlugin();    // XPluginStart with 256-byte buffers; its result
XPSIM_API bool EnablePlugin();   // XPluginEnable; its result
XPSIM_API void DisablePlugin();  // when enabled
XPSIM_API void StopPlugin();     // disables first when enabled
XPSIM_API void UnloadPlugin();   // stops first when started; dlclose
XPSIM_API void SendMessage(int from, int message, intptr_t param);
XPSIM_API PluginState CurrentPluginState();
XPSIM_API const PluginInfo& LoadedPluginInfo();  // filled by XPluginStart
XPSIM_API std::string InstalledPluginPath();
// Loads (from PluginPathSetting), starts and enables as X-Plane does, as far as not yet
// done. False with error when loading failed or the plugin is stopped.
XPSIM_API bool EnsurePluginEnabled(std::string& error);

// ---- What the host saw ------------------------------------------------------------------------------
// Things worth telling a person watching (menus built, windows made, text a window
// shows, log lines, datarefs the plugin wrote, key strokes...), oldest first; taking
// them empties the list.
XPSIM_API std::vector<std::string> TakeJournal();
// Misuses of the SDK that would crash or misbehave in X-Plane (junk handles, unregister
// from inside a flight loop, drawing outside a draw callback, XPLMDebugString off the
// main thread...). Reset clears them.
XPSIM_API const std::vector<std::string>& Warnings();

}  // namespace xpsim
