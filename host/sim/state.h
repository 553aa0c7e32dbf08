// Internal state of the simulated X-Plane, shared by the files of host/sim.
#pragma once

#include <climits>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdk.h"
#include "xpsim/sim.h"

namespace xpsim::detail {

// A value as an int dataref holds it: NaN gives 0, values beyond the int range its nearest
// end (a plain cast of those is undefined).
inline int IntOf(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

struct Dataref {
  std::string path;
  int types = 0;
  bool writable = false;
  int size = 1;          // elements of an array, 1 for scalars
  bool owned = false;    // published by a plugin through accessors
  bool orphaned = false; // its plugin unregistered it: reads 0, never writable
  std::vector<double> values;  // simulator datarefs only
  // Accessors of a plugin dataref.
  XPLMGetDatai_f geti = nullptr;
  XPLMSetDatai_f seti = nullptr;
  XPLMGetDataf_f getf = nullptr;
  XPLMSetDataf_f setf = nullptr;
  XPLMGetDatad_f getd = nullptr;
  XPLMSetDatad_f setd = nullptr;
  XPLMGetDatavi_f getvi = nullptr;
  XPLMSetDatavi_f setvi = nullptr;
  XPLMGetDatavf_f getvf = nullptr;
  XPLMSetDatavf_f setvf = nullptr;
  XPLMGetDatab_f getb = nullptr;
  XPLMSetDatab_f setb = nullptr;
  void* readRefcon = nullptr;
  void* writeRefcon = nullptr;
  long writes = 0;
  bool byPlugin = false;  // made while a plugin was loaded: withdrawn when it goes
  XPLMDataRef handle = nullptr;  // what the SDK hands out for it, for its whole life
};

// Dataref handles are not addresses: a tag, a check byte, the slot's generation and the
// slot's index packed into the pointer value. Checking one is a few shifts, compares and an
// index, and a junk or stale pointer is recognised without reading memory it points at.
// The check byte makes a neighbouring value (index or generation one off) no handle.
struct DatarefSlot {
  std::unique_ptr<Dataref> ref;  // null while the slot is free
  uint32_t generation = 0;       // moves on whenever the slot is freed
};
constexpr uint64_t kDatarefHandleTag = 0xDA7Au;  // bits 48..63
constexpr int kDatarefCheckShift = 40;           // bits 40..47
constexpr int kDatarefGenerationShift = 20;      // bits 20..39
constexpr uint32_t kDatarefIndexMask = (uint32_t{1} << 20) - 1;
constexpr uint32_t kDatarefGenerationMask = (uint32_t{1} << 20) - 1;
static_assert(sizeof(uintptr_t) == 8, "dataref handles pack 64 bits");

inline uint64_t DatarefCheck(uint32_t index, uint32_t generation) {
  return (index * 0x9E3779B1u + generation * 0x85EBCA6Bu) >> 24;
}

inline XPLMDataRef DatarefHandle(uint32_t index, uint32_t generation) {
  const uint64_t v = kDatarefHandleTag << 48 | DatarefCheck(index, generation) << kDatarefCheckShift |
                     uint64_t{generation} << kDatarefGenerationShift | index;
  return reinterpret_cast<XPLMDataRef>(static_cast<uintptr_t>(v));
}

// Unpacks a handle; false when it is none (no tag, or the check byte does not match).
inline bool SplitDatarefHandle(XPLMDataRef ref, uint32_t& index, uint32_t& generation) {
  const uint64_t v = reinterpret_cast<uintptr_t>(ref);
  index = static_cast<uint32_t>(v) & kDatarefIndexMask;
  generation = static_cast<uint32_t>(v >> kDatarefGenerationShift) & kDatarefGenerationMask;
  return v >> 48 == kDatarefHandleTag &&
         (v >> kDatarefCheckShift & 0xFF) == DatarefCheck(index, generation);
}

// A dataref change the journal tells, kept as numbers: rendered as text only when the
// journal is taken, so a write costs no allocation.
struct JournalWrite {
  enum Kind : unsigned char { Changed, AccessorValue, AccessorRange };
  const Dataref* ref;
  Kind kind;
  int index;      // Changed: the element; AccessorRange: the first element
  double a, b;    // Changed: after, before; AccessorValue: the value; AccessorRange: count
};

struct FlightLoop {
  XPLMFlightLoop_f fn = nullptr;
  void* refcon = nullptr;
  bool active = false;
  bool byFrames = false;
  long dueFrame = 0;
  double dueTime = 0;
  double lastCallTime = 0;
  bool removed = false;
  bool byPlugin = false;
};

struct Widget;

struct Window {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool visible = false;
  bool alive = true;
  XPLMDrawWindow_f draw = nullptr;
  XPLMHandleKey_f key = nullptr;
  XPLMHandleMouseClick_f mouse = nullptr;
  void* refcon = nullptr;
  Widget* widget = nullptr;  // the root widget this window backs
  int number = 0;            // 1-based, for messages
  bool byPlugin = false;
};

struct Menu;
struct MenuItem {
  std::string name;
  void* ref = nullptr;
  Menu* submenu = nullptr;
  bool byPlugin = false;
};
struct Menu {
  std::string name;
  Menu* parent = nullptr;
  int parentItem = -1;
  XPLMMenuHandler_f handler = nullptr;
  void* menuRef = nullptr;
  std::vector<MenuItem> items;
  bool alive = true;
  bool byPlugin = false;
};

struct Widget {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool visible = false;
  bool root = false;
  bool alive = true;
  bool destroying = false;  // its Destroy messages are on their way
  int widgetClass = -1;  // standard class, or -1 for a custom widget
  std::string descriptor;
  Widget* parent = nullptr;
  std::vector<Widget*> children;
  std::vector<XPWidgetFunc_t> callbacks;  // newest first
  std::map<int, intptr_t> properties;
  Window* window = nullptr;  // for roots
  bool byPlugin = false;
};

// The OpenGL and graphics state the plugin's drawing goes through (host/sim/graphics.cpp).
struct Graphics {
  int state[7] = {};  // fog, texture units, lighting, alpha test, blend, depth test, depth write
  int boundTexture[4] = {};
  float color[4] = {1, 1, 1, 1};
  float texCoord[2] = {};
  bool inBegin = false;
  DrawnShape shape{};
  bool rasterValid = false;
  int rasterX = 0, rasterY = 0;
  float rasterColor[4] = {1, 1, 1, 1};
  int unpackAlignment = 4;
  std::vector<int> pushedAlignments;
  std::map<int, std::pair<int, int>> fonts;  // font id -> width, height
  std::vector<DrawnShape> frameShapes, drawnShapes;
  std::vector<DrawnBitmap> frameBitmaps, drawnBitmaps;
  std::vector<DrawnElement> frameElements, drawnElements;
};

struct Sim {
  std::string profile = "xp12";
  std::string aircraftPath;  // full path of the user's .acf file
  // Datarefs: objects live until Reset, so handles of orphaned ones stay valid; a freed
  // slot's generation moves on, so an old handle is never taken for a new dataref.
  std::vector<DatarefSlot> datarefSlots;
  std::vector<uint32_t> freeDatarefSlots;  // popped from the back
  std::unordered_map<std::string, Dataref*> datarefs;
  long nullHandleCalls = 0;  // data calls with a null handle since Reset

  std::vector<std::unique_ptr<FlightLoop>> loops;
  long frame = 0;
  double time = 0;       // seconds since Reset
  long rateFrame = 0;    // frame and time when the frame rate last changed
  double rateTime = 0;
  int fps = 60;
  double lastLoopTime = 0;
  bool inFlightLoop = false;
  FlightLoop* runningLoop = nullptr;

  std::vector<std::unique_ptr<Window>> windows;
  std::set<const void*> windowHandles;
  Window* drawingWindow = nullptr;
  bool drawing = false;
  std::vector<DrawnText> drawnTexts, frameTexts;
  std::vector<DrawnBox> drawnBoxes, frameBoxes;
  std::map<int, std::string> shownText;  // per window number, for the journal
  Graphics graphics;
  Window* mouseWindow = nullptr;
  int mouseX = 0, mouseY = 0;
  int screenW = 1920, screenH = 1080;

  std::vector<std::unique_ptr<Menu>> menus;
  std::set<const void*> menuHandles;
  Menu* pluginsMenu = nullptr;

  std::vector<std::unique_ptr<Widget>> widgets;
  std::set<const void*> widgetHandles;
  Widget* mouseWidget = nullptr;

  std::vector<KeyStroke> keys;
  std::vector<ButtonEvent> buttons;
  // Named commands, id kFirstNamedCommand + index; the simulator's own after Reset, then
  // those an aircraft or a test creates.
  std::vector<std::string> commands;
  std::set<int> held;
  std::vector<KeyReaction> keyReactions;
  std::vector<ButtonReaction> buttonReactions;

  int xplaneVersion = 12100, xplmVersion = 410, hostId = xplm_Host_XPlane;
  bool versionsSet = false;  // by SetVersions: a profile switch keeps them
  std::string root;  // ends in "/"
  bool keepRoots = false;

  std::vector<std::string> journal;
  std::vector<std::string> warnings;
};

// The session, made on first use. Inline: every SDK call starts here.
extern Sim* gSim;
Sim& MakeSim();
inline Sim& S() { return __builtin_expect(gSim != nullptr, 1) ? *gSim : MakeSim(); }

// The log: Log.txt in the root plus a copy in memory; callable from any thread.
void AppendLog(const std::string& text);
void ResetLog(const std::string& path);
// Remembers (once per session) an SDK call made off the main thread; any thread.
void NoteOffThreadCall(const char* call);
// Keeps the lines of text in which XPOV's guards say they caught an exception; any thread.
void NoteGuardFailures(const std::string& text);

void Journal(std::string line);
void JournalDatarefWrite(const JournalWrite& write);  // main thread
// Renders the pending dataref writes as text: before the datarefs they name go.
void SettleJournalWrites();
void Warn(std::string line);

// Per-file parts of Reset.
// Throws std::invalid_argument. keepPublished: plugin datarefs stay, with their handles.
void ResetDatarefs(const std::string& profile, bool keepPublished = false);
void ProfileVersions(const std::string& profile);  // the versions that simulator reports
void ResetWidgets();
void ResetGraphics();
void InstallDefaultReactions();  // host/sim/reactions.cpp
void ResetCommands();            // host/sim/commands.cpp

// Used across files.
Dataref* FindPath(const std::string& path);
Dataref* AddDataref(std::string path);  // in a fresh slot, with its handle, indexed by path
template <typename F>
void ForEachDataref(F&& f) {
  for (DatarefSlot& slot : S().datarefSlots)
    if (slot.ref) f(*slot.ref);
}
void RunFrame();
void RunFrameHooks(long frame);
void DrawWindows();
// Around DrawWindows: a frame's records start empty; after each window the GL state it
// left is checked; at the end the frame's records become the last frame's.
void BeginFrameGraphics();
void EndWindowGraphics(const Window* w);
void EndFrameGraphics();
// XPDrawElement, XPDrawWindow and XPLMDrawString change the graphics state as X-Plane's own
// drawing does.
void RecordElement(int x1, int y1, int x2, int y2, int style, int lit);
void LeaveStateOfOwnDrawing(int texture);
Window* CreateWindowFor(Widget* root);
void DrawWidgetTree(Widget* root);
int WidgetMouse(Widget* root, int x, int y, int status);
bool ValidWindow(const void* id);
void DestroyWindowObject(Window* w);
void KillMenu(Menu* m);
void PurgePluginWidgets();
inline bool PluginLoaded() { return CurrentPluginState() != PluginState::None; }
std::string Quote(const std::string& s);
std::string FormatNumber(double v);

}  // namespace xpsim::detail
