// Scenario files: the step registry, the line format and the runner of one file.
//
// Format: one step per line; '#' outside quotes starts a comment; words are separated by
// blanks; "double quotes" keep blanks and know the escapes \n \t \" \\. A step whose last
// word is <<TAG (unquoted) takes the following lines, up to a line that is just TAG, as
// one more word (each line ends in a newline). The whole file is checked before any step
// runs: an unknown step, an unterminated quote or block is a syntax error naming the
// file and line. "repeat <n>" ... "end" runs the steps between n times; the first failure
// in it ends the repeat (the outermost one, when they nest), so a soak that breaks reports
// once and the file goes on after its end. At the end, every line in which a guard of
// the plugin said it caught an exception fails the file, unless a step expected it.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "xpsim/scenario.h"
#include "xpsim/sim.h"

namespace xpsim {

namespace {

std::vector<StepInfo>& Registry() {
  static std::vector<StepInfo>* steps = new std::vector<StepInfo>;
  return *steps;
}

std::vector<std::function<void()>>& CheckStarts() {
  static std::vector<std::function<void()>>* starts = new std::vector<std::function<void()>>;
  return *starts;
}

struct Defaults {
  std::string profile = "xp12";
  int xplaneVersion = 0;
  long repeatCount = 0;  // 0: each repeat as written
};
Defaults& TheDefaults() {
  static Defaults d;
  return d;
}

// Like SplitWords, also telling which words were quoted.
bool Split(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted) {
  words.clear();
  quoted.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string word;
    bool wasQuoted = false;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        wasQuoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char q = line[i++];
          if (q == '"') {
            closed = true;
            break;
          }
          if (q == '\\' && i < line.size()) {
            char e = line[i++];
            word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            word += q;
          }
        }
        if (!closed) return false;
      } else if (line[i] == '#') {
        break;  // a comment right after a word
      } else {
        word += line[i++];
      }
    }
    words.push_back(word);
    quoted.push_back(wasQuoted);
    if (i < line.size() && line[i] == '#') break;
  }
  return true;
}

std::vector<std::string> VerbWords(const std::string& verb) {
  std::vector<std::string> out;
  std::istringstream in(verb);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The longest registered verb that the words begin with.
const StepInfo* Match(const std::vector<std::string>& words, size_t& verbLength) {
  const StepInfo* best = nullptr;
  verbLength = 0;
  for (const StepInfo& s : Registry()) {
    std::vector<std::string> v = VerbWords(s.verb);
    if (v.size() > words.size() || v.size() <= verbLength) continue;
    bool same = true;
    for (size_t i = 0; i < v.size() && same; ++i) same = v[i] == words[i];
    if (same) {
      best = &s;
      verbLength = v.size();
    }
  }
  return best;
}

enum class Kind { Plain, Repeat, End };

struct Step : ScenarioStep {
  Kind kind = Kind::Plain;
  long count = 0;    // Repeat: how many times
  size_t other = 0;  // Repeat: index of its End; End: index of its Repeat
};

struct Loop {
  size_t repeat;  // index of the Repeat step
  long total;
  long done;
};

std::ostream& NullStream() {
  static std::ostream* null = new std::ostream(nullptr);
  return *null;
}

// "repeat <n>": the count, or -1 when the words are not a repeat with a count.
long RepeatCount(const std::vector<std::string>& words) {
  if (words.size() != 2 || words[0] != "repeat") return -1;
  char* end = nullptr;
  const long n = std::strtol(words[1].c_str(), &end, 10);
  return words[1].empty() || *end || n < 0 ? -1 : n;
}

// Checks a whole scenario text into steps, repeat blocks matched; false on a syntax
// error, printed with path and line.
bool ParseSteps(const std::string& path, std::istream& in, std::vector<Step>& steps,
                std::ostream& out) {
  steps.clear();
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  int errors = 0;
  auto error = [&](int line, const std::string& what) {
    out << path << ":" << line << ": " << what << "\n";
    ++errors;
  };
  std::vector<size_t> open;  // repeats not yet ended
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    if (!Split(lines[i], words, quoted)) {
      error(number, "syntax error: unterminated quote");
      continue;
    }
    if (words.empty()) continue;
    if (!quoted.back() && words.back().size() > 2 && words.back().rfind("<<", 0) == 0) {
      const std::string tag = words.back().substr(2);
      std::string block;
      size_t j = i + 1;
      for (; j < lines.size(); ++j) {
        std::string l = lines[j];
        if (!l.empty() && l.back() == '\r') l.pop_back();
        size_t a = l.find_first_not_of(" \t"), b = l.find_last_not_of(" \t");
        if (a != std::string::npos && l.substr(a, b - a + 1) == tag) break;
        block += l + "\n";
      }
      if (j == lines.size()) {
        error(number, "syntax error: no line '" + tag + "' ends the block");
        break;
      }
      words.back() = block;
      i = j;
    }
    std::string text = lines[number - 1];
    size_t a = text.find_first_not_of(" \t");
    text = a == std::string::npos ? "" : text.substr(a);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (words[0] == "repeat" || (words[0] == "end" && words.size() == 1)) {
      Step step;
      step.line = number;
      step.text = text;
      step.info = nullptr;
      if (words[0] == "repeat") {
        step.kind = Kind::Repeat;
        step.count = RepeatCount(words);
        if (step.count < 0) {
          error(number, "syntax error: expected 'repeat <count>'");
          step.count = 0;  // still matched with its end
        }
        open.push_back(steps.size());
      } else {
        if (open.empty()) {
          error(number, "syntax error: 'end' without a repeat");
          continue;
        }
        step.kind = Kind::End;
        step.other = open.back();
        steps[open.back()].other = steps.size();
        open.pop_back();
      }
      steps.push_back(std::move(step));
      continue;
    }
    size_t verbLength = 0;
    const StepInfo* info = Match(words, verbLength);
    if (!info) {
      error(number, "syntax error: unknown step '" + words[0] +
                        (words.size() > 1 ? " " + words[1] : std::string()) + "'");
      continue;
    }
    Step step;
    step.line = number;
    step.text = text;
    step.info = info;
    step.args.assign(words.begin() + static_cast<long>(verbLength), words.end());
    steps.push_back(std::move(step));
  }

  for (size_t o : open) error(steps[o].line, "syntax error: no 'end' ends the repeat");

  // Every step's words, in file order, as far as they can be judged before anything runs.
  for (const auto& start : CheckStarts()) start();
  int depth = 0;
  for (const Step& step : steps) {
    depth += step.kind == Kind::Repeat ? 1 : step.kind == Kind::End ? -1 : 0;
    if (step.kind != Kind::Plain || !step.info->check) continue;
    StepContext ctx;
    ctx.file = path;
    ctx.line = step.line;
    ctx.text = step.text;
    ctx.args = step.args;
    ctx.out = &NullStream();
    ctx.repeated = depth > 0;
    bool held = false;
    try {
      held = step.info->check(ctx);
    } catch (const std::exception& e) {
      ctx.error = e.what();
    }
    if (!held) error(step.line, step.text + ": " + (ctx.error.empty() ? "cannot work" : ctx.error));
  }
  if (errors)
    out << path << ": " << errors << (errors == 1 ? " error" : " errors") << "; nothing of the file ran\n";
  return errors == 0;
}

