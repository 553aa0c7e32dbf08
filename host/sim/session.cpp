// Session state: Reset, the temporary X-Plane root, Log.txt, the journal and warnings,
// versions, hooks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "os.h"
#include "state.h"

namespace fs = std::filesystem;

namespace xpsim {
namespace detail {
namespace {

// The aircraft X-Plane 12 starts with.
constexpr const char* kDefaultAircraft = "Aircraft/Laminar Research/Cessna 172SP/Cessna_172SP.acf";

// Guards all of LogState. In this file it is never held together with the journal's mutex, so the
// two need no locking order; keep it so when adding code that both logs and journals.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
struct LogState {
  std::string text;
  FILE* file = nullptr;
  // X-Plane's API is main-thread only; a call from elsewhere is noted here (any thread)
  // and becomes a warning when the main thread next asks for them.
  std::thread::id mainThread;
  // The first such call since the text was last taken; later ones are dropped until Warnings()
  // swaps it out or the log is reset.
  std::string offThreadCall;
  std::vector<std::string> guardFailures;  // distinct, oldest first
};
LogState& Log() {
  static LogState* log = new LogState;  // never destroyed: plugins may log at exit
  return *log;
}

std::mutex& JournalMutex() {
  static std::mutex m;
  return m;
}
// A line, or a dataref write still held as numbers.
struct JournalEntry {
  // Empty while isWrite is set; filled when the write is rendered.
  std::string text;
  bool isWrite = false;
  // Points at a Dataref, so it must be rendered before that object is destroyed.
  JournalWrite write{};
};
constexpr size_t kJournalLimit = 20000;  // then the older half goes
std::vector<JournalEntry>& JournalEntries() {
  static std::vector<JournalEntry>* entries = [] {
    auto* v = new std::vector<JournalEntry>;
    v->reserve(kJournalLimit);  // once: entries never need the heap after this
    return v;
  }();
  return *entries;
}

// Called with the journal's mutex held, before an entry is added. At 20000 entries the oldest
// 10000 go, so the vector stays within its reserved room and does not reallocate. Dropping half at
// once means the survivors are shifted once in 10000 additions and not at each one.
void MakeRoomInJournal(std::vector<JournalEntry>& entries) {
  if (entries.size() >= kJournalLimit)
    entries.erase(entries.begin(), entries.begin() + kJournalLimit / 2);
}

// Reads the path and types through w.ref, so the dataref must still exist. A Changed write of
// element 2 from 0 to 1 gives "dataref <path>[2] = 1 (was 0)".
std::string RenderWrite(const JournalWrite& w) {
  const Dataref& d = *w.ref;
  switch (w.kind) {
    case JournalWrite::Changed: {
      std::string name = d.path;
      if (d.types & (xplmType_IntArray | xplmType_FloatArray))
        name += "[" + std::to_string(w.index) + "]";
      return "dataref " + name + " = " + FormatNumber(w.a) + " (was " + FormatNumber(w.b) + ")";
    }
    case JournalWrite::AccessorValue:
      return "dataref " + d.path + " written " + FormatNumber(w.a);
    case JournalWrite::AccessorRange:
      // Here b is a count and the text shows an inclusive range: index 4 with b = 3 gives
      // "[4..6]".
      return "dataref " + d.path + " written [" + std::to_string(w.index) + ".." +
             std::to_string(w.index + static_cast<int>(w.b) - 1) + "]";
  }
  return {};
}

// The caller holds the journal's mutex. Entries are rendered in place, so their order is kept, and
// with isWrite cleared TakeJournal no longer follows the dataref pointer.
void SettleLocked(std::vector<JournalEntry>& entries) {
  for (JournalEntry& e : entries)
    if (e.isWrite) {
      e.text = RenderWrite(e.write);
      e.isWrite = false;
    }
}

// On the heap and never destroyed: RemoveRoots, run by atexit, still uses the list, and a plain
// static first built after that registration would be destroyed before it runs.
std::vector<std::string>& RootsToRemove() {
  static std::vector<std::string>* roots = new std::vector<std::string>;
  return *roots;
}

// Lines logged after this still reach the copy in memory, as AppendLog tests the file pointer.
void CloseLogFile() {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogState& log = Log();
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
}

constexpr const char* kRootPrefix = "xpsim-";
constexpr const char* kKeptMark = "xpsim-kept";  // a root asked to stay is never swept

void RemoveRoots() {
  std::error_code ec;
  if (S().keepRoots) {
    // The empty mark file makes SweepEndedRoots in later processes pass over this folder once the
    // present process has ended.
    for (const std::string& r : RootsToRemove())
      if (FILE* mark = std::fopen((r + "/" + kKeptMark).c_str(), "w")) std::fclose(mark);
    return;
  }
  CloseLogFile();  // Windows removes no open file
  // The error-code form keeps a failed removal from throwing, which matters because this also runs
  // as an atexit handler.
  for (const std::string& r : RootsToRemove()) fs::remove_all(r, ec);
  RootsToRemove().clear();
}

// Roots carry their process's id: those of processes that were killed or left by _exit (kill
// tests, forked children) are removed by the next simulator rather than left to fill the disk.
void SweepEndedRoots() {
  std::error_code ec;
  const size_t prefix = std::strlen(kRootPrefix);
  // Collected first and removed after the walk, because deleting entries under a running
  // directory_iterator makes it unspecified what it still visits.
  std::vector<fs::path> ended;
  for (fs::directory_iterator it(TemporaryBase(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix, kRootPrefix) != 0) continue;
    // For "xpsim-1234-ab" the scan runs from index 6 to the '-' at index 10, so 1234 is the
    // process id. The limit of ten digits keeps the number well within strtoll's range.
    size_t digits = prefix;
    while (digits < name.size() && digits - prefix < 10 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == prefix || digits >= name.size() || name[digits] != '-') continue;
    if (ProcessEnded(std::strtoll(name.c_str() + prefix, nullptr, 10)) && !fs::exists(it->path() / kKeptMark, ec)) ended.push_back(it->path());
  }
  for (const fs::path& root : ended) fs::remove_all(root, ec);
}

// The folder is recorded without its final separator but returned with one, since the path
// functions below append names directly to Sim::root.
std::string MakeRoot() {
  std::string root = MakeTemporaryFolder(kRootPrefix);
  fs::create_directories(root + "/Resources/plugins");
  RootsToRemove().push_back(root);
  return root + kDirectorySeparator;
}

// AddFrameHook and AddResetHook each fill one member and leave the other empty, so whoever runs
// hooks tests the member first. Both kinds share one id sequence, which lets RemoveHook serve
// either.
struct Hook {
  std::function<void(long)> frame;
  std::function<void()> reset;
};
// Ordered by id, so hooks run in the order they were added. Resets do not clear it.
std::map<int, Hook>& Hooks() {
  static std::map<int, Hook>* hooks = new std::map<int, Hook>;
  return *hooks;
}
int nextHook = 1;

// The order matters: the plugin is unloaded while the state it may call into still exists, then
// the state is emptied, then a new root and log are made, and only then are reactions installed
// and reset hooks run. The session pointer must be set already, as several steps reach it through
// S().
void DoReset(Sim& s, const std::string& profile) {
  if (CurrentPluginState() != PluginState::None) UnloadPlugin();
  ResetDatarefs(profile);  // first: an unknown profile changes nothing else
  s.loops.clear();
  s.frame = 0;
  s.time = 0;
  s.rateFrame = 0;
  s.rateTime = 0;
  s.fps = 60;
  s.lastLoopTime = 0;
  s.inFlightLoop = false;
  s.runningLoop = nullptr;
  ResetWidgets();
  ResetGraphics();
  s.windows.clear();
  s.windowHandles.clear();
  s.drawingWindow = nullptr;
  s.drawing = false;
  s.drawnTexts.clear();
  s.frameTexts.clear();
  s.drawnBoxes.clear();
  s.frameBoxes.clear();
  s.shownText.clear();
  s.mouseWindow = nullptr;
  s.mouseX = s.mouseY = 0;
  s.screenW = 1920;
  s.screenH = 1080;
  s.menus.clear();
  s.menuHandles.clear();
  auto plugins = std::make_unique<Menu>();
  plugins->name = "Plugins";
  // The raw pointer is taken before the move; moving the unique_ptr into the vector leaves the
  // Menu at the same address.
  s.pluginsMenu = plugins.get();
  s.menuHandles.insert(plugins.get());
  s.menus.push_back(std::move(plugins));
  s.keys.clear();
  s.buttons.clear();
  s.held.clear();
  ResetCommands();
  s.keyReactions.clear();
  s.buttonReactions.clear();
  // Cleared before ProfileVersions, which returns early while it is set. Versions given through
  // SetVersions thus end with the reset.
  s.versionsSet = false;
  ProfileVersions(profile);
  s.hostId = xplm_Host_XPlane;
  s.warnings.clear();
  // Must come before MakeRoot, which adds the new root to the very list that is removed here.
  RemoveRoots();
  s.root = MakeRoot();
  ResetLog(s.root + "Log.txt");
  s.aircraftPath = s.root + kDefaultAircraft;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s.aircraftPath).parent_path(), ec);
  {
    std::lock_guard<std::mutex> lock(JournalMutex());
    // Cleared this late so that lines from unloading the plugin do not show up in the new session.
    // clear() keeps the reserved capacity that MakeRoomInJournal relies on.
    JournalEntries().clear();
  }
  InstallDefaultReactions();
  for (auto& [id, hook] : Hooks())
    if (hook.reset) hook.reset();
}

}  // namespace

