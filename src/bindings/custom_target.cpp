/*
 * Reads a custom target's text into a struct, then judges separately whether that target suits a
 * given control. Parsing splits the text at spaces: the first word gives kind and name, and the
 * later words are options looked up in a table that says which kind may use them. Rules that
 * involve several options wait until all words are read, since options come in any order. The
 * length check at the start is what lets the helpers copy words into fixed buffers without
 * checking again.
 */
#include "bindings/custom_target.h"

#include <cstring>

namespace xpov {

namespace {

// Plain ASCII ranges instead of the C library's character tests, so the result doesn't depend on
// the locale.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Names hold any printable character but the ones the syntax uses.
bool isNameChar(char c) {
  // Bytes from 0x80 up are refused whether char is signed or not: they are either negative or
  // above 0x7F.
  return c > ' ' && c < 0x7F && c != '[' && c != ']' && c != '=';
}

// format with its one "%s" replaced by word, cut to the error buffer.
bool fail(char* error, const char* format, const char* word = "") {
  size_t n = 0;
  // Stops one byte short of the buffer's end, which keeps room for the NUL.
  for (const char* f = format; *f != '\0' && n + 1 < kCustomErrorSize; ++f) {
    if (f[0] == '%' && f[1] == 's') {
      for (const char* w = word; *w != '\0' && n + 1 < kCustomErrorSize; ++w) error[n++] = *w;
      ++f;
      continue;
    }
    error[n++] = *f;
  }
  error[n] = '\0';
  return false;
}

// Plain decimal: optional sign, digits, optional fraction. Whole text of [p, end).
bool readNumber(const char* p, const char* end, float* out) {
  bool negative = false;
  // Steps past either sign, but remembers only a minus.
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  double value = 0.0, scale = 1.0;
  int digits = 0;
  for (; p < end && isDigit(*p); ++p, ++digits) {
    // Nine digits are accepted before the point; the tenth fails.
    if (digits >= 9) return false;  // beyond what a float keeps; likely a typing error
    value = value * 10.0 + (*p - '0');
  }
  if (p < end && *p == '.') {
    // The digit count carries on from the whole part, so 12 is the limit for both together. For
    // "0.25" scale goes to 0.1 and then 0.01, adding 0.2 and 0.05.
    for (++p; p < end && isDigit(*p); ++p, ++digits) {
      if (digits >= 12) return false;
      scale /= 10.0;
      value += (*p - '0') * scale;
    }
  }
  // "." has no digit and "1e3" stops at the e, so both fail; ".5" and "5." pass.
  if (digits == 0 || p != end) return false;
  *out = static_cast<float>(negative ? -value : value);
  return true;
}

// name or name[index], the whole of [p, end).
bool readName(const char* p, const char* end, bool allowIndex, CustomName* out, char* error) {
  const char* nameEnd = p;
  while (nameEnd < end && isNameChar(*nameEnd)) ++nameEnd;
  if (nameEnd == p) return fail(error, "a name is missing");
  // Copies without a bound of its own: the word comes from a text of at most 98 characters, so it
  // fits with its NUL.
  std::memcpy(out->text, p, static_cast<size_t>(nameEnd - p));
  out->text[nameEnd - p] = '\0';
  out->index = -1;
  if (nameEnd == end) return true;
  if (*nameEnd != '[' || !allowIndex)
    return fail(error, allowIndex ? "unexpected character after %s" : "a command has no [element]: %s",
                out->text);
  int index = 0, digits = 0;
  const char* q = nameEnd + 1;
  for (; q < end && isDigit(*q); ++q, ++digits) {
    // Stopping at a fifth digit keeps index within 9999 and clear of overflow. Leading zeros count
    // too: "[0012]" is 12, "[00012]" fails.
    if (digits == 4) return fail(error, "element of %s is beyond 9999", out->text);
    index = index * 10 + (*q - '0');
  }
  // The bracket must hold a digit, close, and end the word: "x[]", "x[3" and "x[3]y" all fail. The
  // q >= end test has to come before q is read.
  if (digits == 0 || q >= end || *q != ']' || q + 1 != end)
    return fail(error, "element of %s: expected [0] to [9999]", out->text);
  out->index = index;
  return true;
}

struct FormatName {
  const char* name;
  CustomFormat format;
};
constexpr FormatName kFormats[] = {
    {"integer", CustomFormat::Integer},        {"three_digits", CustomFormat::ThreeDigits},
    {"four_digits", CustomFormat::FourDigits}, {"five_digits", CustomFormat::FiveDigits},
    {"frequency", CustomFormat::Frequency},    {"tenths", CustomFormat::Tenths},
    {"pressure", CustomFormat::Pressure},
};

// The values double as bit numbers in the mask of options already seen, so there may be no more
// keys than an unsigned has bits.
enum class Key : uint8_t { Off, Down, On, Step, Min, Max, Wrap, Format, Scale, Decimals, Led, Lit };

struct KeyRow {
  const char* name;
  Key key;
  bool command;  // allowed after cmd:
  bool dataref;  // allowed after dref:
};
// An option in the wrong kind's column is reported as belonging to the other kind, not as unknown.
constexpr KeyRow kKeys[] = {
    {"off", Key::Off, true, true},      {"down", Key::Down, true, false},
    {"on", Key::On, false, true},       {"step", Key::Step, false, true},
    {"min", Key::Min, false, true},     {"max", Key::Max, false, true},
    {"wrap", Key::Wrap, false, true},   {"format", Key::Format, false, true},
    {"scale", Key::Scale, false, true}, {"decimals", Key::Decimals, false, true},
    {"led", Key::Led, true, true},      {"lit", Key::Lit, true, true},
};

// Compares length as well as bytes, because the key isn't NUL-terminated and "ste" must not match
// "step".
const KeyRow* findKey(const char* p, const char* end) {
  for (const KeyRow& row : kKeys)
    if (std::strlen(row.name) == static_cast<size_t>(end - p) &&
        std::memcmp(row.name, p, static_cast<size_t>(end - p)) == 0)
      return &row;
  return nullptr;
}

// One option word [p, end): key=value, lit>=value or a flag.
bool readOption(const char* p, const char* end, CustomTarget* t, unsigned* seen, char* error) {
  // A terminated copy for the error messages; the reading itself works on [p, end).
  char word[kCustomNameSize];
  const size_t length = static_cast<size_t>(end - p);
  std::memcpy(word, p, length);
  word[length] = '\0';
  const char* eq = static_cast<const char*>(std::memchr(p, '=', length));
  const char* keyEnd = eq != nullptr ? eq : end;
  bool atLeast = false;
  // In "lit>=5" the '=' is found first and the key then ends one character earlier, leaving "lit".
  // Testing eq > p keeps eq[-1] inside the word when it starts with '='.
  if (eq != nullptr && eq > p && eq[-1] == '>') {
    atLeast = true;
    --keyEnd;
  }
  const KeyRow* row = findKey(p, keyEnd);
  if (row == nullptr) return fail(error, "unknown option '%s'", word);
  if (!(t->kind == CustomKind::Command ? row->command : row->dataref))
    return fail(error, t->kind == CustomKind::Command ? "'%s' is for dref: targets"
                                                      : "'%s' is for cmd: targets",
                row->name);
  // One bit per key: a second "min=" finds its bit set and is refused instead of overriding the
  // first.
  const unsigned bit = 1u << static_cast<unsigned>(row->key);
  if (*seen & bit) return fail(error, "'%s' given twice", row->name);
  *seen |= bit;
  if (atLeast && row->key != Key::Lit) return fail(error, "only lit takes '>=': %s", word);
  if (row->key == Key::Wrap) {
    if (eq != nullptr) return fail(error, "wrap takes no value: %s", word);
    t->wrap = true;
    return true;
  }
  // Catches both "step" and "step=". From here on the value has at least one character.
  if (eq == nullptr || eq + 1 == end) return fail(error, "'%s' needs a value", row->name);
  const char* value = eq + 1;
  // Handles the options whose value isn't simply a number; the others leave through default and
  // share the number reading below.
  switch (row->key) {
    case Key::Off:
      // off= names a command after cmd: but is a number after dref:, so the kind must already be
      // known when options are read.
      if (t->kind == CustomKind::Command) {
        t->secondIsDown = false;
        return readName(value, end, false, &t->second, error);
      }
      t->hasOff = true;
      return readNumber(value, end, &t->off) || fail(error, "off: not a number: %s", word);
    case Key::Down:
      t->secondIsDown = true;
      return readName(value, end, false, &t->second, error);
    case Key::Led:
      return readName(value, end, true, &t->led, error);
    case Key::Format:
      for (const FormatName& f : kFormats)
        if (std::strlen(f.name) == static_cast<size_t>(end - value) &&
            std::memcmp(f.name, value, static_cast<size_t>(end - value)) == 0) {
          t->format = f.format;
          return true;
        }
      return fail(error, "unknown format: %s", word);
    case Key::Decimals: {
      float d = 0;
      // The range is tested before the cast to int, so the cast can't overflow. 2.5 becomes 2,
      // differs from itself and is refused; "2.0" passes.
      if (!readNumber(value, end, &d) || d < 0 || d > 5 || d != static_cast<float>(static_cast<int>(d)))
        return fail(error, "decimals: a whole number 0 to 5: %s", word);
      t->hasDecimals = true;
      t->decimals = static_cast<int>(d);
      return true;
    }
    default:
      break;
  }
  float number = 0;
  if (!readNumber(value, end, &number)) return fail(error, "not a number: %s", word);
  switch (row->key) {
    case Key::On: t->hasOn = true; t->on = number; break;
    case Key::Step:
      // A step of 0 would make turning the knob do nothing. Negative steps are accepted.
      if (number == 0) return fail(error, "step must not be 0");
      t->hasStep = true;
      t->step = number;
      break;
    case Key::Min: t->hasMin = true; t->min = number; break;
    case Key::Max: t->hasMax = true; t->max = number; break;
    case Key::Scale:
      // A scale of 0 would show 0 for every value.
      if (number == 0) return fail(error, "scale must not be 0");
      t->hasScale = true;
      t->scale = number;
      break;
    case Key::Lit:
      t->lit = atLeast ? CustomLit::AtLeast : CustomLit::Equal;
      t->litValue = number;
      break;
    default: break;
  }
  return true;
}

}  // namespace

bool isCustomValue(const char* text) {
  // Needs at least one letter, so an empty text and ":" are no custom values. "abc:" is one, and
  // the parser then rejects its kind.
  if (text == nullptr || !isLower(text[0])) return false;
  const char* p = text;
  while (isLower(*p)) ++p;
  return *p == ':';
}

bool parseCustomTarget(const char* text, CustomTarget* out, char* error) {
  error[0] = '\0';
  *out = CustomTarget{};
  // Zeroing leaves the names empty, which is what given() tests, but would leave index 0, a real
  // element; -1 means none was named.
  out->target.index = out->second.index = out->led.index = -1;
  // Defaults for which zero would be wrong; off and min keep their 0.
  out->on = 1.0f;
  out->max = 1.0f;
  out->scale = 1.0f;
  out->format = CustomFormat::None;
  // Comes before strlen because it also turns away a null text, and it guarantees the colon
  // searched for below.
  if (!isCustomValue(text)) return fail(error, "not a custom target (cmd:... or dref:...)");
  const size_t length = std::strlen(text);
  if (length > static_cast<size_t>(kCustomValueMax))
    return fail(error, "longer than %s characters", "98");
  const char* colon = std::strchr(text, ':');
  const size_t kindLength = static_cast<size_t>(colon - text);
  if (kindLength == 3 && std::memcmp(text, "cmd", 3) == 0)
    out->kind = CustomKind::Command;
  else if (kindLength == 4 && std::memcmp(text, "dref", 4) == 0)
    out->kind = CustomKind::Dataref;
  else
    return fail(error, "unknown kind before ':' (cmd or dref)");

  const char* end = text + length;
  const char* p = colon + 1;
  const char* word = p;
  while (p < end && *p != ' ') ++p;
  // The name must follow the colon directly: "cmd: x" fails.
  if (p == word) return fail(error, "a name is missing after ':'");
  if (!readName(word, p, out->kind == CustomKind::Dataref, &out->target, error)) return false;
  unsigned seen = 0;
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    word = p;
    while (p < end && *p != ' ') ++p;
    // Trailing spaces leave an empty word, which is skipped; several spaces in a row count as one.
    if (p > word && !readOption(word, p, out, &seen, error)) return false;
  }
  // Written as "not below" so that equal limits are refused too.
  if (out->hasMin && out->hasMax && !(out->min < out->max))
    return fail(error, "min must be below max");
  // Wrapping needs both ends to know where to go on from.
  if (out->wrap && !(out->hasMin && out->hasMax)) return fail(error, "wrap needs min and max");
  if (out->format != CustomFormat::None && (out->hasScale || out->hasDecimals))
    return fail(error, "format or scale/decimals, not both");
  return true;
}

