// Scenario texts: the whole-file check never runs a step, and a step's words survive being
// written back quoted.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "xpsim/scenario.h"

namespace {

// A word as a scenario would quote it, so SplitWords gives it back unchanged.
std::string Quoted(const std::string& word) {
  std::string q = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') q += '\\';
    if (c == '\n') {
      q += "\\n";
      continue;
    }
    if (c == '\t') {
      q += "\\t";
      continue;
    }
    q += c;
  }
  return q + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::istringstream in(text);
  std::ostringstream messages;
  std::vector<xpsim::ScenarioStep> steps;
  const bool ok = xpsim::ParseScenario("fuzz.scn", in, steps, messages);
  if (!ok) FUZZ_CHECK(messages.str().rfind("fuzz.scn:", 0) == 0, "error without file and line");
  int last = 0;
  for (const xpsim::ScenarioStep& s : steps) {
    FUZZ_CHECK(s.info != nullptr && s.line > last, "step on line %d", s.line);
    last = s.line;
  }

  // Every line's words, quoted and joined again, split into the same words.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> words;
    if (!xpsim::SplitWords(line, words)) continue;
    std::string again;
    for (const std::string& w : words) again += (again.empty() ? "" : " ") + Quoted(w);
    std::vector<std::string> back;
    FUZZ_CHECK(xpsim::SplitWords(again, back), "quoted words do not split: %s", again.c_str());
    FUZZ_CHECK(back == words, "words changed: %s", again.c_str());
  }
  return 0;
}