// The datarefs of a profile come from one X-Plane: report that X-Plane's versions too.
void ProfileVersions(const std::string& profile) {
  Sim& s = S();
  if (s.versionsSet) return;
  // Any profile name other than "xp12" reports the 11550 and 303 pair.
  const bool xp12 = profile == "xp12";
  s.xplaneVersion = xp12 ? 12100 : 11550;
  s.xplmVersion = xp12 ? 410 : 303;
}

Sim* gSim = nullptr;

// The slow path of S(), taken on the first call. The thread making that call is recorded as the
// main one, so a program must first touch the session from its main thread.
Sim& MakeSim() {
  if (!gSim) {
    // Assigned before DoReset is called: that function gets back here through S(), and with a null
    // pointer it would start making a second session.
    gSim = new Sim;  // lives for the process: plugins' static destructors may still call in
    {
      std::lock_guard<std::mutex> lock(LogMutex());
      Log().mainThread = std::this_thread::get_id();
    }
    // Unset, empty or beginning with '0' means the roots are removed; "1" or "yes" keeps them.
    if (const char* keep = std::getenv("XPSIM_KEEP_ROOT")) gSim->keepRoots = *keep && *keep != '0';
    try {
      SweepEndedRoots();
    } catch (const std::exception&) {
      // no temporary folder: making the root says so
    }
    std::atexit(RemoveRoots);
    DoReset(*gSim, "xp12");
  }
  return *gSim;
}

