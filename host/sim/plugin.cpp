// Loading XPOV.xpl as X-Plane does: installed under Resources/plugins, dlopen (LoadLibrary
// on Windows), the five entry points called in X-Plane's order, and cleaning up what the
// plugin left behind when it is unloaded (its code is gone after dlclose).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "os.h"
#include "state.h"

namespace fs = std::filesystem;

namespace xpsim::detail {

namespace {

using StartFn = int (*)(char*, char*, char*);
using VoidFn = void (*)();
using EnableFn = int (*)();
using MessageFn = void (*)(XPLMPluginID, int, void*);

struct Loaded {
  void* handle = nullptr;
  std::string path;
  StartFn start = nullptr;
  VoidFn stop = nullptr;
  EnableFn enable = nullptr;
  VoidFn disable = nullptr;
  MessageFn message = nullptr;
  PluginState state = PluginState::None;
  PluginInfo info;
  std::string pluginPath;  // where EnsurePluginEnabled loads from
};

Loaded& P() {
  static Loaded* p = new Loaded;
  return *p;
}

// X-Plane forgets a plugin's flight loops, windows, menus and widgets when it goes, and
// orphans its datarefs.
void PurgePlugin() {
  Sim& s = S();
  s.loops.erase(std::remove_if(s.loops.begin(), s.loops.end(),
                               [](const std::unique_ptr<FlightLoop>& l) { return l->byPlugin; }),
                s.loops.end());
  PurgePluginWidgets();
  for (auto& w : s.windows)
    if (w->alive && w->byPlugin) DestroyWindowObject(w.get());
  for (auto& m : s.menus)
    if (m->alive && m->byPlugin) KillMenu(m.get());
  for (auto& m : s.menus)
    if (m->alive)
      m->items.erase(std::remove_if(m->items.begin(), m->items.end(),
                                    [](const MenuItem& i) { return i.byPlugin; }),
                     m->items.end());
  int withdrawn = 0;
  ForEachDataref([&](Dataref& d) {
    if (d.owned && !d.orphaned && d.byPlugin) {
      d.orphaned = true;
      d.geti = nullptr;
      d.seti = nullptr;
      d.getf = nullptr;
      d.setf = nullptr;
      d.getd = nullptr;
      d.setd = nullptr;
      d.getvi = nullptr;
      d.setvi = nullptr;
      d.getvf = nullptr;
      d.setvf = nullptr;
      d.getb = nullptr;
      d.setb = nullptr;
      ++withdrawn;
    }
  });
  if (withdrawn) Journal("the plugin's " + std::to_string(withdrawn) + " datarefs are orphaned");
}

}  // namespace
}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

void SetPluginPath(const std::string& xplPath) { P().pluginPath = xplPath; }
const std::string& PluginPathSetting() { return P().pluginPath; }
PluginState CurrentPluginState() { return P().state; }
const PluginInfo& LoadedPluginInfo() { return P().info; }
std::string InstalledPluginPath() { return P().path; }