// "dataref <path> published (...)" or "dataref <path> withdrawn": the path and the verb.
bool DatarefNotice(const std::string& line, std::string& path, std::string& verb) {
  if (line.rfind("dataref ", 0) != 0) return false;
  const size_t end = line.find(' ', 8);
  if (end == std::string::npos) return false;
  verb = line.substr(end + 1, line.find(' ', end + 1) - end - 1);
  if (verb != "published" && verb != "withdrawn") return false;
  path = line.substr(8, end - 8);
  return true;
}

// The longest run of whole folders at the start of both: "a/b/" and "a/b/d" share "a/b/".
std::string SharedFolder(std::string folder, const std::string& path) {
  while (path.rfind(folder, 0) != 0)
    folder = folder.size() < 2 ? "" : folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
  return folder;
}

// A plugin publishes and withdraws its datarefs in one go: a run of three or more such
// lines is told as one ("13 datarefs published under xpov/autopilot/").
std::vector<std::string> FoldDatarefNotices(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size();) {
    std::string path, verb;
    if (!DatarefNotice(lines[i], path, verb)) {
      out.push_back(lines[i++]);
      continue;
    }
    std::string shared = path.substr(0, path.rfind('/') + 1);
    size_t j = i + 1;
    for (std::string p, v; j < lines.size() && DatarefNotice(lines[j], p, v) && v == verb; ++j)
      shared = SharedFolder(shared, p);
    if (j - i < 3)
      out.insert(out.end(), lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j));
    else
      out.push_back(std::to_string(j - i) + " datarefs " + verb + (shared.empty() ? "" : " under " + shared));
    i = j;
  }
  return out;
}

void PrintJournal(std::ostream& out, bool narrate) {
  std::vector<std::string> lines = TakeJournal();
  if (!narrate) return;
  for (const std::string& l : FoldDatarefNotices(lines)) out << "      " << l << "\n";
}

}  // namespace

void RegisterStep(std::string verb, std::string usage, StepFn run, StepFn check) {
  Registry().push_back({std::move(verb), std::move(usage), std::move(run), std::move(check)});
}

void RegisterCheckStart(std::function<void()> start) { CheckStarts().push_back(std::move(start)); }

const std::vector<StepInfo>& RegisteredSteps() { return Registry(); }

bool SplitWords(const std::string& line, std::vector<std::string>& words) {
  std::vector<bool> quoted;
  return Split(line, words, quoted);
}

void SetScenarioDefaults(const std::string& profile, int xplaneVersion) {
  TheDefaults().profile = profile;
  TheDefaults().xplaneVersion = xplaneVersion;
}