// Opening with "w" starts an empty file. If it cannot be opened the pointer is null and the log
// lives in memory only.
void ResetLog(const std::string& path) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogState& log = Log();
  if (log.file) std::fclose(log.file);
  log.file = std::fopen(path.c_str(), "w");
  log.text.clear();
  log.offThreadCall.clear();
  log.guardFailures.clear();
}

void NoteOffThreadCall(const char* call) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogState& log = Log();
  if (std::this_thread::get_id() != log.mainThread && log.offThreadCall.empty())
    log.offThreadCall = std::string(call) + " called from a thread other than the main one";
}

// Flushed at each call so the file is complete even if the process is killed. The journal entry is
// made after the log's lock is released.
void AppendLog(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(LogMutex());
    LogState& log = Log();
    log.text += text;
    if (log.file) {
      std::fwrite(text.data(), 1, text.size(), log.file);
      std::fflush(log.file);
    }
  }
  // Only trailing line ends go, since a journal entry is a line by itself: "Hello\r\n" becomes
  // "log: Hello".
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Journal("log: " + line);
}

// Each call is searched on its own, so a message split over two calls is not recognised.
void NoteGuardFailures(const std::string& text) {
  // What XPOV's guards log on catching an exception: "XPOV: <what> (in <where>); that
  // step was skipped". The plugin goes on, so only the log tells.
  static const std::string kStart = "XPOV: ", kEnd = "); that step was skipped";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The length test comes first: it ensures that the subtraction for the end comparison cannot
    // wrap. "XPOV: bad value (in Draw); that step was skipped" passes all four tests.
    if (line.size() <= kStart.size() + kEnd.size() || line.compare(0, kStart.size(), kStart) != 0 ||
        line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) != 0 || line.find(" (in ") == std::string::npos)
      continue;
    std::lock_guard<std::mutex> lock(LogMutex());
    std::vector<std::string>& seen = Log().guardFailures;
    if (std::find(seen.begin(), seen.end(), line) == seen.end()) seen.push_back(std::move(line));
  }
}