bool LoadPlugin(const std::string& xplPath, std::string& error) {
  if (P().state != PluginState::None) UnloadPlugin();
  std::error_code ec;
  if (!fs::is_regular_file(xplPath, ec)) {
    error = "no plugin file " + xplPath;
    return false;
  }
  const std::string dir = PluginsPath() + "XPOV/" + kPluginPlatformFolder + "/";
  const std::string dest = dir + "XPOV.xpl";
  // Copy beside it and rename over it: a plugin file still mapped keeps its own inode.
  fs::create_directories(dir, ec);
  if (!ec) fs::copy_file(xplPath, dest + ".part", fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(dest + ".part", dest, ec);
  if (ec) {
    error = "cannot install " + xplPath + " as " + dest + ": " + ec.message();
    return false;
  }
  std::string loadFrom = dest;
#if defined(__SANITIZE_ADDRESS__)
  // The code stays mapped after dlclose under the leak checker (OpenLibrary). A second load
  // from the same folder then needs a name of its own, or dlopen hands back the old instance.
  static std::set<std::string> mapped;
  if (!mapped.insert(dest).second) {
    loadFrom = dir + "XPOV-" + std::to_string(mapped.size()) + ".xpl";
    fs::copy_file(dest, loadFrom, fs::copy_options::overwrite_existing, ec);
    mapped.insert(loadFrom);
  }
#endif
  std::string why;
  void* handle = OpenLibrary(loadFrom, why);
  if (!handle) {
    error = "cannot load " + dest + ": " + why;
    // X-Plane's own line; the loader's text starts with the file.
    AppendLog("dlerror:" + why + "\n");
    return false;
  }
  Loaded& p = P();
  struct Entry {
    const char* name;
    void** slot;
  } entries[] = {
      {"XPluginStart", reinterpret_cast<void**>(&p.start)},
      {"XPluginStop", reinterpret_cast<void**>(&p.stop)},
      {"XPluginEnable", reinterpret_cast<void**>(&p.enable)},
      {"XPluginDisable", reinterpret_cast<void**>(&p.disable)},
      {"XPluginReceiveMessage", reinterpret_cast<void**>(&p.message)},
  };
  for (const Entry& e : entries) {
    *e.slot = LibrarySymbol(handle, e.name);
    if (!*e.slot) {
      error = dest + " lacks the entry point " + e.name;
      CloseLibrary(handle);
      p.start = nullptr;
      p.stop = p.disable = nullptr;
      p.enable = nullptr;
      p.message = nullptr;
      return false;
    }
  }
  p.handle = handle;
  p.path = dest;
  p.info = {};
  p.state = PluginState::Loaded;
  Journal("plugin " + dest + " loaded");
  return true;
}

bool StartPlugin() {
  Loaded& p = P();
  if (p.state != PluginState::Loaded) return false;
  // X-Plane's buffers are 256 bytes; a plugin writing more overruns them there too.
  char name[256] = {}, sig[256] = {}, desc[256] = {};
  int ok = p.start(name, sig, desc);
  name[255] = sig[255] = desc[255] = '\0';
  p.info = {name, sig, desc};
  if (!ok) {
    AppendLog("Plugin " + p.path + " failed to start (XPluginStart returned 0).\n");
    Journal("plugin start failed");
    p.state = PluginState::Stopped;  // X-Plane unloads it without XPluginStop
    UnloadPlugin();
    return false;
  }
  p.state = PluginState::Started;
  AppendLog("Loaded: " + p.path + " (" + p.info.signature + ").\n");
  Journal("plugin started: " + Quote(p.info.name) + ", " + Quote(p.info.signature) + ", " +
          Quote(p.info.description));
  return true;
}

bool EnablePlugin() {
  Loaded& p = P();
  if (p.state != PluginState::Started && p.state != PluginState::Disabled) return false;
  int ok = p.enable();
  p.state = ok ? PluginState::Enabled : PluginState::Disabled;
  Journal(ok ? "plugin enabled" : "plugin refused to enable");
  return ok != 0;
}

void DisablePlugin() {
  Loaded& p = P();
  if (p.state != PluginState::Enabled) return;
  p.disable();
  p.state = PluginState::Disabled;
  Journal("plugin disabled");
}

void StopPlugin() {
  Loaded& p = P();
  if (p.state == PluginState::Enabled) DisablePlugin();
  if (p.state != PluginState::Started && p.state != PluginState::Disabled) return;
  p.stop();
  p.state = PluginState::Stopped;
  Journal("plugin stopped");
  // X-Plane keeps a pressed command button pressed: every press must be released.
  for (int button : S().held)
    Warn("command button " + (ButtonName(button).empty() ? "#" + std::to_string(button) : ButtonName(button)) +
         " is still pressed after XPluginStop");
}

void UnloadPlugin() {
  Loaded& p = P();
  if (p.state == PluginState::None) return;
  StopPlugin();
  PurgePlugin();
  CloseLibrary(p.handle);
  p.handle = nullptr;
  p.start = nullptr;
  p.stop = p.disable = nullptr;
  p.enable = nullptr;
  p.message = nullptr;
  p.state = PluginState::None;
  Journal("plugin unloaded");
}

void SendMessage(int from, int message, intptr_t param) {
  Loaded& p = P();
  if (p.state != PluginState::Enabled) return;  // X-Plane sends to enabled plugins only
  Journal("message " + std::to_string(message) + " (param " + std::to_string(param) +
          ") sent from " + std::to_string(from));
  p.message(from, message, reinterpret_cast<void*>(param));
}

bool EnsurePluginEnabled(std::string& error) {
  Loaded& p = P();
  if (p.state == PluginState::None) {
    if (p.pluginPath.empty()) {
      error = "no plugin to load (give --plugin)";
      return false;
    }
    if (!LoadPlugin(p.pluginPath, error)) return false;
  }
  if (p.state == PluginState::Loaded) {
    if (!StartPlugin()) {
      error = "XPluginStart returned 0";
      return false;
    }
    EnablePlugin();
  }
  if (p.state == PluginState::Stopped) {
    error = "the plugin is stopped";
    return false;
  }
  return true;
}

}  // namespace xpsim