void SetRepeatCount(long count) { TheDefaults().repeatCount = count < 0 ? 0 : count; }

bool RequirePlugin(StepContext& ctx) {
  std::string error;
  if (EnsurePluginEnabled(error)) return true;
  ctx.error = error;
  ctx.fatal = CurrentPluginState() != PluginState::Stopped;
  return false;
}

bool ParseInt(StepContext& ctx, const std::string& word, long& value) {
  char* end = nullptr;
  value = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end) {
    ctx.error = "expected a whole number, not '" + word + "'";
    return false;
  }
  return true;
}

bool ParseNumber(StepContext& ctx, const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  if (word.empty() || *end) {
    ctx.error = "expected a number, not '" + word + "'";
    return false;
  }
  return true;
}

bool ParseScenario(const std::string& path, std::istream& in, std::vector<ScenarioStep>& steps,
                   std::ostream& out) {
  std::vector<Step> parsed;
  steps.clear();
  if (!ParseSteps(path, in, parsed, out)) return false;
  for (const Step& step : parsed)
    if (step.kind == Kind::Plain) steps.push_back(step);
  return true;
}

int RunScenarioFile(const std::string& path, std::ostream& out, bool narrate) {
  std::ifstream in(path);
  if (!in) {
    out << path << ": cannot read the scenario file\n";
    return -1;
  }
  // Check the whole file first.
  std::vector<Step> steps;
  if (!ParseSteps(path, in, steps, out)) return -1;

  Reset(TheDefaults().profile);
  if (TheDefaults().xplaneVersion) SetVersions(TheDefaults().xplaneVersion);
  if (narrate) out << "== " << path << " ==\n";

  int failures = 0;
  long ran = 0;
  std::vector<Loop> loops;
  // A guard's line and the step it came in, told at the end unless a step expected it.
  std::map<std::string, std::string> guardSeenAt;
  for (size_t at = 0; at < steps.size(); ++at) {
    const Step& step = steps[at];
    if (step.kind == Kind::Repeat) {
      const long total = TheDefaults().repeatCount ? TheDefaults().repeatCount : step.count;
      if (total == 0) {
        at = step.other;
        continue;
      }
      loops.push_back({at, total, 0});
      if (narrate) out << "  " << step.line << ": " << step.text << ": cycle 1 of " << total << "\n";
      continue;
    }
    if (step.kind == Kind::End) {
      Loop& loop = loops.back();
      if (++loop.done < loop.total) {
        at = loop.repeat;
        if (narrate)
          out << "  " << steps[at].line << ": " << steps[at].text << ": cycle " << loop.done + 1 << " of "
              << loop.total << "\n";
      } else {
        if (narrate) out << "  " << step.line << ": end: " << loop.total << " cycles held\n";
        loops.pop_back();
      }
      continue;
    }
    ++ran;
    StepContext ctx;
    ctx.file = path;
    ctx.line = step.line;
    ctx.text = step.text;
    ctx.args = step.args;
    ctx.out = narrate ? &out : &NullStream();
    if (narrate) out << "  " << step.line << ": " << step.text << "\n";
    bool held = false;
    try {
      held = step.info->run(ctx);
    } catch (const std::exception& e) {
      ctx.error = e.what();
    }
    PrintJournal(out, narrate);
    {
      std::map<std::string, std::string> now;  // an expected one that comes again is new
      for (const std::string& line : GuardFailures()) {
        auto seen = guardSeenAt.find(line);
        now[line] = seen != guardSeenAt.end() ? seen->second : path + ":" + std::to_string(step.line) + ": " + step.text;
      }
      guardSeenAt.swap(now);
    }
    if (!held) {
      ++failures;
      if (ctx.error.empty()) ctx.error = "failed";
      out << path << ":" << step.line << ": " << step.text << ": " << ctx.error;
      if (!loops.empty())
        out << " (cycle " << loops.back().done + 1 << " of " << loops.back().total << ")";
      out << "\n";
      if (ctx.fatal) {
        out << path << ": the rest of the file is not run\n";
        break;
      }
      if (!loops.empty()) {
        const Step& outer = steps[loops.front().repeat];
        out << path << ":" << outer.line << ": " << outer.text << ": stopped in cycle " << loops.front().done + 1
            << " of " << loops.front().total << "\n";
        at = outer.other;
        loops.clear();
      }
    }
  }
  // X-Plane quitting: disable, stop, unload.
  UnloadPlugin();
  PrintJournal(out, narrate);
  for (const std::string& w : Warnings()) {
    ++failures;
    out << path << ": host warning: " << w << "\n";
  }
  for (const std::string& line : TakeGuardFailures("")) {
    ++failures;
    auto at = guardSeenAt.find(line);
    out << (at != guardSeenAt.end() ? at->second : path + ": at the end") << ": the plugin caught an exception"
        << " and skipped a step: \"" << line << "\"\n";
  }
  if (failures)
    out << path << ": " << failures << " failed\n";
  else
    out << path << ": all " << ran << " steps held\n";
  return failures;
}

}  // namespace xpsim