void Journal(std::string line) {
  std::lock_guard<std::mutex> lock(JournalMutex());
  std::vector<JournalEntry>& entries = JournalEntries();
  MakeRoomInJournal(entries);
  entries.emplace_back().text = std::move(line);
}

void JournalDatarefWrite(const JournalWrite& write) {
  std::lock_guard<std::mutex> lock(JournalMutex());
  std::vector<JournalEntry>& entries = JournalEntries();
  MakeRoomInJournal(entries);
  JournalEntry& e = entries.emplace_back();
  e.isWrite = true;
  e.write = write;
}

void SettleJournalWrites() {
  std::lock_guard<std::mutex> lock(JournalMutex());
  SettleLocked(JournalEntries());
}

// The warnings list has no lock, so this belongs to the main thread. That is why NoteOffThreadCall
// parks its text in LogState instead of calling this.
void Warn(std::string line) {
  Journal("WARNING: " + line);
  S().warnings.push_back(std::move(line));
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Whole numbers below 1e15 in size print without a point, others with seven significant digits: 3
// gives "3", one third gives "0.3333333". NaN and infinity fail the first test and go through
// "%.7g".
std::string FormatNumber(double v) {
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

}  // namespace detail

using namespace detail;

void Reset(const std::string& profile) {
  Sim& s = S();
  DoReset(s, profile);
}

const std::string& Profile() { return S().profile; }

std::vector<std::string> TakeJournal() {
  // Called for its effect, before the lock: making the session resets it, and DoReset takes this
  // same non-recursive mutex.
  S();
  std::lock_guard<std::mutex> lock(JournalMutex());
  std::vector<JournalEntry>& entries = JournalEntries();
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (JournalEntry& e : entries) out.push_back(e.isWrite ? RenderWrite(e.write) : std::move(e.text));
  entries.clear();  // keeps its room
  return out;
}

// The off-thread note is swapped out under the lock and turned into a warning after it. The result
// refers to the live list, which later warnings extend and a reset empties.
const std::vector<std::string>& Warnings() {
  Sim& s = S();
  std::string offThread;
  {
    std::lock_guard<std::mutex> lock(LogMutex());
    offThread.swap(Log().offThreadCall);
  }
  if (!offThread.empty()) Warn(offThread);
  return s.warnings;
}

void SetVersions(int xplane, int xplm) {
  S().xplaneVersion = xplane;
  S().xplmVersion = xplm;
  S().versionsSet = true;
}
void SetHostId(int host) { S().hostId = host; }
int XPlaneVersion() { return S().xplaneVersion; }

std::string RootPath() { return S().root; }
void UseRoot(const std::string& root) {
  Sim& s = S();
  // Needed besides RemoveRoots, which returns before closing the file when roots are kept.
  CloseLogFile();  // its Log.txt is the other process's: this one's lines stay in LogText alone
  RemoveRoots();  // this process's own, now unused
  s.root = root;
}
std::string PluginsPath() { return S().root + "Resources/plugins/"; }
std::string SettingsPath() { return PluginsPath() + "XPOV.ini"; }
std::string ProfilePath(const std::string& name) { return PluginsPath() + "XPOV/profiles/" + name + ".ini"; }

// A relative path is taken below the root. Only the folder is created, not the .acf file.
void SetUserAircraft(const std::string& acfPath) {
  Sim& s = S();
  const std::filesystem::path path(acfPath);
  s.aircraftPath = path.is_absolute() ? acfPath : s.root + acfPath;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s.aircraftPath).parent_path(), ec);
}

