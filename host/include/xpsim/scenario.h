// Scenario scripts for xpov-sim: one step per line, '#' starts a comment, words are
// separated by blanks, "double quotes" keep blanks in one word. Steps are registered by
// verb (one or more leading words, longest match wins), so each part of the host adds
// its own steps in its own file without touching the parser.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#ifndef XPSIM_API
#if defined(__GNUC__)
#define XPSIM_API __attribute__((visibility("default")))
#else
#define XPSIM_API
#endif
#endif

namespace xpsim {

struct StepContext {
  std::string file;                // scenario file, for messages
  int line = 0;                    // 1-based line of the step
  std::string text;                // the whole step as written
  std::vector<std::string> args;   // the words after the verb, quotes removed
  std::ostream* out = nullptr;     // narration (the demo prints it)
  std::string error;               // set by a step that fails: what was expected and seen
  bool fatal = false;              // with error: the rest of the file cannot run
  bool repeated = false;           // while checking: the step lies in a repeat block
};

// Returns true when the step held. On false, error says why ("expected X, saw Y").
using StepFn = std::function<bool(StepContext&)>;

struct StepInfo {
  std::string verb;    // e.g. "expect dataref"
  std::string usage;   // e.g. "expect dataref <path> <value> [tolerance]"
  StepFn run;
  StepFn check;        // may be empty
};

// Registers a step; call from a static initialiser or from RegisterAllSteps. The check,
// when given, looks at the step's words before anything of the file runs (numbers, units
// of time, unit names, how many words) and, like run, sets ctx.error and returns false
// when they cannot work; it acts on nothing. A file's steps are checked in order, so a
// check may follow what the steps before it make (see RegisterCheckStart).
XPSIM_API void RegisterStep(std::string verb, std::string usage, StepFn run, StepFn check = {});
// Called before each file's steps are checked: a check that keeps track of earlier steps
// starts over here.
XPSIM_API void RegisterCheckStart(std::function<void()> start);
XPSIM_API const std::vector<StepInfo>& RegisteredSteps();

// Splits one line into words (quotes removed, '#' outside quotes ends the line).
// Returns false on an unterminated quote.
XPSIM_API bool SplitWords(const std::string& line, std::vector<std::string>& words);

// One step of a checked scenario: its line, its text as written, its step and its words
// after the verb (a <<TAG block is the last word).
struct ScenarioStep {
  int line;
  std::string text;
  const StepInfo* info;
  std::vector<std::string> args;
};

// Checks a whole scenario text and returns its steps; false on syntax errors or steps
// whose words cannot work, each printed with path and line. Runs nothing.
XPSIM_API bool ParseScenario(const std::string& path, std::istream& in,
                             std::vector<ScenarioStep>& steps, std::ostream& out);

// Runs a scenario file; prints each failure as "file:line: step: expected ..., saw ...".
// Returns the number of failed steps, or -1 when the file cannot be read or does not
// pass the check (every error printed with file and line).
XPSIM_API int RunScenarioFile(const std::string& path, std::ostream& out, bool narrate);

// What every scenario file starts with (the runner's --profile and --version); a
// version of 0 keeps the host's default.
XPSIM_API void SetScenarioDefaults(const std::string& profile, int xplaneVersion);
// Makes every "repeat" block run this many times instead of its own count (a shorter or
// longer soak from the same file); 0 goes back to the counts as written.
XPSIM_API void SetRepeatCount(long count);

// Where "screenshot <name>" writes <name>.png (the runner's --screenshots); empty (the
// default): the step draws the frame, so pixel checks work, but writes no file.
XPSIM_API void SetScreenshotFolder(const std::string& folder);
XPSIM_API const std::string& ScreenshotFolder();

// For steps that need the plugin running: loads, starts and enables it the first time
// (see xpsim::EnsurePluginEnabled). On failure sets ctx.error and ctx.fatal.
XPSIM_API bool RequirePlugin(StepContext& ctx);

// Small parsers for step arguments; false (with ctx.error set) on a bad word.
XPSIM_API bool ParseInt(StepContext& ctx, const std::string& word, long& value);
XPSIM_API bool ParseNumber(StepContext& ctx, const std::string& word, double& value);

}  // namespace xpsim