// Sees only which options were given, not whether the names exist. The first conflict found
// supplies the reason.
bool checkCustomTarget(const CustomTarget& t, CustomControl control, char* error) {
  error[0] = '\0';
  const bool command = t.kind == CustomKind::Command;
  const bool knobOptions = t.hasStep || t.wrap;
  const bool displayOptions = t.format != CustomFormat::None || t.hasScale || t.hasDecimals;
  const bool ledOptions = t.led.given() || t.lit != CustomLit::Default;
  const bool switchValues = t.hasOn || t.hasOff;
  switch (control) {
    case CustomControl::Button:
    case CustomControl::Switch:
      if (command && t.secondIsDown) return fail(error, "down= is for knobs");
      if (command && control == CustomControl::Button && t.second.given())
        return fail(error, "off= is for switches");
      if (knobOptions || t.hasMin || t.hasMax) return fail(error, "step, min, max and wrap are for knobs and levers");
      if (displayOptions) return fail(error, "format, scale and decimals are for displays");
      // A command has no value of its own to light an LED from, whereas a dataref target can be
      // tested itself.
      if (command && t.lit != CustomLit::Default && !t.led.given())
        return fail(error, "lit= on a command needs led=");
      return true;
    case CustomControl::Knob:
      if (ledOptions || switchValues) return fail(error, "knobs have no LED and no on/off");
      if (displayOptions) return fail(error, "format, scale and decimals are for displays");
      // off= fills the same second name, so the flag is tested and not the name: "cmd:a off=b" is
      // no knob.
      if (command) return t.secondIsDown || fail(error, "a knob command needs down=");
      return t.hasStep || fail(error, "a knob dataref needs step=");
    case CustomControl::Display:
      if (command) return fail(error, "a display shows a dref:, not a command");
      if (ledOptions || switchValues || knobOptions || t.hasMin || t.hasMax)
        return fail(error, "a display takes only format, scale and decimals");
      return displayOptions || fail(error, "a display needs format= or scale=");
    case CustomControl::KnobDisplay:
      if (!command && !displayOptions && !t.hasStep)
        return fail(error, "a display needs format= or scale=, a knob step=");
      // Without anything to show, the target must stand as a plain knob, so the knob rules decide.
      // This recursion goes one level deep, since the Knob case doesn't call back.
      if (command || !displayOptions) return checkCustomTarget(t, CustomControl::Knob, error);
      if (ledOptions || switchValues) return fail(error, "displays have no LED and no on/off");
      return true;
    case CustomControl::Lever:
      if (command) return fail(error, "a lever writes a dref:, not a command");
      if (ledOptions || switchValues || knobOptions || displayOptions)
        return fail(error, "a lever takes only min and max");
      return true;
  }
  // Reached only when control holds a value outside the enum.
  return fail(error, "unknown control");
}

}  // namespace xpov
