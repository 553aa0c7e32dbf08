#include "controllers/unit_config_check.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/log.h"
#include "base/numbers.h"
#include "bindings/catalogue.h"
#include "bindings/custom_target.h"
#include "bindings/radio_families.h"
#include "device/models.h"
#include "settings/unit_settings.h"

namespace xpov {

namespace {

// Units a model's section may be for: its unit table, plugged in or not.
int UnitSlots(int modelCode) {
  return device::ModelRowOfCode(modelCode) < 0 ? 0 : device::DeviceModel(modelCode).slots;
}

const ControllerModel* RowOfToken(std::string_view token) {
  for (int i = 0; i < ControllerModelCount(); ++i)
    if (token == ControllerModels()[i].token) return &ControllerModels()[i];
  return nullptr;
}

std::string KeyName(char key) { return std::string("Function") + (key ? std::string(1, key) : ""); }

// " (did you mean A, B or C?)", or nothing.
std::string DidYouMean(const char* const* names, int count, const std::string& before = {}) {
  if (count <= 0) return {};
  std::string text = " (did you mean ";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += before + names[i];
  }
  return text + "?)";
}

// Names the value may have been meant as: the text in front of a comment, without quotes;
// a radio-selection value's function part with its radio part kept.
std::string NearestFunctions(std::string typed) {
  if (const char* comment = InlineComment(typed.c_str())) typed.resize(comment - typed.c_str());
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
  if (typed.size() >= 2 && (typed.front() == '"' || typed.front() == '\'') &&
      typed.back() == typed.front())
    typed = typed.substr(1, typed.size() - 2);
  std::string radio;
  const size_t func = typed.find("_FUNC_");
  if (func != std::string::npos) {
    radio = typed.substr(0, func + 6);
    typed = typed.substr(func + 6);
  }
  const char* found[3];
  const int n = nearestFunctionNames(typed.c_str(), found, 3);
  const char* shown[3];
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (radio.empty() || isDisplayFunction(lookupFunctionId(found[i]))) shown[count++] = found[i];
  return DidYouMean(shown, count, radio);
}

constexpr const char* kCommentNotAllowed =
    "a comment is not allowed behind a value, only on a line of its own";

// A text of the file as a log line shows it: control characters as '?', cut when long.
std::string Shown(std::string_view text) {
  constexpr size_t kShown = 100;
  std::string out(text.substr(0, kShown));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text.size() > kShown ? out + "..." : out;
}

std::string Where(const char* section, std::string_view key, std::string_view value) {
  return "[" + Shown(section) + "] " + Shown(key) + "=" + Shown(value);
}

// The lines of one load, so that a file of nothing but mistakes cannot flood the log.
class Explainer {
 public:
  Explainer(const SettingsFile& file, int layer) : file_(file), layer_(layer) {}
  Explainer(const Explainer&) = delete;
  Explainer& operator=(const Explainer&) = delete;
  void Log(const std::string& where, const std::string& problem) {
    if (logged_ == kMaxLines) {
      ++skipped_;
      return;
    }
    ++logged_;
    const std::string line = "XPOV: " + file_.name(layer_) + " " + where + ": " + problem + ".";
    LogLine(line.c_str(), false);
  }
  void Finish() {
    if (skipped_ == 0) return;
    const std::string line = "XPOV: " + file_.name(layer_) + ": " + std::to_string(skipped_) +
                             " more lines not understood, not listed.";
    LogLine(line.c_str(), false);
  }
  const SettingsFile& file() const { return file_; }
  int layer() const { return layer_; }

