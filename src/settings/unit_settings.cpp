/*
 * Turns the text of one settings section into function values and numbers, and words what is odd
 * about a stored number. ReadNumberKey and NumberValueProblem both go through NumberOf, so with
 * the same limits the log names the very value that is used. PlainNumberLength only measures the
 * text and has no say in that value.
 */
#include "settings/unit_settings.h"

#include <cstdio>
#include <cstring>

#include "base/numbers.h"

namespace xpov {

int ReadFunctionKey(const SettingsFile::Section& section, char key, char* valueOut,
                     const char* defaultValue) {
  // The letter becomes a one-character string, so '3' reads "Function3" while '\0' adds nothing
  // and reads "Function".
  const char keyText[2] = {key, '\0'};
  char keyName[16];
  snprintf(keyName, sizeof keyName, "Function%s", keyText);
  return section.Read(keyName, valueOut, defaultValue);
}

namespace {

float NumberOf(const char* value, bool whole, float min, float max) {
  float v = whole ? static_cast<float>(ParseLeadingInt(value)) : ParseLeadingDecimal(value);
  // min > max switches the clamp off; with 1 to 10, 12 becomes 10 and 0 becomes 1.
  if (min <= max) v = v < min ? min : v > max ? max : v;
  return v;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the plain number the value starts with: sign and digits, for decimals also a
// point with digits and an exponent. 0 when it starts with none.
size_t PlainNumberLength(const char* value, bool whole) {
  size_t i = value[0] == '+' || value[0] == '-' ? 1 : 0;
  size_t digits = 0;
  while (IsDigit(value[i])) ++i, ++digits;
  if (!whole && value[i] == '.') {
    ++i;
    while (IsDigit(value[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (!whole && (value[i] == 'e' || value[i] == 'E')) {
    // The exponent counts only with a digit in it: "1.5e3" gives 5, but "2e+" gives 1 and leaves
    // "e+" as text behind the number.
    size_t e = i + 1;
    if (value[e] == '+' || value[e] == '-') ++e;
    if (IsDigit(value[e])) {
      while (IsDigit(value[e])) ++e;
      i = e;
    }
  }
  return i;
}

std::string Shown(float v, bool whole) {
  char text[48];
  if (whole) {
    snprintf(text, sizeof text, "%d", static_cast<int>(v));
  } else {
    FormatFixed(v, 0, 2, text, sizeof text);
  }
  return text;
}

}  // namespace

float ReadNumberKey(const SettingsFile::Section& section, const char* name,
                    const char* defaultValue, bool whole, float min, float max) {
  char value[kSettingValueSize];
  section.Read(name, value, defaultValue);
  return NumberOf(value, whole, min, max);
}

const char* InlineComment(const char* value) {
  return value == nullptr ? nullptr : strpbrk(value, ";#");
}

std::string NumberValueProblem(const char* value, const char* defaultValue, bool whole,
                               float min, float max) {
  if (value == nullptr) return {};
  const size_t length = PlainNumberLength(value, whole);
  const char* rest = value + length;
  while (*rest == ' ' || *rest == '\t') ++rest;
  std::string problem;
  auto add = [&problem](const std::string& part) {
    problem += problem.empty() ? part : ", " + part;
  };
  if (length == 0) {
    add(value[0] == '\0' ? "no number" : "not a number");
  } else if (*rest == ';' || *rest == '#') {
    add("a comment is not allowed behind a value, only on a line of its own");
  } else if (!whole && *rest == ',') {
    add("the decimal point is '.'");
  } else if (whole && *rest == '.') {
    add("not a whole number");
  } else if (*rest != '\0') {
    add("the text behind the number is not read");
  }
  // Limits of 1 to 0 turn the clamp off, so read and used differ just when the range changed the
  // number. "12 ; fast" as a whole number in 1 to 10 reads 12 and uses 10, and both the comment
  // and the range are reported.
  const float read = NumberOf(value, whole, 1.0f, 0.0f);
  const float used = NumberOf(value, whole, min, max);
  if (length != 0 && min <= max && read != used)
    add("out of range " + Shown(min, whole) + " to " + Shown(max, whole));
  if (problem.empty()) return {};
  std::string line = problem + "; " + Shown(used, whole) + " used";
  // Text without a number counts as 0 and is then clamped; the default does not step in. "abc" in
  // 1 to 10 with default "5" gives "not a number; 1 used, not the default 5".
  if (length == 0 && defaultValue != nullptr && defaultValue[0] != '\0' &&
      NumberOf(defaultValue, whole, min, max) != used)
    line += ", not the default " + std::string(defaultValue);
  return line;
}

}  // namespace xpov
