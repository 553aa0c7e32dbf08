/*
 * Turns a setting's text into a working binding, or into a short reason why it can't be one. A
 * value passes through the same stages: it is parsed and checked for its control, its names are
 * looked up in the simulator, and only then is the switch, knob or lever filled in. The first
 * stage to fail writes its reason into the caller's buffer and stops the rest. Datarefs go through
 * one resolver, which settles type and element for reading and writing alike.
 */
#include "bindings/custom_binding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"

namespace xpov {

namespace {

// Caps the name at 50 characters so that a long one can't push the reason itself out of the
// 96-byte buffer. Returns false so that callers can fail and return in one statement.
bool fail(char* why, const char* what, const char* name) {
  std::snprintf(why, kCustomErrorSize, "%.50s %s", name, what);
  return false;
}

XPLMCommandRef findCommand(const CustomName& name, char* why) {
  XPLMCommandRef command = XPLMFindCommand(name.text);
  if (command == nullptr) fail(why, "is no command (yet)", name.text);
  return command;
}

// Lit while at least value: the float comparison "above the next float below value".
void litAtLeast(DatarefCondition& c, float value) {
  // For value 1 the threshold becomes about 0.99999994, so exactly 1 lights; a strict test against
  // 1 itself would leave it dark.
  c.testAgainst(std::nextafter(value, -INFINITY), true);
}

bool bindCommandSwitch(const CustomTarget& t, CustomControl control, SwitchBinding* b,
                       char* why) {
  XPLMCommandRef on = findCommand(t.target, why);
  if (on == nullptr) return false;
  // A missing off= command fails the whole binding; the switch doesn't quietly fall back to
  // holding the first command.
  XPLMCommandRef off = t.second.given() ? findCommand(t.second, why) : nullptr;
  if (t.second.given() && off == nullptr) return false;
  // The LED is looked up before b is touched, so a wrong led= name is found while nothing is half
  // built.
  CustomDataref led{};
  if (t.led.given() && !resolveCustomDataref(t.led, false, &led, why)) return false;
  // With off= each position has its own command to run once. Without it the single command is held
  // while the switch is on, as for a button.
  const bool once = control == CustomControl::Switch && off != nullptr;
  b->bindNamedCommand(kCustomFunction, on, off, once ? SwitchCommandUse::Once : SwitchCommandUse::Hold);
  if (!t.led.given()) return true;
  // Lit while above 0 unless lit= says otherwise.
  const bool above = t.lit != CustomLit::Equal;
  b->readStateFrom(t.lit == CustomLit::Default ? 0.0f : t.litValue, 0.0f, above ? 1.0f : 0.0f,
                   t.led.text, led.type, led.offset, 1);
  // AtLeast is set up above as a plain "above" test, then its condition is replaced; the state has
  // to be refreshed because it was read under the old condition.
  if (t.lit == CustomLit::AtLeast) {
    litAtLeast(b->firstCondition(), t.litValue);
    b->refreshState();
  }
  return true;
}

bool bindDatarefSwitch(const CustomTarget& t, SwitchBinding* b, char* why) {
  CustomDataref d{};
  if (!resolveCustomDataref(t.target, true, &d, why)) return false;
  // Without on= and off= the two values written are 1 and 0.
  const float off = t.hasOff ? t.off : 0.0f;
  const float on = t.hasOn ? t.on : 1.0f;
  if (!t.led.given()) {
    b->bindDataref(kCustomFunction, off, on, 0.0f, t.target.text, d.type, d.offset, 1);
  } else {
    // The LED reads led=, lit while above 0 unless lit= says otherwise; presses write the
    // target.
    CustomDataref led{};
    if (!resolveCustomDataref(t.led, false, &led, why)) return false;
    const bool above = t.lit != CustomLit::Equal;
    b->bindDataref(kCustomFunction, 0.0f, t.lit == CustomLit::Default ? 0.0f : t.litValue,
                   above ? 1.0f : 0.0f, t.led.text, led.type, led.offset, 1);
    // Replaces what presses write: the binding now reads one dataref and writes another, each with
    // its own type and element.
    b->writeTo(off, on, t.target.text, d.type, d.offset);
  }
  if (t.lit == CustomLit::Equal) b->firstCondition().testAgainst(t.litValue, false);
  if (t.lit == CustomLit::AtLeast) litAtLeast(b->firstCondition(), t.litValue);
  // The default condition came with bindDataref; only a replaced one needs the state worked out
  // again.
  if (t.lit != CustomLit::Default) b->refreshState();
  return true;
}

// Indexed by CustomFormat, so the order must match that enum: Tenths is 5 and picks the sixth
// entry. None is -1 and must be ruled out before indexing.
constexpr DisplayFormat kFormats[] = {
    DisplayFormat::Integer,   DisplayFormat::ThreeDigits, DisplayFormat::FourDigits,
    DisplayFormat::FiveDigits, DisplayFormat::Frequency,  DisplayFormat::Tenths,
    DisplayFormat::Pressure,
};

// What a radio's label shows for a dataref: the last word of its name, upper case, cut
// to four characters.
void labelOf(const char* name, char* label) {
  // "a/b/heading" gives "HEAD" and "a/b/qnh" gives "QNH " with a trailing space. A name without a
  // slash is used from its start. label needs five bytes.
  const char* word = std::strrchr(name, '/');
  word = word != nullptr ? word + 1 : name;
  int n = 0;
  for (; n < 4 && word[n] != '\0'; ++n)
    label[n] = word[n] >= 'a' && word[n] <= 'z' ? static_cast<char>(word[n] - 'a' + 'A') : word[n];
  for (; n < 4; ++n) label[n] = ' ';
  label[4] = '\0';
}

bool bindKnob(const CustomTarget& t, DisplayValue* v, char* why) {
  CustomSteps steps;
  if (t.kind == CustomKind::Command) {
    steps.up = findCommand(t.target, why);
    // down stays null when up wasn't found, so the one test below covers both commands and why
    // keeps the first reason.
    steps.down = steps.up != nullptr ? findCommand(t.second, why) : nullptr;
    if (steps.down == nullptr) return false;
    v->bindCustom("    ", DisplayFormat::Hidden, steps, nullptr, DatarefValueType::Int, 0);
    return true;
  }
  CustomDataref d{};
  // Write access is demanded only with step=; a dataref that is merely shown may be read-only.
  if (!resolveCustomDataref(t.target, t.hasStep, &d, why)) return false;
  steps.step = t.hasStep ? t.step : 0.0f;
  steps.min = t.min;
  steps.max = t.max;
  steps.hasMin = t.hasMin;
  steps.hasMax = t.hasMax;
  steps.wrap = t.wrap;
  // decimals= alone also counts as scaled, with the scale of 1 the parser presets.
  steps.scaled = t.hasScale || t.hasDecimals;
  steps.scale = t.scale;
  steps.decimals = t.hasDecimals ? t.decimals : 0;
  // Hidden remains for a knob that steps a dataref without showing it. A named format can't meet a
  // scale here, since the parser refuses the pair.
  DisplayFormat format = steps.scaled ? DisplayFormat::Integer : DisplayFormat::Hidden;
  if (t.format != CustomFormat::None) format = kFormats[static_cast<int>(t.format)];
  char label[5];
  labelOf(t.target.text, label);
  v->bindCustom(label, format, steps, d.ref, d.type, d.offset);
  return true;
}

// The check runs only after a successful parse, because t is unspecified after a failed one.
bool parseFor(const char* value, CustomControl control, CustomTarget* t, char* why) {
  return parseCustomTarget(value, t, why) && checkCustomTarget(*t, control, why);
}

}  // namespace

// A dataref may offer several types at once, so the order of the tests decides. For a bare name
// int comes first, then float without double, then the arrays, then the remaining scalars. A name
// with an element skips the scalar tests, so "x[2]" on a plain int fails as "is not an array". out
// may be partly filled on failure.
bool resolveCustomDataref(const CustomName& name, bool forWrite, CustomDataref* out, char* why) {
  XPLMDataRef ref = XPLMFindDataRef(name.text);
  if (ref == nullptr) return fail(why, "is no dataref (yet)", name.text);
  const int types = XPLMGetDataRefTypes(ref);
  out->ref = ref;
  out->offset = name.index < 0 ? 0 : name.index;
  int size = 1;
  if (name.index < 0 && (types & xplmType_Int) != 0) {
    out->type = DatarefValueType::Int;
  } else if (name.index < 0 && (types & (xplmType_Float | xplmType_Double)) == xplmType_Float) {
    out->type = DatarefValueType::Float;
  } else if ((types & xplmType_FloatArray) != 0) {
    out->type = DatarefValueType::FloatArray;
    // With a null buffer the call returns the number of elements instead of copying any.
    size = XPLMGetDatavf(ref, nullptr, 0, 0);
  } else if ((types & xplmType_IntArray) != 0) {
    out->type = DatarefValueType::IntArray;
    size = XPLMGetDatavi(ref, nullptr, 0, 0);
  } else if (name.index < 0 && (types & xplmType_Float) != 0) {
    out->type = DatarefValueType::Float;  // float and double: read as float
  } else if (name.index < 0 && (types & xplmType_Double) != 0) {
    out->type = DatarefValueType::Double;
  } else {
    return fail(why, name.index < 0 ? "is not a number dataref" : "is not an array",
                name.text);
  }
  // Scalars keep size 1 and offset 0 and so pass. An array of 8 takes elements 0 to 7, and an
  // empty one fails even for element 0.
  if (out->offset >= size) return fail(why, "has no such element", name.text);
  if (forWrite && XPLMCanWriteDataRef(ref) == 0) return fail(why, "is read-only", name.text);
  return true;
}

bool bindCustomSwitch(const char* value, CustomControl control, SwitchBinding* b, char* why) {
  CustomTarget t;
  const bool bound = parseFor(value, control, &t, why) &&
                     (t.kind == CustomKind::Command ? bindCommandSwitch(t, control, b, why)
                                                    : bindDatarefSwitch(t, b, why));
  // Clears on any failure, so a binding from an earlier configuration can't stay active under a
  // bad value.
  if (!bound) b->clear();
  return bound;
}

bool bindCustomKnob(const char* value, CustomControl control, DisplayValue* v, char* why) {
  CustomTarget t;
  // Needs no cleanup: v is first touched by bindCustom, after the last step that can fail.
  return parseFor(value, control, &t, why) && bindKnob(t, v, why);
}

bool bindCustomLever(const char* value, AxisBinding* lever, char* why) {
  CustomTarget t;
  CustomDataref d{};
  // Int datarefs resolve but are refused here. fail stands last in the chain, so it writes its
  // reason only when no type matched.
  const bool bound = parseFor(value, CustomControl::Lever, &t, why) &&
                     resolveCustomDataref(t.target, true, &d, why) &&
                     (d.type == DatarefValueType::Float || d.type == DatarefValueType::FloatArray ||
                      d.type == DatarefValueType::Double || fail(why, "is not a float dataref", t.target.text));
  if (!bound) {
    lever->bind(NADA);
    return false;
  }
  // An element of -1 tells the lever that the dataref is a scalar; element 0 of an array is passed
  // as 0.
  lever->bindCustom(d.ref, d.type == DatarefValueType::FloatArray ? d.offset : -1,
                    d.type == DatarefValueType::Double, t.hasMin ? t.min : 0.0f,
                    t.hasMax ? t.max : 1.0f);
  return true;
}

bool checkCustomValue(const char* value, CustomControl control, char* why) {
  CustomTarget t;
  if (!parseFor(value, control, &t, why)) return false;
  if (t.kind == CustomKind::Command) {
    if (findCommand(t.target, why) == nullptr) return false;
    if (t.second.given() && findCommand(t.second, why) == nullptr) return false;
  } else {
    CustomDataref d{};
    // Mirrors the knob builder: a display without step= needs no write access, while the other
    // controls do.
    const bool shown = control == CustomControl::Display || control == CustomControl::KnobDisplay;
    if (!resolveCustomDataref(t.target, !shown || t.hasStep, &d, why)) return false;
    if (control == CustomControl::Lever && d.type != DatarefValueType::Float &&
        d.type != DatarefValueType::FloatArray && d.type != DatarefValueType::Double)
      return fail(why, "is not a float dataref", t.target.text);
  }
  CustomDataref led{};
  // Both kinds may carry led=, so it is looked up after either branch, and for reading only.
  return !t.led.given() || resolveCustomDataref(t.led, false, &led, why);
}

void LogCustomTargetProblem(const char* where, const char* value, const char* why) {
  // Sized for the longest value and reason, with 64 bytes for the rest; snprintf cuts a longer
  // where.
  char line[64 + kCustomValueMax + kCustomErrorSize];
  std::snprintf(line, sizeof line, "XPOV: %s=%s: %s", where, value, why);
  LogLine(line, false);
}

}  // namespace xpov