 private:
  static constexpr int kMaxLines = 100;
  const SettingsFile& file_;
  const int layer_;
  int logged_ = 0;
  long skipped_ = 0;
};

// "Function1 to Function8, FunctionA to FunctionD, WHEEL_GAIN": the row's keys, runs of
// key characters shortened.
std::string KeyList(const ControllerModel& row) {
  std::string text;
  auto add = [&text](const std::string& part) { text += text.empty() ? part : ", " + part; };
  for (int i = 0; i < row.keyCount;) {
    int j = i;
    while (j + 1 < row.keyCount && row.keys[j + 1].key == row.keys[j].key + 1) ++j;
    if (j - i >= 2) {
      add(KeyName(row.keys[i].key) + " to " + KeyName(row.keys[j].key));
    } else {
      for (int k = i; k <= j; ++k) add(KeyName(row.keys[k].key));
    }
    i = j + 1;
  }
  for (int i = 0; i < row.numberCount; ++i) add(row.numbers[i].name);
  return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A key a section may hold: a function key or a number key.
struct KnownKey {
  std::string name;
  const UnitKey* function;
  const NumberKey* number;
};

// The key "Debug" of section CONFIG.
constexpr NumberKey kDebugKey = {"Debug", "0", true, 1.0f, 0.0f};

// One line per line of the section that sets nothing, names a key the section does not
// have, repeats a key, or holds a value the key does not take.
void ExplainKeys(Explainer& out, const char* section, const std::string& owner,
                 const std::vector<KnownKey>& keys, const std::string& keyList) {
  const SettingsFile::Section body = out.file().Find(section);
  if (!body.found(out.layer())) return;
  std::vector<std::string_view> seen;  // known keys only: a handful
  body.ForEachLine([&](const SettingLine& line) {
    const std::string where = Where(section, line.key, line.value);
    if (!line.separator) {
      out.Log("[" + Shown(section) + "] \"" + Shown(line.key) + "\"",
              "no '=' on this line, so it sets nothing; ignored");
      return;
    }
    const KnownKey* key = nullptr;
    for (const KnownKey& k : keys)
      if (line.key == k.name) key = &k;
    if (key == nullptr) {
      // Only a spelling that differs in letter case is worth a guess: Function9 is as near
      // to Function1 as to Function8.
      const KnownKey* meant = nullptr;
      for (const KnownKey& k : keys)
        if (meant == nullptr && EqualIgnoringCase(k.name, line.key)) meant = &k;
      const std::string hint = meant ? " (did you mean " + meant->name + "? letter case counts)"
                                     : " (its keys: " + keyList + ")";
      out.Log(where, owner + " has no key " + Shown(line.key) + hint + "; ignored");
      return;
    }
    bool again = false;
    for (std::string_view s : seen) again = again || s == line.key;
    if (again) {
      out.Log(where, "a second " + key->name + " in this section; ignored, the first counts");
      return;
    }
    seen.push_back(line.key);
    // The value as the load reads it: the store holds values to its buffer's size.
    const std::string value(line.value.substr(0, kSettingValueSize - 1));
    const std::string problem =
        key->function ? FunctionValueProblem(*key->function, value.c_str())
                      : NumberValueProblem(value.c_str(), key->number->defaultValue,
                                           key->number->whole, key->number->min,
                                           key->number->max);
    if (!problem.empty()) out.Log(where, problem);
  }, out.layer());
}

// A section other than CONFIG: one a unit of a model can read, or a line saying why not.
void ExplainUnitSectionName(Explainer& out, const std::string& name) {
  const size_t us = name.rfind('_');
  const std::string token = us == std::string::npos ? name : name.substr(0, us);
  const std::string number = us == std::string::npos ? "" : name.substr(us + 1);
  const ControllerModel* row = RowOfToken(token);
  if (row != nullptr && row->create == nullptr) {
    out.Log("[" + Shown(name) + "]", std::string(row->name) + " units have no settings; ignored");
    return;
  }
  if (row != nullptr) {
    const int slots = UnitSlots(row->code);
    bool plain = !number.empty() && number[0] != '0' && number.size() <= 3;
    for (char c : number) plain = plain && c >= '0' && c <= '9';
    if (plain && ParseLeadingInt(number.c_str()) <= slots) return;
    out.Log("[" + Shown(name) + "]", std::string("no unit reads this section: ") + row->name +
                                  " units read " + token + "_1 to " + token + "_" +
                                  std::to_string(slots) + "; ignored");
    return;
  }
  // Names it may have been meant as, with its unit number kept.
  const std::string unit = number.empty() ? "_1" : "_" + number;
  std::vector<std::string> candidates = {"CONFIG"};
  for (int i = 0; i < ControllerModelCount(); ++i)
    if (ControllerModels()[i].create != nullptr) candidates.push_back(ControllerModels()[i].token + unit);
  std::vector<const char*> names;
  for (const std::string& c : candidates) names.push_back(c.c_str());
  const char* near[3];
  const int n = nearestNames(name.c_str(), names.data(), static_cast<int>(names.size()), near, 3);
  out.Log("[" + Shown(name) + "]", "not a section XPOV reads" + DidYouMean(near, n) + "; ignored");
}

}  // namespace

std::string FunctionValueProblem(const UnitKey& key, const char* value) {
  if (value == nullptr || value[0] == '\0') return {};
  // Custom targets are judged where they are bound: their names are the simulator's.
  if (isCustomValue(value)) return {};
  const int id = lookupFunctionId(value);
  const bool comment = InlineComment(value) != nullptr;
  if (id == NADA) {
    if (strcmp(value, "NADA") == 0) return {};
    std::string problem = comment ? std::string(kCommentNotAllowed) + "; \"" + value +
                                        "\" is no function name"
                                  : "no function of that name";
    problem += NearestFunctions(value) + "; read as no function";
    if (key.defaultValue[0] != '\0') problem += std::string(", not the default ") + key.defaultValue;
    return problem;
  }
  if (key.radio != RadioTargetRule::None) {
    int model = -1, unit = -1;
    if (ParseRadioTarget(value, &model, &unit)) {
      const RadioFamily* family = findRadioFamily(model);
      const int code = family ? family->modelCode : 0;
      const int slots = UnitSlots(code);
      if (unit < 0 || unit >= slots) {
        const ControllerModel* row = FindControllerModel(code);
        return std::string("names no ") + (row ? row->name : "radio") + " unit (units are 1 to " +
               std::to_string(slots) + "); the control selects " + functionName(id) +
               " on no unit, so it does nothing";
      }
    }
  }
  if (comment) return std::string(kCommentNotAllowed) + "; read as " + functionName(id);
  return {};
}

void ExplainUnitSection(const SettingsFile& file, int modelCode, int unitIndex) {
  const ControllerModel* row = FindControllerModel(modelCode);
  if (row == nullptr) return;
  char section[32];
  UnitSectionName(modelCode, unitIndex, section, sizeof section);
  std::vector<KnownKey> keys;
  for (int i = 0; i < row->keyCount; ++i) keys.push_back({KeyName(row->keys[i].key), &row->keys[i], nullptr});
  for (int i = 0; i < row->numberCount; ++i) keys.push_back({row->numbers[i].name, nullptr, &row->numbers[i]});
  // Each file that was read: a profile's mistakes are its own.
  for (int layer = 0; layer < file.layerCount(); ++layer) {
    if (!file.layerRead(layer)) continue;
    Explainer out(file, layer);
    ExplainKeys(out, section, row->name, keys, KeyList(*row));
    out.Finish();
  }
}

void ExplainSections(const SettingsFile& file) {
  for (int layer = 0; layer < file.layerCount(); ++layer) {
    if (!file.layerRead(layer)) continue;
    Explainer out(file, layer);
    std::unordered_set<std::string_view> seen;
    file.ForEachSectionStart([&](const SectionStart& start) {
      if (!start.header) {
        out.Log("\"" + Shown(start.name) + "\"",
                "no section header (\"[name]\" expected); the lines below it up to the next "
                "section are ignored");
        return;
      }
      if (!seen.insert(start.name).second) {
        out.Log("[" + Shown(start.name) + "]", "a second copy of this section; ignored, the first counts");
        return;
      }
      if (start.name == "CONFIG") {
        ExplainKeys(out, "CONFIG", "CONFIG", {{kDebugKey.name, nullptr, &kDebugKey}}, "Debug");
      } else {
        ExplainUnitSectionName(out, std::string(start.name));
      }
    }, layer);
    out.Finish();
  }
}

}  // namespace xpov