std::string UserAircraftPath() { return S().aircraftPath; }

void LoadUserAircraft(const std::string& acfPath) {
  // Set before the message goes out, so a plugin that asks for the aircraft while handling it gets
  // the new path.
  SetUserAircraft(acfPath);
  SendMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, 0);
}
std::string LogPath() { return S().root + "Log.txt"; }
void KeepRoots(bool keep) { S().keepRoots = keep; }

std::string LogText() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return Log().text;
}

std::vector<std::string> GuardFailures() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return Log().guardFailures;
}

std::vector<std::string> TakeGuardFailures(const std::string& part) {
  std::lock_guard<std::mutex> lock(LogMutex());
  std::vector<std::string>& all = Log().guardFailures;
  std::vector<std::string> taken;
  // Lines without the part move to the front and matching ones to the back, both in their old
  // order; the back is then moved out and erased.
  auto kept = std::stable_partition(all.begin(), all.end(), [&](const std::string& line) {
    return line.find(part) == std::string::npos;
  });
  taken.assign(std::make_move_iterator(kept), std::make_move_iterator(all.end()));
  all.erase(kept, all.end());
  return taken;
}

int AddFrameHook(std::function<void(long frame)> hook) {
  int id = nextHook++;
  Hooks()[id].frame = std::move(hook);
  return id;
}
int AddResetHook(std::function<void()> hook) {
  int id = nextHook++;
  Hooks()[id].reset = std::move(hook);
  return id;
}
void RemoveHook(int id) { Hooks().erase(id); }

namespace detail {
// Because of the copy, a hook removed by another during this frame still runs once more, and one
// added now starts with the next frame.
void RunFrameHooks(long frame) {
  // Copy: a hook may remove itself.
  std::map<int, Hook> hooks = Hooks();
  for (auto& [id, hook] : hooks)
    if (hook.frame) hook.frame(frame);
}
}  // namespace detail

}  // namespace xpsim

// ---- Utilities of the SDK: log, paths, versions -----------------------------------------
using namespace xpsim;
using namespace xpsim::detail;

// None of these steps touches Sim, only the mutex-guarded log and journal, so a call from another
// thread is recorded without racing on session state.
void XPLMDebugString(const char* inString) {
  NoteOffThreadCall("XPLMDebugString");
  if (!inString) return;
  AppendLog(inString);
  NoteGuardFailures(inString);
}

void XPLMGetSystemPath(char* outSystemPath) {
  if (!outSystemPath) return;
  const std::string& root = S().root;
  // Writes at most 511 bytes and a terminator, so the caller's buffer must hold 512.
  const size_t n = std::min<size_t>(root.size(), 511);
  std::memcpy(outSystemPath, root.c_str(), n);
  outSystemPath[n] = '\0';
}

const char* XPLMGetDirectorySeparator(void) { return kDirectorySeparator; }

void XPLMGetNthAircraftModel(int inIndex, char* outFileName, char* outPath) {
  // Only the user's aircraft flies here; other indexes name no aircraft.
  const std::string path = inIndex == 0 ? S().aircraftPath : std::string();
  // Accepts both kinds of slash, whatever the platform. With none in the path, the whole of it is
  // the file name.
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Each buffer must hold 256 bytes; longer text is cut to 255 characters and terminated.
  if (outFileName) std::snprintf(outFileName, 256, "%s", name.c_str());
  if (outPath) std::snprintf(outPath, 256, "%s", path.c_str());
}

void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion,
                     XPLMHostApplicationID* outHostID) {
  Sim& s = S();
  if (outXPlaneVersion) *outXPlaneVersion = s.xplaneVersion;
  if (outXPLMVersion) *outXPLMVersion = s.xplmVersion;
  if (outHostID) *outHostID = s.hostId;
}
