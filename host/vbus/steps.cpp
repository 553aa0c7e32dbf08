// Scenario steps of the virtual HID bus. A <unit> is "OV-B8 1" (two words: the model and the
// unit's number in plugging order), "OV-B8.1" (one word) or the name given at plug. Not
// "OV-B8#1": '#' starts a comment in a scenario.
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

#include "models.h"
#include "xpsim/scenario.h"
#include "xpsim/vbus.h"

namespace xpsim {
namespace {

constexpr const char* kUnitNote = "  (<unit>: OV-B8 1, OV-B8.1 or a plug name)";

// Returns false so that a step can set its error and fail in one return statement.
bool Fail(StepContext& ctx, std::string message) {
  ctx.error = std::move(message);
  return false;
}

// Base 0 lets stol accept prefixes: "0x10" is 16 and "010" is octal 8. The whole word must be a
// number, so "12ms" fails because only 2 of its 4 characters are used. The limits make the cast to
// int lossless. On failure out keeps its old value.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  size_t used = 0;
  try {
    const long v = std::stol(s, &used, 0);
    if (used != s.size() || v < -1000000000L || v > 1000000000L) return false;
    out = int(v);
    return true;
  } catch (const std::exception&) {
    // stol throws both for a word without digits and for a value beyond long; either one simply
    // means it is not a usable number.
    return false;
  }
}

// For HID words only the prefix is tested, all upper or all lower case; the ids after it are not
// looked at here.
bool IsModelWord(const std::string& s) {
  return vbus::FindModel(s) != nullptr || s.rfind("HID:", 0) == 0 || s.rfind("hid:", 0) == 0;
}

// Takes a unit reference from args[i...]; resolves it to the unit's name.
bool TakeUnit(StepContext& ctx, size_t& i, std::string& unit) {
  if (i >= ctx.args.size()) return Fail(ctx, "no unit given");
  std::string ref = ctx.args[i];
  int n = 0;
  // The next word is taken as the unit number only after a model word. "OV-B8 1 3" uses two words
  // and leaves 3 for the step, while "left 3" uses one, so a plug name can be followed by a
  // numeric argument.
  if (i + 1 < ctx.args.size() && IsModelWord(ref) && ParseInt(ctx.args[i + 1], n)) {
    ref += " " + ctx.args[i + 1];
    ++i;
  }
  // From here i is the index of the first word after the unit, which callers use to count and read
  // their own arguments.
  ++i;
  auto found = FindUnit(ref);
  if (!found) {
    std::string known;
    // Lists what is on the bus, so that a mistyped reference can be corrected from the message
    // alone.
    for (const std::string& u : Units()) known += (known.empty() ? "" : ", ") + u;
    return Fail(ctx, "no unit " + ref + " on the bus (units: " + (known.empty() ? "none" : known) + ")");
  }
  unit = *found;
  return true;
}

bool OnOff(StepContext& ctx, const std::string& word, bool& on) {
  if (word == "on" || word == "1") on = true;
  else if (word == "off" || word == "0") on = false;
  else return Fail(ctx, "expected on or off, saw \"" + word + "\"");
  return true;
}

// have counts the words left after the unit, not the whole argument list.
bool NeedArgs(StepContext& ctx, size_t have, size_t want, const char* usage) {
  if (have == want) return true;
  return Fail(ctx, std::string("usage: ") + usage + kUnitNote);
}

// After an input step: the plugin must have taken the report and finished with it.
bool Handed(StepContext& ctx, const std::string& unit) {
  if (WaitInputConsumed(unit)) return true;
  return Fail(ctx, "the plugin did not read the input report of " + unit + " within " + std::to_string(kBusWait.count()) +
                       " ms (" + DescribeUnit(unit) + ")");
}

// After plugging or unplugging: the plugin has been told and has handled the notice.
bool Told(StepContext& ctx) {
  if (WaitHotPlugDelivered()) return true;
  return Fail(ctx, "the plugin did not take the hot-plug notice within " + std::to_string(kBusWait.count()) + " ms");
}

// Runs a step body; a caller mistake thrown by the bus becomes the step's error.
StepFn Guarded(std::function<bool(StepContext&)> body) {
  // Only invalid_argument is caught; other exceptions pass through to the caller. Step bodies also
  // throw it themselves from callbacks that cannot return a result.
  return [body = std::move(body)](StepContext& ctx) {
    try {
      return body(ctx);
    } catch (const std::invalid_argument& e) {
      return Fail(ctx, e.what());
    }
  };
}

// ---- Checks before a file runs ------------------------------------------------------------
// The units a file's steps can name, line by line: the bus's own when the check starts,
// then what each plug step makes. A plug inside a repeat block makes as many units as the
// block runs cycles, so the numbers of that model are not judged.
struct Planned {
  std::set<std::string> units;      // "OV-B8 1" and plug names
  std::map<std::string, int> count; // units per model name
  std::set<std::string> repeated;   // models plugged in a repeat block
};
// One plan shared by StartPlan, PlannedUnit and CheckPlug. Being a function-local static, it is
// built on first use and does not depend on the order of static initialisation.
Planned& ThePlan() {
  static Planned plan;
  return plan;
}

void StartPlan() {
  Planned& p = ThePlan();
  // Clears what the previous check planned, so units from one file cannot make a later file's
  // steps pass.
  p = Planned{};
  for (const std::string& u : Units()) {
    p.units.insert(u);
    // "OV-B8 2" is cut at its last space and adds one to the count of "OV-B8". A name without a
    // space is entered as a unit but counts for no model.
    const size_t cut = u.find_last_of(' ');
    if (cut != std::string::npos) ++p.count[u.substr(0, cut)];
  }
}

std::string ModelNames() {
  // Written by hand, not built from kModels, so a new model must be added here and in the plug
  // usage text too.
  return "OV-R1 OV-R8 OV-RDU OV-B8 OV-S8 OV-KB12 OV-APC OV-GTW OV-TL6 OV-TRX OV-U100 or HID:vvvv:pppp";
}

// A word meant as a model that is none: "OV-B9", "ov-b8x".
bool LooksLikeModel(const std::string& s) {
  // The length test comes first because the characters are then indexed directly.
  return s.size() > 3 && (s[0] == 'O' || s[0] == 'o') && (s[1] == 'V' || s[1] == 'v') && s[2] == '-';
}

// The unit a step names from args[i...], as TakeUnit reads it, judged by the plan.
bool PlannedUnit(StepContext& ctx, size_t& i) {
  if (i >= ctx.args.size()) return Fail(ctx, "no unit given");
  std::string model = ctx.args[i];
  int n = 0;
  bool numbered = false;
  // The same test as in TakeUnit. The two must split words alike, or a line could pass the check
  // and then be read differently when it runs.
  if (i + 1 < ctx.args.size() && IsModelWord(model) && ParseInt(ctx.args[i + 1], n)) {
    numbered = true;
    ++i;
  } else if (const size_t dot = model.find_last_of(" ."); dot != std::string::npos &&
                                                           IsModelWord(model.substr(0, dot)) &&
                                                           ParseInt(model.substr(dot + 1), n)) {
    // The one-word form: "OV-B8.1" is cut at its last dot into model "OV-B8" and number 1. A space
    // is accepted as well, for a reference quoted into a single word.
    model = model.substr(0, dot);
    numbered = true;
  }
  ++i;
  const Planned& p = ThePlan();
  if (!numbered) {
    // Plug names are tried first, so a name that happens to look like a model is still accepted.
    // The tests after it only choose the most helpful message: an unknown model, a model without
    // its number, or a name not plugged yet.
    if (p.units.count(model)) return true;
    if (LooksLikeModel(model) && !IsModelWord(model))
      return Fail(ctx, "unknown model " + model + " (models: " + ModelNames() + ")");
    if (IsModelWord(model)) return Fail(ctx, "a unit is a model and its number, e.g. \"" + model + " 1\"");
    return Fail(ctx, "no unit named " + model + " is plugged before this line");
  }
  // The plan is keyed by the table's spelling, so "ovb8 1" is looked up as "OV-B8 1". A HID word
  // has no table row and keeps the spelling used in the step.
  const std::string name = vbus::FindModel(model) ? vbus::FindModel(model)->name : model;
  // A model plugged in a repeat block passes with any number, because its final count is not known
  // here.
  if (p.repeated.count(name) || p.units.count(name + " " + std::to_string(n))) return true;
  // Uses find because the plan is const here and operator[] would add an entry. With three units
  // planned, asking for number 4 reports "OV-B8 1 to 3".
  const auto c = p.count.find(name);
  const int plugged = c == p.count.end() ? 0 : c->second;
  return Fail(ctx, "no unit " + name + " " + std::to_string(n) + " is plugged before this line (" +
                       (plugged == 0   ? "no " + name
                        : plugged == 1 ? "only " + name + " 1"
                                       : name + " 1 to " + std::to_string(plugged)) +
                       ")");
}

// Steps that name a unit: how many words follow it (hi 99: any number of hex bytes).
struct UnitWords {
  const char* verb;
  // Both bounds are inclusive.
  size_t lo, hi;
};
// A verb must be spelled exactly as it is passed to Step, or UnitCheck finds no row and returns an
// empty check. The counts leave out the unit: "expect report" needs at least 2, an id and one hex
// byte, and "fault" takes a kind and perhaps a number. "plug" has no row because Step gives it
// CheckPlug.
constexpr UnitWords kUnitWords[] = {
    {"unplug", 0, 0},          {"press", 1, 1},         {"release", 1, 1},          {"switch", 2, 2},
    {"turn", 2, 2},            {"lever", 2, 2},         {"lever-switch", 2, 2},     {"raw", 1, 99},
    {"resend", 1, 1},          {"feature", 1, 99},      {"expect leds", 1, 1},      {"expect display", 2, 2},
    {"show", 0, 0},            {"expect brightness", 1, 1}, {"expect report", 2, 99}, {"expect reports", 2, 2},
    {"expect plugged", 0, 0},  {"expect unplugged", 0, 0}, {"fault", 1, 2},
};

// Runs once per verb at registration; the function it returns runs for each checked line. The row
// is captured by value, so that function holds its own copy.
StepFn UnitCheck(const char* verb) {
  for (const UnitWords& w : kUnitWords) {
    if (std::string(w.verb) != verb) continue;
    return [w](StepContext& ctx) {
      size_t i = 0;
      if (!PlannedUnit(ctx, i)) return false;
      // For "press OV-B8 1 3" PlannedUnit moves i to 2, so one of the three words is left, as the
      // table asks for press.
      const size_t rest = ctx.args.size() - i;
      if (rest >= w.lo && rest <= w.hi) return true;
      return Fail(ctx, "wrong number of words after the unit (see xpov-sim --help)");
    };
  }
  return {};
}

// plug <model> [name] [path] | plug <unit> [path]: judged, then added to the plan.
bool CheckPlug(StepContext& ctx) {
  if (ctx.args.empty()) return Fail(ctx, "usage: plug <model> [name] [path] | plug <unit> [path]");
  Planned& p = ThePlan();
  const std::string& first = ctx.args[0];
  int n = 0;
  size_t i = 1;
  std::string model;
  if (IsModelWord(first)) {
    // Brought to the table's spelling, as PlannedUnit does, so that both use the same keys.
    model = vbus::FindModel(first) ? vbus::FindModel(first)->name : first;
    if (ctx.args.size() > 1 && ParseInt(ctx.args[1], n)) {
      i = 2;
      const bool exists = p.units.count(model + " " + std::to_string(n)) > 0;
      // A number must name an existing unit or the next one. With one OV-B8 planned, "plug OV-B8
      // 2" passes and "plug OV-B8 3" is refused. Models from a repeat block are exempt, since
      // their count is unknown.
      if (!exists && !p.repeated.count(model) && n != p.count[model] + 1)
        return Fail(ctx, model + " " + std::to_string(n) + " is not the next unit of its model (that is " + model + " " +
                             std::to_string(p.count[model] + 1) + ")");
      // Returns before the count is raised: plugging a known unit in again makes no new one.
      if (exists) return true;  // plugged in again
    }
  } else if (p.units.count(first)) {
    return true;  // a named unit plugged in again
  } else {
    return Fail(ctx, LooksLikeModel(first) ? "unknown model " + first + " (models: " + ModelNames() + ")"
                                           : "no model or unit " + first + " (models: " + ModelNames() + ")");
  }
  // At most two words may follow the model and its number: a name and a path.
  if (ctx.args.size() - i > 2) return Fail(ctx, "usage: plug <model> [name] [path] | plug <unit> [path]");
  // Raised first and then used as the number, so the first unit of a model is 1.
  const int made = ++p.count[model];
  p.units.insert(model + " " + std::to_string(made));
  // A word with a slash is a path; another word is a name and is entered beside the numbered form,
  // so later lines may use either.
  for (; i < ctx.args.size(); ++i)
    if (ctx.args[i].find('/') == std::string::npos) p.units.insert(ctx.args[i]);
  // Marked after this line has been judged, and from then on the numbers of this model are no
  // longer compared with the count.
  if (ctx.repeated) p.repeated.insert(model);
  return true;
}

// Runs during static initialisation. The comma expression exists only to make the call an
// initialiser; the value true is not used.
[[maybe_unused]] const bool planStarts = (RegisterCheckStart(StartPlan), true);

// Registers a body together with its check. The body is wrapped by Guarded but the check is not,
// so checks must report through Fail rather than throw.
void Step(const char* verb, const char* usage, std::function<bool(StepContext&)> body) {
  const std::string v = verb;
  RegisterStep(verb, usage, Guarded(std::move(body)), v == "plug" ? StepFn(CheckPlug) : UnitCheck(verb));
}

// An absent value prints as the bare word nothing, which keeps it apart from an empty text,
// printed as two quotes.
std::string Quote(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "nothing"; }

// Gives both notations, for example 15 becomes "0x0F (00001111)", so single LEDs can be read off
// the message.
std::string ByteText(std::optional<int> b) {
  if (!b) return "nothing";
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%02X (", *b);
  std::string s = buf;
  for (int bit = 7; bit >= 0; --bit) s += (*b >> bit) & 1 ? '1' : '0';
  return s + ")";
}

// "0F", "0x0F" or eight binary digits.
bool ParseByte(const std::string& s, int& out) {
  // Eight digits of 0 and 1 are taken as binary before hex is tried: "00001111" is 15. Shorter
  // words are hex, so "10" is 16, neither two nor ten.
  if (s.size() == 8 && s.find_first_not_of("01") == std::string::npos) {
    out = std::stoi(s, nullptr, 2);
    return true;
  }
  // The prefix form needs exactly eight digits too. "0b01" therefore falls through to the hex
  // path, where it makes two bytes and is refused.
  if (s.size() == 10 && s.rfind("0b", 0) == 0 && s.find_first_not_of("01", 2) == std::string::npos) {
    out = std::stoi(s.substr(2), nullptr, 2);
    return true;
  }
  std::vector<uint8_t> b;
  std::string hex = s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0 ? s.substr(2) : s;
  // Pads a single digit to a whole byte, so "F" reads as "0F".
  if (hex.size() == 1) hex = "0" + hex;
  if (!ParseHexBytes(hex, b) || b.size() != 1) return false;
  out = b[0];
  return true;
}

// Joins the remaining words with spaces so that "01 0A" and "010A" both give two bytes. No words
// at all is an error, so callers get at least one byte.
bool JoinHex(StepContext& ctx, size_t from, std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t i = from; i < ctx.args.size(); ++i) text += ctx.args[i] + " ";
  if (!ParseHexBytes(text, bytes) || bytes.empty()) return Fail(ctx, "expected hex bytes (\"01 0A\" or \"010A\"), saw \"" + text + "\"");
  return true;
}

// Common course of the steps that work a control: find the unit, check the word count, let act
// change the control, then wait for the plugin to consume the report. act returns nothing, so it
// signals a bad argument by throwing invalid_argument; Guarded turns that into the step's error,
// and the wait is skipped.
bool InputStep(StepContext& ctx, const char* usage, size_t extra, const std::function<void(const std::string&)>& act) {
  size_t i = 0;
  std::string unit;
  if (!TakeUnit(ctx, i, unit)) return false;
  if (!NeedArgs(ctx, ctx.args.size() - i, extra, usage)) return false;
  // Removes the unit's words so that act finds its own arguments from index 0, whichever form the
  // unit was written in. For "press OV-B8 1 3", i is 2 and "3" becomes args[0].
  ctx.args.erase(ctx.args.begin(), ctx.args.begin() + long(i));
  act(unit);
  return Handed(ctx, unit);
}

// Most bodies below begin with TakeUnit and a check of the remaining words. The expect steps then
// poll with WaitFor, because the plugin works at its own pace, and read the state once more for
// the message when the wait fails.
void RegisterBusSteps() {
  Step("plug",
       "plug <model> [name] [path]  |  plug <unit> [path]   (a path holds a '/', e.g. vbus:/port3)\n"
       "  virtual modules: OV-R1 OV-R8 OV-RDU OV-B8 OV-S8 OV-KB12 OV-APC OV-GTW OV-TL6 OV-TRX OV-U100,\n"
       "  or HID:vvvv:pppp for a device of another kind; a <unit> is \"OV-B8 1\" (model and plug\n"
       "  number, two words), OV-B8.1, or the name given at plug; a unit plugged back without a\n"
       "  path returns to its old one",
       [](StepContext& ctx) {
         const char* usage = "usage: plug <model> [name] [path] | plug <unit> [path]";
         if (ctx.args.empty()) return Fail(ctx, usage);
         const std::string& first = ctx.args[0];
         size_t i = 1;
         std::string ref;  // set when an existing (or the next numbered) unit is meant
         int n = 0;
         // Decides what is meant. "plug OV-B8" leaves ref empty and makes a new unit, "plug OV-B8
         // 2" sets ref to "OV-B8 2", and "plug left" sets it to "left", which must already exist.
         if (IsModelWord(first) && ctx.args.size() > 1 && ParseInt(ctx.args[1], n)) {
           ref = first + " " + ctx.args[1];
           i = 2;
         } else if (!IsModelWord(first)) {
           ref = first;
         }
         std::string name, path;
         for (; i < ctx.args.size(); ++i) {
           // The slash alone tells a path from a name, so the two may come in either order. A
           // second word of the same kind finds its slot filled and is refused.
           std::string& slot = ctx.args[i].find('/') != std::string::npos ? path : name;
           if (!slot.empty()) return Fail(ctx, usage);
           slot = ctx.args[i];
         }
         std::string made;
         if (auto unit = ref.empty() ? std::nullopt : FindUnit(ref)) {
           // An existing unit keeps the name it has, so only a path is accepted here.
           if (!name.empty()) return Fail(ctx, *unit + " exists; plugging it in again takes only a path");
           Replug(*unit, path);
           made = *unit;
         } else if (ref.empty()) {
           made = Plug(first, path, name);
         } else {
           // The reference matches no unit, so it can only be a model with a new number. Cutting
           // at the last space or dot accepts both "OV-B8 2" and "OV-B8.2"; a word that does not
           // split this way is reported as unknown.
           const size_t cut = ref.find_last_of(" .");
           const std::string model = cut == std::string::npos ? ref : ref.substr(0, cut);
           if (cut == std::string::npos || !IsModelWord(model) || !ParseInt(ref.substr(cut + 1), n))
             return Fail(ctx, "no module model or unit \"" + ref + "\"");
           // "plug OV-B8 2" can only make the next unit of that model: units count plugs from 1.
           int count = 0;
           while (FindUnit(model + " " + std::to_string(count + 1))) ++count;
           // With units 1 and 2 known the loop stops at count 2, so 3 is accepted and 4 is
           // refused.
           if (n != count + 1)
             return Fail(ctx, ref + " is not the next unit of its model (that is " + model + " " + std::to_string(count + 1) + ")");
           made = Plug(model, path, name);
         }
         // ctx.out may be null, which means no narration. The line is written before the wait, so
         // it appears even if the plugin never takes the notice.
         if (ctx.out) *ctx.out << "  " << made << " plugged in at " << UnitPath(made) << "\n";
         return Told(ctx);
       });

  Step("unplug", "unplug <unit>", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 0, "unplug <unit>")) return false;
    Unplug(unit);
    return Told(ctx);
  });

  Step("press", "press <unit> <button 1-8 (OV-APC 1-16)>", [](StepContext& ctx) {
    int b = 0;
    return InputStep(ctx, "press <unit> <button>", 1, [&](const std::string& unit) {
      // Thrown before Press is called, so a bad word leaves the unit's buttons unchanged.
      if (!ParseInt(ctx.args[0], b)) throw std::invalid_argument("button number expected, saw " + ctx.args[0]);
      Press(unit, b);
    });
  });
  Step("release", "release <unit> <button>", [](StepContext& ctx) {
    int b = 0;
    return InputStep(ctx, "release <unit> <button>", 1, [&](const std::string& unit) {
      if (!ParseInt(ctx.args[0], b)) throw std::invalid_argument("button number expected, saw " + ctx.args[0]);
      Release(unit, b);
    });
  });
  Step("switch", "switch <unit> <switch 1-8> on|off", [](StepContext& ctx) {
    return InputStep(ctx, "switch <unit> <n> on|off", 2, [&](const std::string& unit) {
      int n = 0;
      bool on = false;
      if (!ParseInt(ctx.args[0], n)) throw std::invalid_argument("switch number expected, saw " + ctx.args[0]);
      // OnOff has already put its message in ctx.error; throwing that text leaves the callback,
      // and Guarded stores the same message again.
      if (!OnOff(ctx, ctx.args[1], on)) throw std::invalid_argument(ctx.error);
      SetSwitch(unit, n, on);
    });
  });
  Step("turn", "turn <unit> <knob 1-5 | A-D | wheel> <count, negative turns back>", [](StepContext& ctx) {
    return InputStep(ctx, "turn <unit> <knob> <count>", 2, [&](const std::string& unit) {
      int count = 0;
      if (!ParseInt(ctx.args[1], count)) throw std::invalid_argument("count expected, saw " + ctx.args[1]);
      // The knob goes on as text because it may be a number, a letter or "wheel"; only the count
      // is parsed here.
      Turn(unit, ctx.args[0], count);
    });
  });
  Step("lever", "lever <unit> <A-F> <position 0-255>", [](StepContext& ctx) {
    return InputStep(ctx, "lever <unit> <A-F> <0-255>", 2, [&](const std::string& unit) {
      int pos = 0;
      // The letter is passed on as a single char, so a longer word is refused rather than cut
      // short.
      if (ctx.args[0].size() != 1) throw std::invalid_argument("lever letter expected, saw " + ctx.args[0]);
      if (!ParseInt(ctx.args[1], pos)) throw std::invalid_argument("position expected, saw " + ctx.args[1]);
      SetLever(unit, ctx.args[0][0], pos);
    });
  });
  Step("lever-switch", "lever-switch <unit> <B-E | report bit 0-7, the OV-TL6 uses 0-3> on|off\n"
       "    (levers B, C, D, E have the switches of report bits 3, 2, 1, 0)", [](StepContext& ctx) {
    return InputStep(ctx, "lever-switch <unit> <lever|bit> on|off", 2, [&](const std::string& unit) {
      int bit = 0;
      bool on = false;
      const std::string& which = ctx.args[0];
      // A longer word gives '\0', which is outside the letter range and so goes on to the number
      // parse, as a single digit does.
      const char letter = which.size() == 1 ? char(std::toupper(static_cast<unsigned char>(which[0]))) : '\0';
      if (letter >= 'A' && letter <= 'F') {
        // A and F are recognised as levers first, so they get this message and not the one about a
        // bad number.
        if (letter < 'B' || letter > 'E') throw std::invalid_argument("only levers B to E have a switch, not " + which);
        // Letters and bits run in opposite directions: B is 3, C is 2, D is 1 and E is 0.
        bit = 'E' - letter;
      } else if (!ParseInt(which, bit)) {
        throw std::invalid_argument("lever B-E or bit number expected, saw " + which);
      }
      if (!OnOff(ctx, ctx.args[1], on)) throw std::invalid_argument(ctx.error);
      SetLeverSwitch(unit, bit, on);
    });
  });
  Step("raw", "raw <unit> <hex bytes of one input report, id first>   (the modules send id 01)", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    std::vector<uint8_t> bytes;
    // Does not use InputStep, which wants a fixed number of words; a raw report may have any
    // length from one byte up. The wait in Handed is therefore called here directly.
    if (!TakeUnit(ctx, i, unit) || !JoinHex(ctx, i, bytes)) return false;
    SendRaw(unit, bytes);
    return Handed(ctx, unit);
  });
  Step("resend", "resend <unit> <reports>   (the present switches and levers sent again, as while held)", [](StepContext& ctx) {
    return InputStep(ctx, "resend <unit> <reports>", 1, [&](const std::string& unit) {
      int n = 0;
      if (!ParseInt(ctx.args[0], n)) throw std::invalid_argument("number of reports expected, saw " + ctx.args[0]);
      RepeatInput(unit, n);
    });
  });
  Step("feature", "feature <unit> <hex bytes the unit answers for that report id>", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    std::vector<uint8_t> bytes;
    if (!TakeUnit(ctx, i, unit) || !JoinHex(ctx, i, bytes)) return false;
    // Sets an answer for a later read and sends no input report, so there is no wait for the
    // plugin as there is in raw.
    SetFeatureReport(unit, bytes);
    return true;
  });

  Step("expect leds", "expect leds <unit> <byte as sent: 0F, 0x0F or 00001111>   (OV-GTW: bits 0 and 1 are always set)", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    int want = 0;
    if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 1, "expect leds <unit> <byte>")) return false;
    // Read as hex or binary, unlike the level in "expect brightness": "10" means 16 here and ten
    // there.
    if (!ParseByte(ctx.args[i], want)) return Fail(ctx, "LED byte expected, saw " + ctx.args[i]);
    // An empty optional never equals a number, so a unit that has received no LED report keeps the
    // step waiting, even when 0 is wanted.
    if (WaitFor([&] { return Leds(unit) == want; })) return true;
    auto seen = Leds(unit);
    return Fail(ctx, "expected LEDs of " + unit + " " + ByteText(want) + ", saw " +
                         ByteText(seen ? std::optional<int>(*seen) : std::nullopt) + " (" + DescribeUnit(unit) + ")");
  });

  Step("expect display",
       "expect display <unit> <display> \"<text>\"   (OV-R1/OV-R8 alpha|numeric, OV-RDU 1|2, OV-APC 1-5;\n"
       "  compared glyph by glyph, so \"com1\" matches COM1)", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 2, "expect display <unit> <display> \"<text>\""))
      return false;
    const std::string display = ctx.args[i], text = ctx.args[i + 1];
    // DisplayShows makes the comparison, not a test of strings; DisplayText serves only to tell
    // what was seen.
    if (WaitFor([&] { return DisplayShows(unit, display, text); })) return true;
    return Fail(ctx, "expected display " + display + " of " + unit + " \"" + text + "\", saw " +
                         Quote(DisplayText(unit, display)) + " (" + DescribeUnit(unit) + ")");
  });

  Step("show", "show <unit>   (when narrating: what its displays and LEDs show now; put it after\n"
       "  the expect steps that wait for what it should show)", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 0, "show <unit>")) return false;
    // Returns only after the unit and the word count have been checked, so a wrong line fails
    // whether or not the run is narrated.
    if (!ctx.out) return true;
    std::string line = "  " + unit + ":";
    for (const std::string& display : DisplayNames(unit)) {
      const auto text = DisplayText(unit, display);
      line += " [" + display + "] " + (text ? "\"" + *text + "\"" : std::string("(nothing)"));
    }
    // Stays empty both when no LED report has arrived and when the model has no LEDs; the LED part
    // is left out in either case.
    std::optional<uint8_t> leds;
    try {
      // Caught here because Guarded would otherwise fail the whole step over a model that merely
      // lacks LEDs.
      leds = Leds(unit);
    } catch (const std::invalid_argument&) {  // a model without LEDs
    }
    if (leds) line += " LEDs " + ByteText(std::optional<int>(*leds));
    *ctx.out << line << "\n";
    return true;
  });

  Step("expect brightness", "expect brightness <unit> <level>", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    int want = 0;
    if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 1, "expect brightness <unit> <level>")) return false;
    // Parsed as a number in ordinary notation, so a hex level needs its 0x prefix.
    if (!ParseInt(ctx.args[i], want)) return Fail(ctx, "level expected, saw " + ctx.args[i]);
    if (WaitFor([&] { return Brightness(unit) == want; })) return true;
    auto seen = Brightness(unit);
    return Fail(ctx, "expected brightness of " + unit + " " + std::to_string(want) + ", saw " +
                         (seen ? std::to_string(*seen) : "nothing") + " (" + DescribeUnit(unit) + ")");
  });

  Step("expect report", "expect report <unit> <id> <hex bytes of the whole report, id first>", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    int id = 0;
    std::vector<uint8_t> want;
    if (!TakeUnit(ctx, i, unit)) return false;
    // The id is an ordinary number while the bytes after it are hex. For report 12 the line holds
    // 12 and then bytes that begin with 0C.
    if (i >= ctx.args.size() || !ParseInt(ctx.args[i], id)) return Fail(ctx, "usage: expect report <unit> <id> <hex bytes>");
    if (!JoinHex(ctx, i + 1, want)) return false;
    // Compares the whole report, so a differing length fails as well as a differing byte.
    if (WaitFor([&] { return LastReport(unit, id) == want; })) return true;
    auto seen = LastReport(unit, id);
    return Fail(ctx, "expected report " + std::to_string(id) + " of " + unit + " " + HexBytes(want) + ", saw " +
                         (seen ? HexBytes(*seen) : "none") + " (" + DescribeUnit(unit) + ")");
  });

  Step("expect reports", "expect reports <unit> <id|all> <count>", [](StepContext& ctx) {
    size_t i = 0;
    std::string unit;
    int id = 0, want = 0;
    if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 2, "expect reports <unit> <id|all> <count>")) return false;
    // The word "all" stands for kAllReports; a typed id must be zero or more.
    if (ctx.args[i] == "all") id = kAllReports;
    else if (!ParseInt(ctx.args[i], id) || id < 0) return Fail(ctx, "report id or \"all\" expected, saw " + ctx.args[i]);
    if (!ParseInt(ctx.args[i + 1], want)) return Fail(ctx, "count expected, saw " + ctx.args[i + 1]);
    // Passes as soon as the count is exactly want and does not watch for reports that arrive
    // afterwards.
    if (WaitFor([&] { return ReportCount(unit, id) == want; })) return true;
    return Fail(ctx, "expected " + std::to_string(want) + " report(s) " + ctx.args[i] + " at " + unit + ", saw " +
                         std::to_string(ReportCount(unit, id)) + " (" + DescribeUnit(unit) + ")");
  });

  // Registers two steps from one body. want is captured by value because the steps run long after
  // the loop variable is gone.
  for (const bool want : {true, false}) {
    Step(want ? "expect plugged" : "expect unplugged", want ? "expect plugged <unit>" : "expect unplugged <unit>",
         [want](StepContext& ctx) {
           size_t i = 0;
           std::string unit;
           if (!TakeUnit(ctx, i, unit) || !NeedArgs(ctx, ctx.args.size() - i, 0, "expect plugged|unplugged <unit>")) return false;
           // Relies on TakeUnit still finding a unit that has been unplugged; otherwise "expect
           // unplugged" would stop at the unknown unit.
           if (WaitFor([&] { return IsPlugged(unit) == want; })) return true;
           return Fail(ctx, "expected " + unit + (want ? " plugged in" : " unplugged") + ", saw it " +
                                (want ? "unplugged" : "plugged in"));
         });
  }

  Step("fault", "fault <unit> send-fail [count] | read-fail [count] | stall <ms> | vanish-on-write | clear",
       [](StepContext& ctx) {
         size_t i = 0;
         std::string unit;
         if (!TakeUnit(ctx, i, unit)) return false;
         const char* usage = "fault <unit> send-fail [count] | read-fail [count] | stall <ms> | vanish-on-write | clear";
         if (i >= ctx.args.size()) return Fail(ctx, std::string("usage: ") + usage);
         const std::string kind = ctx.args[i];
         // Stays kAlways when no count is given, so "send-fail" alone has no limit while
         // "send-fail 2" passes 2.
         int n = kAlways;
         const bool hasCount = i + 1 < ctx.args.size();
         // Checks the optional number once for all kinds: at most one word after the kind, and not
         // negative.
         if (hasCount && (i + 2 != ctx.args.size() || !ParseInt(ctx.args[i + 1], n) || n < 0))
           return Fail(ctx, std::string("usage: ") + usage);
         // The kinds differ in whether they take the number. send-fail and read-fail may have one,
         // stall must have one because kAlways is no duration, and vanish-on-write and clear
         // refuse one. A kind with the wrong form falls through to the usage message.
         if (kind == "send-fail") FailSends(unit, n);
         else if (kind == "read-fail") FailFeatureReads(unit, n);
         else if (kind == "stall" && hasCount) StallSends(unit, n);
         else if (kind == "vanish-on-write" && !hasCount) VanishOnWrite(unit);
         else if (kind == "clear" && !hasCount) ClearFaults(unit);
         else return Fail(ctx, std::string("usage: ") + usage);
         return true;
       });
}

// Registers the steps during static initialisation, after planStarts, since variables like these
// in one source file are initialised in the order they are defined. kUnitWords is constexpr and so
// is ready when UnitCheck reads it.
[[maybe_unused]] const bool registered = (RegisterBusSteps(), true);

}  // namespace
}  // namespace xpsim
