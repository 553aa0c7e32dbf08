// The host's own scenario steps: setup, the plugin's life, time, datarefs, settings file,
// menus, mouse, messages, log, drawn text, key strokes and command buttons.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdk/xplm.h"
#include "xpsim/scenario.h"
#include "xpsim/sim.h"

namespace xpsim {
namespace {

using Args = const std::vector<std::string>&;

// Returns false so that a step can write "return held || Fail(ctx, ...)": the message is then
// built only when the test fails. It replaces an error already set, so where a caller of ParseInt
// or ParseNumber calls Fail afterwards, the step's own wording is what the runner prints.
bool Fail(StepContext& ctx, std::string why) {
  ctx.error = std::move(why);
  return false;
}

// Both bounds are inclusive and count the words after the verb. A quoted text or a whole <<TAG
// block is one word, whatever its length.
bool Count(StepContext& ctx, size_t lo, size_t hi) {
  if (ctx.args.size() >= lo && ctx.args.size() <= hi) return true;
  return Fail(ctx, "wrong number of words after the step (see xpov-sim --help)");
}

// How many words a step takes after its verb, and which of them are numbers: checked
// before the file runs, and again when the step runs.
struct Words {
  // With lo equal to hi the count is exact; a wider range leaves the last words optional.
  size_t lo, hi;
  // Zero-based positions in ctx.args. A position past the words given is skipped, so an optional
  // number can be listed too: "version 11550" holds with {0, 1}.
  std::vector<size_t> numbers = {};
};

// The count is tested first, then the form of the numbers. ParseNumber also takes fractions, so a
// step that needs a whole number still has to call ParseInt itself.
bool WordsHold(StepContext& ctx, const Words& w) {
  if (!Count(ctx, w.lo, w.hi)) return false;
  // The parsed value is dropped here, since only its form counts; the step parses the word again
  // into its own variable.
  double ignored = 0;
  for (size_t i : w.numbers)
    if (i < ctx.args.size() && !ParseNumber(ctx, ctx.args[i], ignored)) return false;
  return true;
}

// Registers a step whose words are checked; check, when given, judges them further.
void Step(const char* verb, const char* usage, Words words, StepFn run, StepFn check = {}) {
  // Both functions begin with WordsHold, so run and check may read ctx.args up to the lower bound
  // without testing the size. The lambdas hold copies of words, run and check, because the
  // registry keeps them long after this call has returned.
  RegisterStep(
      verb, usage, [words, run](StepContext& ctx) { return WordsHold(ctx, words) && run(ctx); },
      [words, check](StepContext& ctx) { return WordsHold(ctx, words) && (!check || check(ctx)); });
}

// Nine significant digits without trailing zeros, which hides the rounding of doubles in messages:
// 0.1 + 0.2 is told as 0.3, and 250 as 250.
std::string Num(double v) {
  std::ostringstream o;
  o.precision(9);
  o << v;
  return o.str();
}

// Newlines are shown as \n, so that the text of a whole file quoted in an error takes up one line
// of the report.
std::string Q(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

// Only the state None passes, so a plugin that was merely loaded, or has been stopped, is too late
// as well. The failure is fatal: the runner skips the rest of the file, whose steps were written
// for a setup that did not come about.
bool BeforeStart(StepContext& ctx) {
  if (CurrentPluginState() == PluginState::None) return true;
  ctx.fatal = true;
  return Fail(ctx, "this step must come before the plugin is loaded");
}

// "path[3]" -> path, 3
bool DatarefArg(StepContext& ctx, const std::string& word, std::string& path, int& index) {
  // A path without brackets means element 0, so callers treat single values and arrays alike.
  index = 0;
  path = word;
  size_t open = word.find('[');
  if (open == std::string::npos) return true;
  long i = 0;
  // The test for ']' must come first: it proves that the word has at least two characters from '['
  // on, so the length passed to substr cannot wrap around. For "path[3]", open is 4 and the size
  // 7, so one character from position 5 is taken: "3". "path[]" gives an empty word, which
  // ParseInt refuses.
  if (word.back() != ']' || !ParseInt(ctx, word.substr(open + 1, word.size() - open - 2), i) || i < 0)
    return Fail(ctx, "bad dataref element '" + word + "' (path[index])");
  path = word.substr(0, open);
  index = static_cast<int>(i);
  return true;
}

// Whether the file could be opened is told through exists, since an empty file and an absent one
// both return an empty string. Binary mode keeps the '\r' of CRLF files; Lines drops it where
// lines are compared.
std::string ReadFile(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text "a\r\nb" and the text "a\nb\n" both give the lines a and b. Empty lines in between are
// kept, and an empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// A whole line in the file at path (want) or none such (!want); label names the file.
bool ExpectLine(StepContext& ctx, const std::string& path, const std::string& label,
                const std::string& line, bool want) {
  // A missing file fails only when the line is wanted; when it is not, the empty text has no lines
  // and the step holds.
  bool exists = false;
  const std::string text = ReadFile(path, exists);
  if (want && !exists) return Fail(ctx, "expected " + label + " with the line " + Q(line) + ", there is no " + label);
  bool seen = false;
  // The line must be equal as a whole, blanks at either end included; a part of it does not count.
  for (const std::string& l : Lines(text)) seen = seen || l == line;
  if (seen == want) return true;
  return Fail(ctx, std::string(want ? "expected the line " : "expected no line ") + Q(line) + " in " + label +
                       ", saw " + Q(text));
}

// The text is read only for the message, so that a failure shows what was written and not just
// that a file was there.
bool ExpectNoFile(StepContext& ctx, const std::string& path, const std::string& label) {
  bool exists = false;
  const std::string text = ReadFile(path, exists);
  return !exists || Fail(ctx, "expected no " + label + ", saw " + Q(text));
}

bool WriteWhole(StepContext& ctx, const std::string& path, const std::string& label, const std::string& text) {
  std::error_code ec;
  // The error code is not looked at: folders that exist already are no error, and when one could
  // not be made the open below fails.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Truncates, so a second write replaces the file and nothing of a longer earlier text stays
  // behind its end.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // A stream that could not be opened stays in its failed state through the write, so testing here
  // covers the open as well.
  if (!f) return Fail(ctx, "cannot write " + path);
  *ctx.out << "      " << label << " written (" << Lines(text).size() << " lines)\n";
  return true;
}

// Judges nothing, so a missing file is told as "none" and is no failure. The text goes to ctx.out,
// which discards it when the runner does not narrate.
void ShowFile(StepContext& ctx, const std::string& path, const std::string& label) {
  bool exists = false;
  const std::string text = ReadFile(path, exists);
  if (!exists) {
    *ctx.out << "  " << label << ": none\n";
    return;
  }
  *ctx.out << "  " << label << ":\n";
  for (const std::string& line : Lines(text)) *ctx.out << "    " << line << "\n";
}

// The name used in messages only; the file itself is found through ProfilePath.
std::string ProfileLabel(const std::string& name) { return "XPOV/profiles/" + name + ".ini"; }

// A key or button by name (xplm_key_otto_hdg, otto_hdg) or number.
bool KeyArg(StepContext& ctx, const std::string& word, int& id) {
  // Negative means unknown, and 0 is a valid id. The id is written even when the word is refused,
  // so callers must look at the result before they use it.
  id = KeyIdByName(word);
  return id >= 0 || Fail(ctx, "unknown key '" + word + "'");
}
bool ButtonArg(StepContext& ctx, const std::string& word, int& id) {
  id = ButtonIdByName(word);
  return id >= 0 || Fail(ctx, "unknown command button '" + word + "'");
}

// Lists the strokes as name@frame, in recorded order, for the "saw" part of a failure. The frame
// numbers show whether a key came late, twice or not at all.
std::string KeysSeen() {
  std::string s;
  for (const KeyStroke& k : KeyStrokes()) s += (s.empty() ? "" : ", ") + KeyName(k.key) + "@" + std::to_string(k.frame);
  return s.empty() ? "no key strokes" : s;
}
// The same for command buttons, with press and release told apart: a command whose release is
// missing shows up at once.
std::string ButtonsSeen() {
  std::string s;
  for (const ButtonEvent& b : ButtonEvents())
    s += (s.empty() ? "" : ", ") + ButtonName(b.button) + (b.pressed ? " press" : " release") + "@" +
         std::to_string(b.frame);
  return s.empty() ? "no command buttons" : s;
}
std::string TextsSeen() {
  std::string s;
  for (const DrawnText& t : DrawnTexts())
    s += (s.empty() ? "" : ", ") + Q(t.text) + " at " + std::to_string(t.x) + "," + std::to_string(t.y);
  return s.empty() ? "no text drawn in the last frame" : s;
}

// These words are part of the scenario language: "expect plugin" compares its argument with them,
// so changing one changes which files hold.
const char* StateName(PluginState s) {
  switch (s) {
    case PluginState::None: return "unloaded";
    case PluginState::Loaded: return "loaded";
    case PluginState::Started: return "started";
    case PluginState::Enabled: return "enabled";
    case PluginState::Disabled: return "disabled";
    case PluginState::Stopped: return "stopped";
  }
  // The switch has no default on purpose of the warning: a compiler that reports unhandled
  // enumerators can then point here when a state is added.
  return "?";
}

// Takes a name with or without its prefix, or a number; -1 means neither. XPLM_MSG_PLANE_LOADED,
// PLANE_LOADED, 102 and 0x66 all give 102.
int MessageId(const std::string& word) {
  static const std::pair<const char*, int> names[] = {
      {"PLANE_CRASHED", 101}, {"PLANE_LOADED", 102}, {"AIRPORT_LOADED", 103},
      {"SCENERY_LOADED", 104}, {"AIRPLANE_COUNT_CHANGED", 105}, {"PLANE_UNLOADED", 106},
      {"WILL_WRITE_PREFS", 107}, {"LIVERY_LOADED", 108},
  };
  // The prefix has nine characters. Only w loses it; the number below is parsed from the untouched
  // word, so "XPLM_MSG_102" is refused.
  std::string w = word.rfind("XPLM_MSG_", 0) == 0 ? word.substr(9) : word;
  for (auto& [name, id] : names)
    if (w == name) return id;
  char* end = nullptr;
  // Base 0 lets the prefix of the number choose its base, as ParseInt does: 0x66 is hexadecimal,
  // and a leading 0 means octal.
  long v = std::strtol(word.c_str(), &end, 0);
  return word.empty() || *end ? -1 : static_cast<int>(v);
}

// Counts the key strokes (or button events) that match; optional "count N" at the end.
bool ExpectCount(StepContext& ctx, size_t at, long seen, const std::string& what, const std::string& all) {
  // The argument at is the position where "count" would stand. Without it one event is enough,
  // however many more there are; with it the number must match exactly, so "count 0" demands that
  // there is none.
  if (ctx.args.size() > at) {
    long want = 0;
    // The size is tested first, so that "count" without a number fails here and args[at + 1] is
    // not read past the end.
    if (ctx.args.size() != at + 2 || ctx.args[at] != "count" || !ParseInt(ctx, ctx.args[at + 1], want))
      return Fail(ctx, "expected 'count <n>' after the " + what);
    if (seen != want)
      return Fail(ctx, "expected " + std::to_string(want) + " " + what + ", saw " + std::to_string(seen) + " (" + all + ")");
    return true;
  }
  return seen > 0 || Fail(ctx, "expected " + what + ", saw " + all);
}

// The order of the registrations does not decide which step a line means, because Match takes the
// longest verb that fits: "expect settings line" wins over any shorter one. Only for two equal
// verbs would it matter, and then the first one registered stays.
void Register() {
  // ---- Setup ------------------------------------------------------------------------
  Step("profile", "profile <xp12|xp11|legacy>   (before the plugin loads)", Words{1, 1}, [](StepContext& ctx) {
    // Comes before SetProfile, so that a refused step leaves the datarefs as they were.
    if (!BeforeStart(ctx)) return false;
    if (!SetProfile(ctx.args[0])) return Fail(ctx, "unknown profile '" + ctx.args[0] + "'");
    *ctx.out << "      datarefs of profile " << ctx.args[0] << "\n";
    return true;
  }, [](StepContext& ctx) {
    // Looks the name up among the known profiles without setting one, so a misspelled name is
    // reported before any step of the file runs.
    for (const std::string& p : Profiles())
      if (p == ctx.args[0]) return true;
    return Fail(ctx, "unknown profile '" + ctx.args[0] + "' (xp12, xp11 or legacy)");
  });
  Step("version", "version <xplane> [<xplm>]   e.g. version 11550 or version 699", Words{1, 2, {0, 1}}, [](StepContext& ctx) {
    // With one word the second version stays at 410: "version 11550" calls SetVersions(11550,
    // 410).
    long xp = 0, xplm = 410;
    if (!ParseInt(ctx, ctx.args[0], xp)) return false;
    if (ctx.args.size() == 2 && !ParseInt(ctx, ctx.args[1], xplm)) return false;
    SetVersions(static_cast<int>(xp), static_cast<int>(xplm));
    return true;
  });
  Step("frame rate", "frame rate <frames per second>   (default 60)", Words{1, 1, {0}}, [](StepContext& ctx) {
    long fps = 0;
    if (!ParseInt(ctx, ctx.args[0], fps)) return false;
    // WordsHold has only made sure that the word is a number; zero and negative rates are refused
    // here, when the step runs.
    if (fps <= 0) return Fail(ctx, "the frame rate must be positive");
    SetFrameRate(static_cast<int>(fps));
    return true;
  });
  Step("font", "font <width> <height>   what XPLMGetFontDimensions tells of xplmFont_Basic (default 7 12)", Words{2, 2, {0, 1}},
               [](StepContext& ctx) {
                 long w = 0, h = 0;
                 if (!ParseInt(ctx, ctx.args[0], w) || !ParseInt(ctx, ctx.args[1], h)) return false;
                 if (w <= 0 || h <= 0) return Fail(ctx, "a font's width and height must be positive");
                 SetFontDimensions(xplmFont_Basic, static_cast<int>(w), static_cast<int>(h));
                 return true;
               });
  Step("settings", "settings <text|<<END block>   writes XPOV.ini (\\n in quotes for new lines)", Words{1, 1}, [](StepContext& ctx) {
    // An empty text still leaves a file behind, which "expect no settings" tells apart from no
    // file; "no settings" is the step that takes the file away.
    return WriteWhole(ctx, SettingsPath(), "XPOV.ini", ctx.args[0]);
  });
  Step("user profile", "user profile <name> <text|<<END block>   writes XPOV/profiles/<name>.ini", Words{2, 2},
       [](StepContext& ctx) { return WriteWhole(ctx, ProfilePath(ctx.args[0]), ProfileLabel(ctx.args[0]), ctx.args[1]); });
  Step("no settings", "no settings   removes XPOV.ini", Words{0, 0}, [](StepContext&) {
    std::error_code ec;
    // Removing a file that is not there is no error, and this overload reports through ec instead
    // of throwing, so the step can stand in a file whether or not settings were written before.
    std::filesystem::remove(SettingsPath(), ec);
    return true;
  });
  // Registered directly because it takes any number of words and has nothing to check. Each word
  // gets its own line, so a sentence has to be quoted to stay together.
  RegisterStep("say", "say <text>   prints the text when narrating", [](StepContext& ctx) {
    for (const std::string& a : ctx.args) *ctx.out << "      " << a << "\n";
    return true;
  });

  // ---- The plugin ---------------------------------------------------------------------
  Step("load", "load   installs and dlopens the plugin", Words{0, 0}, [](StepContext& ctx) {
    std::string error;
    if (!LoadPlugin(PluginPathSetting(), error)) {
      // Without a loaded plugin the steps that follow have nothing to work on, so the runner ends
      // the file here instead of reporting each of them.
      ctx.fatal = true;
      return Fail(ctx, error);
    }
    return true;
  });
  Step("start", "start [disabled]   XPluginStart, then XPluginEnable unless 'disabled'", Words{0, 1}, [](StepContext& ctx) {
    if (ctx.args.size() == 1 && ctx.args[0] != "disabled") return Fail(ctx, "expected 'start' or 'start disabled'");
    std::string error;
    // Loads the plugin only when none is there, so "load" before "start" is optional. A failed
    // load is fatal, as in the load step.
    if (CurrentPluginState() == PluginState::None && !LoadPlugin(PluginPathSetting(), error)) {
      ctx.fatal = true;
      return Fail(ctx, error);
    }
    // Only a freshly loaded plugin can be started. After "stop" the state is Stopped, so a file
    // has to "unload" first; the next "start" then loads the plugin again.
    if (CurrentPluginState() != PluginState::Loaded)
      return Fail(ctx, std::string("the plugin is already ") + StateName(CurrentPluginState()));
    // Not fatal, unlike a failed load: the file goes on, so later steps can look at what the
    // plugin left or logged when it refused to start.
    if (!StartPlugin()) return Fail(ctx, "XPluginStart returned 0");
    if (ctx.args.empty() && !EnablePlugin()) return Fail(ctx, "XPluginEnable returned 0");
    return true;
  });
  Step("enable", "enable   XPluginEnable (after start disabled or disable)", Words{0, 0}, [](StepContext& ctx) {
    PluginState s = CurrentPluginState();
    // Started is what "start disabled" leaves and Disabled what "disable" leaves. Any other state,
    // Enabled included, fails the step.
    if (s != PluginState::Started && s != PluginState::Disabled)
      return Fail(ctx, std::string("cannot enable a plugin that is ") + StateName(s));
    return EnablePlugin() || Fail(ctx, "XPluginEnable returned 0");
  });
  Step("disable", "disable   XPluginDisable", Words{0, 0}, [](StepContext& ctx) {
    // When this fails on a stopped plugin only this step fails and the file goes on; in any other
    // state RequirePlugin marks the failure as fatal.
    if (!RequirePlugin(ctx)) return false;
    if (CurrentPluginState() != PluginState::Enabled)
      return Fail(ctx, std::string("the plugin is ") + StateName(CurrentPluginState()));
    DisablePlugin();
    return true;
  });
  Step("stop", "stop   XPluginDisable (when enabled), then XPluginStop", Words{0, 0}, [](StepContext& ctx) {
    if (!RequirePlugin(ctx)) return false;
    StopPlugin();
    return true;
  });
  Step("unload", "unload   stops the plugin and dlcloses it", Words{0, 0}, [](StepContext&) {
    // Does not ask for a running plugin first, as that could start one only to unload it. The
    // runner makes the same call at the end of each file it ran to its end or broke off.
    UnloadPlugin();
    return true;
  });
  Step("message", "message <id|PLANE_LOADED...> [<param>] [from <sender>]   (sender 0: X-Plane)", Words{1, 4}, [](StepContext& ctx) {
    if (!RequirePlugin(ctx)) return false;
    int id = MessageId(ctx.args[0]);
    if (id < 0) return Fail(ctx, "unknown message '" + ctx.args[0] + "'");
    long param = 0, from = XPLM_PLUGIN_XPLANE;
    // i walks over the optional words. In "message 102 5 from 3" the 5 becomes param, "from" is
    // found at 2, and 2 + 2 equals the four words given. In "message 102 from 3" the word at 1 is
    // "from", so param stays 0 and i does not move.
    size_t i = 1;
    if (i < ctx.args.size() && ctx.args[i] != "from" && !ParseInt(ctx, ctx.args[i++], param)) return false;
    if (i < ctx.args.size()) {
      // The size must fit before args[i + 1] is read; the same test refuses words left over after
      // the sender.
      if (ctx.args[i] != "from" || i + 2 != ctx.args.size() || !ParseInt(ctx, ctx.args[i + 1], from))
        return Fail(ctx, "expected 'from <sender>'");
    }
    if (CurrentPluginState() != PluginState::Enabled)
      return Fail(ctx, std::string("messages go to enabled plugins; this one is ") + StateName(CurrentPluginState()));
    SendMessage(static_cast<int>(from), id, static_cast<intptr_t>(param));
    return true;
  });
  Step("aircraft", "aircraft <.acf path> [<its own XPOV.ini: text|<<END block>]   loads the user's aircraft\n"
       "    (path from the X-Plane folder; message PLANE_LOADED 0 to an enabled plugin)", Words{1, 2}, [](StepContext& ctx) {
    // The order matters: the path is set first, because the folder is derived from it; then the
    // aircraft's own settings are written; only then is the aircraft loaded, so the file is in
    // place when the plugin hears of it.
    SetUserAircraft(ctx.args[0]);
    const std::string folder = std::filesystem::path(UserAircraftPath()).parent_path().string();
    if (ctx.args.size() == 2 && !WriteWhole(ctx, folder + "/XPOV.ini", "its own XPOV.ini", ctx.args[1])) return false;
    *ctx.out << "      aircraft " << ctx.args[0] << "\n";
    LoadUserAircraft(ctx.args[0]);
    return true;
  });
  Step("expect plugin", "expect plugin <enabled|disabled|started|stopped|loaded|unloaded>\n"
               "expect plugin <name|signature|description> <text>", Words{1, 2}, [](StepContext& ctx) {
    const PluginInfo& info = LoadedPluginInfo();
    // One word asks for the state, two ask for a text the plugin told about itself. "expect plugin
    // name" alone is thus compared with the states and fails.
    if (ctx.args.size() == 1) {
      std::string seen = StateName(CurrentPluginState());
      return seen == ctx.args[0] || Fail(ctx, "expected the plugin " + ctx.args[0] + ", it is " + seen);
    }
    const std::string& field = ctx.args[0];
    // A null pointer stands for an unknown field name, reported below before it could be
    // dereferenced.
    const std::string* seen = field == "name" ? &info.name : field == "signature" ? &info.signature
                              : field == "description" ? &info.description : nullptr;
    if (!seen) return Fail(ctx, "expected name, signature or description, not '" + field + "'");
    return *seen == ctx.args[1] || Fail(ctx, "expected " + field + " " + Q(ctx.args[1]) + ", saw " + Q(*seen));
  });

  // ---- Time ---------------------------------------------------------------------------
  // "<n> [frames|seconds]": how long, and in which unit.
  auto span = [](StepContext& ctx, double& n, bool& frames) {
    // Used by both the check and the run of "run", so a wrong unit or count is found before the
    // file starts, and n and frames are worked out the same way twice.
    if (!ParseNumber(ctx, ctx.args[0], n) || n < 0) return Fail(ctx, "expected a count of frames or seconds");
    const std::string unit = ctx.args.size() == 2 ? ctx.args[1] : "frames";
    frames = unit == "frames" || unit == "frame";
    if (!frames && unit != "seconds" && unit != "second" && unit != "s")
      return Fail(ctx, "expected frames or seconds, not '" + unit + "'");
    // RunFrames takes an int, so a fraction would be cut off unnoticed: "run 2.5" is refused,
    // while "run 2.5 seconds" holds.
    return !frames || n == std::floor(n) || Fail(ctx, "frames come whole");
  };
  Step("run", "run <n> [frames|seconds]   (starts the plugin if needed)", Words{1, 2}, [span](StepContext& ctx) {
    double n = 0;
    bool frames = true;
    if (!span(ctx, n, frames) || !RequirePlugin(ctx)) return false;
    // Read after RequirePlugin, so that any frames passed while the plugin was brought up are not
    // counted as this step's. With 10 frames before and 5 run, the line below tells 11..15.
    const long before = FrameNumber();
    if (frames)
      RunFrames(static_cast<int>(n));
    else
      RunSeconds(n);
    *ctx.out << "      frames " << before + 1 << ".." << FrameNumber() << ", t = " << Num(SimTime()) << " s\n";
    return true;
  }, [span](StepContext& ctx) {
    double n = 0;
    bool frames = true;
    return span(ctx, n, frames);
  });

  // ---- Datarefs -----------------------------------------------------------------------
  Step("set dataref", "set dataref <path>[<index>] <value>   (as the simulator: ignores writability)", Words{2, 2, {1}}, [](StepContext& ctx) {
    std::string path;
    int index = 0;
    double v = 0;
    if (!DatarefArg(ctx, ctx.args[0], path, index) || !ParseNumber(ctx, ctx.args[1], v))
      return false;
    // Existence is tested before the size, so a misspelled path is reported as missing and not as
    // having too few elements.
    if (!HasDataref(path)) return Fail(ctx, "no dataref " + path + " in profile " + Profile());
    // Indexes start at 0: an array of three elements takes [0] to [2], and [3] is refused.
    if (index >= DatarefSize(path)) return Fail(ctx, path + " has " + std::to_string(DatarefSize(path)) + " elements");
    SetValue(path, v, index);
    return true;
  });
  Step("expect dataref", "expect dataref <path>[<index>] <value> [<tolerance>]", Words{2, 3, {1, 2}}, [](StepContext& ctx) {
    std::string path;
    int index = 0;
    // The value -1 marks a tolerance that was not given; a given 0 asks for an exact match.
    double want = 0, tol = -1;
    if (!DatarefArg(ctx, ctx.args[0], path, index) || !ParseNumber(ctx, ctx.args[1], want))
      return false;
    if (ctx.args.size() == 3 && !ParseNumber(ctx, ctx.args[2], tol)) return false;
    if (!HasDataref(path)) return Fail(ctx, "expected " + path + " = " + Num(want) + ", but there is no such dataref");
    if (index >= DatarefSize(path))
      return Fail(ctx, "expected " + ctx.args[0] + " = " + Num(want) + ", but " + path + " has " +
                           std::to_string(DatarefSize(path)) + " element(s)");
    const int types = DatarefTypes(path);
    // Integers must match exactly. Other values get a millionth of the wanted value, but at least
    // 0.0001, since a value kept as a float does not return every digit: 250000 may be off by
    // 0.25, while for 5 the lower bound of 0.0001 applies.
    if (tol < 0) tol = types & (xplmType_Int | xplmType_IntArray) ? 0 : std::max(1e-4, std::fabs(want) * 1e-6);
    const double seen = GetValue(path, index);
    if (std::fabs(seen - want) <= tol) return true;
    return Fail(ctx, "expected " + ctx.args[0] + " = " + Num(want) + (tol > 0 ? " (+-" + Num(tol) + ")" : "") +
                         ", saw " + Num(seen));
  });
  Step("expect no dataref", "expect no dataref <path>   (the simulator does not publish it)", Words{1, 1}, [](StepContext& ctx) {
    // The word is taken as a plain path; an [index] is not split off here.
    return !HasDataref(ctx.args[0]) || Fail(ctx, "expected no dataref " + ctx.args[0] + ", it exists");
  });

  // ---- Settings file ------------------------------------------------------------------
  Step("expect settings line", "expect settings line <line>   (a whole line of XPOV.ini)", Words{1, 1}, [](StepContext& ctx) {
    return ExpectLine(ctx, SettingsPath(), "XPOV.ini", ctx.args[0], true);
  });
  Step("expect no settings line", "expect no settings line <line>", Words{1, 1}, [](StepContext& ctx) {
    return ExpectLine(ctx, SettingsPath(), "XPOV.ini", ctx.args[0], false);
  });
  Step("expect profile line", "expect profile line <name> <line>   (a whole line of XPOV/profiles/<name>.ini)", Words{2, 2},
       [](StepContext& ctx) { return ExpectLine(ctx, ProfilePath(ctx.args[0]), ProfileLabel(ctx.args[0]), ctx.args[1], true); });
  Step("expect no profile line", "expect no profile line <name> <line>", Words{2, 2}, [](StepContext& ctx) {
    return ExpectLine(ctx, ProfilePath(ctx.args[0]), ProfileLabel(ctx.args[0]), ctx.args[1], false);
  });
  Step("expect no profile", "expect no profile <name>   (no XPOV/profiles/<name>.ini)", Words{1, 1}, [](StepContext& ctx) {
    return ExpectNoFile(ctx, ProfilePath(ctx.args[0]), ProfileLabel(ctx.args[0]));
  });
  Step("show profile", "show profile <name>   (when narrating: what XPOV/profiles/<name>.ini holds now)", Words{1, 1},
       [](StepContext& ctx) {
         ShowFile(ctx, ProfilePath(ctx.args[0]), ProfileLabel(ctx.args[0]));
         return true;
       });
  Step("expect settings contains", "expect settings contains <text>", Words{1, 1}, [](StepContext& ctx) {
    bool exists = false;
    std::string text = ReadFile(SettingsPath(), exists);
    if (!exists) return Fail(ctx, "expected XPOV.ini containing " + Q(ctx.args[0]) + ", there is no XPOV.ini");
    // Searches the raw text, so a part of a line is enough and a match may run over line ends. The
    // '\r' of a CRLF file is still in it, unlike in the steps that compare lines.
    return text.find(ctx.args[0]) != std::string::npos ||
           Fail(ctx, "expected XPOV.ini to contain " + Q(ctx.args[0]) + ", saw " + Q(text));
  });
  Step("expect settings equals", "expect settings equals <text|<<END block>", Words{1, 1}, [](StepContext& ctx) {
    bool exists = false;
    std::string text = ReadFile(SettingsPath(), exists);
    // A missing file fails even when the expected text is empty: no file and an empty file are
    // different results.
    if (!exists) return Fail(ctx, "expected XPOV.ini, there is none");
    // Compare line by line, so CRLF and a missing last newline do not matter.
    return Lines(text) == Lines(ctx.args[0]) || Fail(ctx, "expected XPOV.ini to be " + Q(ctx.args[0]) + ", saw " + Q(text));
  });
  Step("show settings", "show settings   (when narrating: what XPOV.ini holds now)", Words{0, 0}, [](StepContext& ctx) {
    ShowFile(ctx, SettingsPath(), "XPOV.ini");
    return true;
  });
  Step("expect no settings", "expect no settings   (no XPOV.ini)", Words{0, 0}, [](StepContext& ctx) {
    return ExpectNoFile(ctx, SettingsPath(), "XPOV.ini");
  });

  // ---- Menus, mouse ---------------------------------------------------------------------
  Step("pick menu", "pick menu <path>   e.g. pick menu \"Plugins/Ovrilo/Assign Functions\"", Words{1, 1}, [](StepContext& ctx) {
    if (!RequirePlugin(ctx)) return false;
    if (PickMenuItem(ctx.args[0])) return true;
    std::string all;
    // Lists the items that exist, so that a renamed or missing menu entry can be told from the
    // message alone.
    for (const std::string& p : MenuItemPaths()) all += (all.empty() ? "" : ", ") + Q(p);
    return Fail(ctx, "no menu item " + Q(ctx.args[0]) + " to pick; items: " + (all.empty() ? "none" : all));
  });
  Step("expect menu", "expect menu <path>", Words{1, 1}, [](StepContext& ctx) {
    if (!RequirePlugin(ctx)) return false;
    std::string all;
    for (const std::string& p : MenuItemPaths()) {
      if (p == ctx.args[0]) return true;
      all += (all.empty() ? "" : ", ") + Q(p);
    }
    return Fail(ctx, "expected menu item " + Q(ctx.args[0]) + ", saw " + (all.empty() ? "none" : all));
  });
  Step("expect no menu", "expect no menu <path>", Words{1, 1}, [](StepContext& ctx) {
    // Does not call RequirePlugin, so the step can follow "stop" or "unload" and show that the
    // items are gone without bringing the plugin back.
    for (const std::string& p : MenuItemPaths())
      if (p == ctx.args[0]) return Fail(ctx, "expected no menu item " + Q(p) + ", it exists");
    return true;
  });
  // Makes the step function for one mouse function. fn is captured by value, because the step
  // outlives this call.
  auto mouse = [](bool (*fn)(int, int)) {
    return [fn](StepContext& ctx) {
      long x = 0, y = 0;
      if (!ParseInt(ctx, ctx.args[0], x) || !ParseInt(ctx, ctx.args[1], y)) return false;
      // Comes after the parsing, so a bad coordinate is reported without starting the plugin.
      if (!RequirePlugin(ctx)) return false;
      // Whether a window took the event is only told when narrating; a click beside all windows
      // does not fail the step.
      bool taken = fn(static_cast<int>(x), static_cast<int>(y));
      *ctx.out << "      " << (taken ? "a window took it" : "no window took it") << "\n";
      return true;
    };
  };
  Step("mouse down", "mouse down <x> <y>", Words{2, 2, {0, 1}}, mouse(MouseDown));
  Step("mouse drag", "mouse drag <x> <y>", Words{2, 2, {0, 1}}, mouse(MouseDrag));
  Step("mouse up", "mouse up <x> <y>", Words{2, 2, {0, 1}}, mouse(MouseUp));
  Step("mouse move", "mouse move <x> <y>   moves the mouse without a button (hover)", Words{2, 2, {0, 1}}, [](StepContext& ctx) {
    long x = 0, y = 0;
    if (!ParseInt(ctx, ctx.args[0], x) || !ParseInt(ctx, ctx.args[1], y)) return false;
    MoveMouse(static_cast<int>(x), static_cast<int>(y));
    return true;
  });
  Step("click", "click <x> <y>   mouse down and up at the point", Words{2, 2, {0, 1}}, [](StepContext& ctx) {
    long x = 0, y = 0;
    if (!ParseInt(ctx, ctx.args[0], x) || !ParseInt(ctx, ctx.args[1], y)) return false;
    if (!RequirePlugin(ctx)) return false;
    // Down and up follow each other without a frame in between. To let frames pass while the
    // button is held, a scenario uses "mouse down", "run" and "mouse up".
    MouseDown(static_cast<int>(x), static_cast<int>(y));
    MouseUp(static_cast<int>(x), static_cast<int>(y));
    return true;
  });

  // ---- Windows and drawn text ------------------------------------------------------------
  // "<text> [at <x> <y>]"
  auto drawnAt = [](StepContext& ctx, bool& at, long& x, long& y) {
    // Without a position x and y are left alone and must not be used. With one there have to be
    // exactly four words, so "at 10" is refused although the word count of the step allows three.
    at = ctx.args.size() > 1;
    if (at && (ctx.args.size() != 4 || ctx.args[1] != "at" || !ParseInt(ctx, ctx.args[2], x) || !ParseInt(ctx, ctx.args[3], y)))
      return Fail(ctx, "expected 'at <x> <y>' after the text");
    return true;
  };
  // The form of "at <x> <y>" alone, judged before the file runs; what was drawn is not looked at.
  auto drawnWords = [drawnAt](StepContext& ctx) {
    bool at = false;
    long x = 0, y = 0;
    return drawnAt(ctx, at, x, y);
  };
  // Serves both the wanted and the unwanted text. A part of a drawn text matches, but a position
  // must be met exactly, and text and position must belong to the same drawn text.
  auto drawn = [drawnAt](StepContext& ctx, bool want) {
    bool at = false;
    long x = 0, y = 0;
    if (!drawnAt(ctx, at, x, y)) return false;
    bool found = false;
    for (const DrawnText& t : DrawnTexts())
      if (t.text.find(ctx.args[0]) != std::string::npos && (!at || (t.x == x && t.y == y))) found = true;
    if (found == want) return true;
    std::string where = at ? " at " + std::to_string(x) + "," + std::to_string(y) : "";
    return Fail(ctx, std::string(want ? "expected" : "expected no") + " text " + Q(ctx.args[0]) + where +
                         " in the last frame, saw " + TextsSeen());
  };
  Step("expect drawn", "expect drawn <text> [at <x> <y>]   (text drawn in the last frame; a part of it matches)",
       Words{1, 4}, [drawn](StepContext& ctx) { return drawn(ctx, true); }, drawnWords);
  Step("expect no drawn", "expect no drawn <text> [at <x> <y>]", Words{1, 4},
       [drawn](StepContext& ctx) { return drawn(ctx, false); }, drawnWords);
  Step("expect windows", "expect windows <n>   (windows that exist, widget windows included)", Words{1, 1, {0}}, [](StepContext& ctx) {
    long n = 0;
    if (!ParseInt(ctx, ctx.args[0], n)) return false;
    long seen = static_cast<long>(Windows().size());
    return seen == n || Fail(ctx, "expected " + std::to_string(n) + " windows, saw " + std::to_string(seen));
  });

  // ---- Log -------------------------------------------------------------------------------
  Step("expect log", "expect log <text>   (a part of Log.txt)", Words{1, 1}, [](StepContext& ctx) {
    std::string log = LogText();
    return log.find(ctx.args[0]) != std::string::npos ||
           Fail(ctx, "expected " + Q(ctx.args[0]) + " in Log.txt, saw " + Q(log));
  });
  Step("expect no log", "expect no log <text>", Words{1, 1}, [](StepContext& ctx) {
    std::string log = LogText();
    return log.find(ctx.args[0]) == std::string::npos ||
           Fail(ctx, "expected no " + Q(ctx.args[0]) + " in Log.txt, saw " + Q(log));
  });

  // A guard's line that no step expects fails the file at its end.
  Step("expect guard failure",
       "expect guard failure [<text>]   (a guard caught an exception and logged a line with the text)",
       Words{0, 1}, [](StepContext& ctx) {
    const std::string part = ctx.args.empty() ? std::string() : ctx.args[0];
    // Takes the matching lines out of the list, so the runner does not count them as failures at
    // the end of the file. A later step of this kind therefore needs another exception to hold.
    if (!TakeGuardFailures(part).empty()) return true;
    std::string seen;
    // Shows the lines not yet taken, so a text that was merely misspelled can be seen next to the
    // real one.
    for (const std::string& line : GuardFailures()) seen += (seen.empty() ? "" : ", ") + Q(line);
    return Fail(ctx, "expected a guard to have caught an exception" + (part.empty() ? "" : " with " + Q(part)) +
                         ", saw " + (seen.empty() ? "none" : seen));
  });

  // ---- Key strokes and command buttons ------------------------------------------------------
  Step("expect key", "expect key <name|id> [count <n>]   e.g. expect key xplm_key_otto_hdg", Words{1, 3}, [](StepContext& ctx) {
    int id = 0;
    if (!KeyArg(ctx, ctx.args[0], id)) return false;
    long n = 0;
    // Adds one for each stroke of this key, as the comparison counts as 1 or 0.
    for (const KeyStroke& k : KeyStrokes()) n += k.key == id;
    return ExpectCount(ctx, 1, n, "key stroke " + KeyName(id), KeysSeen());
  }, [](StepContext& ctx) {
    // Finds an unknown key name before the file runs. The words after the name, "count <n>", are
    // judged by ExpectCount when the step runs.
    int id = 0;
    return KeyArg(ctx, ctx.args[0], id);
  });
  Step("expect no key", "expect no key [<name|id>]   (none at all without a key)", Words{0, 1}, [](StepContext& ctx) {
    // The value -1 stands for any key. KeyArg accepts only ids from 0 up, so a named key cannot be
    // mistaken for it.
    int id = -1;
    if (ctx.args.size() == 1 && !KeyArg(ctx, ctx.args[0], id)) return false;
    for (const KeyStroke& k : KeyStrokes())
      if (id < 0 || k.key == id) return Fail(ctx, "expected no key stroke" + (id < 0 ? std::string() : " " + KeyName(id)) + ", saw " + KeysSeen());
    return true;
  });
  // A named command may be one an aircraft creates later in the file.
  auto buttonWord = [](StepContext& ctx) {
    int id = 0;
    // A name with a '/' passes unresolved, and the step looks it up when it runs. Names without
    // one, and numbers, must be known already.
    return ctx.args[0].find('/') != std::string::npos || ButtonArg(ctx, ctx.args[0], id);
  };
  // Builds the step for presses or for releases. The two are counted apart, so a command pressed
  // once and still held gives one press and no release.
  auto command = [](bool pressed) {
    return [pressed](StepContext& ctx) {
      int id = 0;
      if (!ButtonArg(ctx, ctx.args[0], id)) return false;
      long n = 0;
      for (const ButtonEvent& b : ButtonEvents()) n += b.button == id && b.pressed == pressed;
      return ExpectCount(ctx, 1, n, ButtonName(id) + (pressed ? " press" : " release"), ButtonsSeen());
    };
  };
  Step("expect command press", "expect command press <name|id> [count <n>]   e.g. xplm_joy_start_0", Words{1, 3},
       command(true), buttonWord);
  Step("expect command release", "expect command release <name|id> [count <n>]", Words{1, 3}, command(false), buttonWord);
  Step("expect no command", "expect no command [press|release] [<name|id>]   (none at all without a name)", Words{0, 2}, [](StepContext& ctx) {
    size_t i = 0;
    int kind = -1;  // -1 either, 1 press, 0 release
    // The comparison gives 1 for "press" and 0 for "release", and i moves on only when one of the
    // two was there. In "expect no command release 5" kind becomes 0 and the 5 is read as the id.
    if (i < ctx.args.size() && (ctx.args[i] == "press" || ctx.args[i] == "release")) kind = ctx.args[i++] == "press";
    int id = -1;
    if (i < ctx.args.size() && !ButtonArg(ctx, ctx.args[i++], id)) return false;
    // Words remain here when the first of two was neither "press" nor "release": it was then read
    // as the button, and the second has no meaning.
    if (i != ctx.args.size()) return Fail(ctx, "expected [press|release] [<name|id>]");
    // An id or kind of -1 lets any event through that test, so without words a single event of any
    // button fails the step.
    for (const ButtonEvent& b : ButtonEvents())
      if ((id < 0 || b.button == id) && (kind < 0 || b.pressed == (kind == 1)))
        return Fail(ctx, "expected no such command button event, saw " + ButtonsSeen());
    return true;
  });
  Step("expect held", "expect held <name|id>   (pressed and not yet released)", Words{1, 1}, [](StepContext& ctx) {
    int id = 0;
    if (!ButtonArg(ctx, ctx.args[0], id)) return false;
    return IsButtonHeld(id) || Fail(ctx, "expected " + ButtonName(id) + " held, saw " + ButtonsSeen());
  }, buttonWord);
  Step("expect not held", "expect not held <name|id>", Words{1, 1}, [](StepContext& ctx) {
    int id = 0;
    if (!ButtonArg(ctx, ctx.args[0], id)) return false;
    return !IsButtonHeld(id) || Fail(ctx, "expected " + ButtonName(id) + " released, saw " + ButtonsSeen());
  }, buttonWord);
  Step("create command", "create command <name>   as an aircraft that brings its own commands", Words{1, 1}, [](StepContext& ctx) {
    // The same rule as in the check of the command steps: only a name with a '/' may be unknown
    // before the file runs, so a command created without one could not be named there.
    if (ctx.args[0].find('/') == std::string::npos) return Fail(ctx, "a command name has a '/'");
    AddCommand(ctx.args[0]);
    return true;
  });
  Step("create dataref", "create dataref <path> <int|float|double|int[n]|float[n]> [readonly]", Words{2, 3}, [](StepContext& ctx) {
    const std::string& t = ctx.args[1];
    int types = 0, size = 1;
    if (t == "int") types = xplmType_Int;
    else if (t == "float") types = xplmType_Float;
    else if (t == "double") types = xplmType_Double;
    else if ((t.rfind("int[", 0) == 0 || t.rfind("float[", 0) == 0) && t.back() == ']') {
      const bool ints = t[0] == 'i';
      // Cuts out what stands between the brackets. "int[8]" has 6 characters, so 6 - 5 = 1 is
      // taken from position 4: "8". "float[12]" has 9, so 9 - 7 = 2 are taken from position 6:
      // "12".
      const std::string n = t.substr(ints ? 4 : 6, t.size() - (ints ? 5 : 7));
      // Only digits, and at most four of them, so std::stoi below can neither throw nor overflow;
      // a sign or a blank is refused too.
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 4)
        return Fail(ctx, "expected an element count in '" + t + "'");
      size = std::stoi(n);
      types = ints ? xplmType_IntArray : xplmType_FloatArray;
    } else {
      return Fail(ctx, "unknown type '" + t + "'");
    }
    if (ctx.args.size() == 3 && ctx.args[2] != "readonly") return Fail(ctx, "expected 'readonly'");
    // The last argument is true when the third word is missing: a dataref is writable unless
    // "readonly" is given.
    return AddSimDataref(ctx.args[0], types, size, ctx.args.size() == 2) ||
           Fail(ctx, "cannot create " + ctx.args[0] + ": taken or empty");
  });
  Step("clear records", "clear records   forgets the key strokes and command buttons seen so far", Words{0, 0}, [](StepContext&) {
    // The key and command steps count all that was recorded so far, so a file clears between two
    // actions to count the second one alone.
    ClearRecords();
    return true;
  });
}

// Its initializer registers the steps before main begins; the comma gives the constant its value.
// Registry creates its list on first use, so the order in which the files are initialized does not
// matter. In a static library the linker may drop an object nothing refers to, and these steps
// with it.
const bool registered = (Register(), true);

}  // namespace
}  // namespace xpsim
