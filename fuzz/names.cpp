// Texts as settings hold them: function names, radio-selection values and number keys.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/numbers.h"
#include "bindings/catalogue.h"
#include "bindings/radio_families.h"
#include "fuzz_check.h"

using namespace xpov;

namespace {

void CheckFunctionName(const char* text) {
  const int id = lookupFunctionId(text);
  FUZZ_CHECK(id >= 0 && id < kFunctionCount, "id %d", id);
  // The first row, in id order, whose name is the text or whose alias it contains.
  int expected = NADA;
  for (int row = 0; row < kFunctionCount; ++row) {
    const FunctionRow& r = kFunctionCatalogue[row];
    if (std::strcmp(r.name, text) == 0 || (r.alias && std::strstr(text, r.alias))) {
      expected = row;
      break;
    }
  }
  FUZZ_CHECK(id == expected, "\"%s\": %d, expected %d", text, id, expected);
  FUZZ_CHECK(functionName(id) != nullptr && *functionName(id) != '\0', "no name for %d", id);
}

void CheckRadioTarget(const char* text) {
  int model = -7, unit = -7;
  const bool named = ParseRadioTarget(text, &model, &unit);
  struct Family {
    const char* token;
    int model;
  };
  const Family families[] = {{"OVR1_", 0}, {"OVR8_", 1}, {"OVRDU_", 2}};
  const Family* found = nullptr;
  for (const Family& f : families)
    if (!found && std::strstr(text, f.token)) found = &f;
  FUZZ_CHECK(named == (found != nullptr), "\"%s\": named %d", text, named);
  if (!found) {
    FUZZ_CHECK(model == -7 && unit == -7, "outputs touched");
    return;
  }
  FUZZ_CHECK(model == found->model, "model %d", model);
  // The number right behind the token's length from the start, 1-based.
  const int number = ParseLeadingInt(text + std::strlen(found->token));
  FUZZ_CHECK(unit == (number == INT_MIN ? INT_MIN : number - 1), "unit %d for number %d", unit, number);
}

bool PlainDecimal(const char* s) {
  for (; *s; ++s)
    if (!std::strchr(" \t+-.0123456789eE", *s)) return false;
  return true;
}

void CheckNumbers(const char* text) {
  // atoi's reading, saturated to the int range.
  char* end = nullptr;
  const long long wide = std::strtoll(text, &end, 10);
  const long long clamped = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : wide;
  FUZZ_CHECK(ParseLeadingInt(text) == (end == text ? 0 : clamped), "\"%s\": %d", text,
             ParseLeadingInt(text));

  const float f = ParseLeadingDecimal(text);
  FUZZ_CHECK(std::isfinite(f) && std::fabs(f) <= 1e30f, "\"%s\": %g", text, double(f));
  if (PlainDecimal(text)) {
    // What every reading of a plain decimal number agrees on.
    const double d = std::strtod(text, &end);
    const float expected = end == text || !std::isfinite(d) ? 0.0f
                           : d > 1e30                      ? 1e30f
                           : d < -1e30                     ? -1e30f
                                                           : static_cast<float>(d);
    FUZZ_CHECK(f == expected, "\"%s\": %g, expected %g", text, double(f), double(expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return -1;
  // A settings value is a C string of at most kSettingValueSize - 1 characters.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  CheckFunctionName(text.c_str());
  CheckRadioTarget(text.c_str());
  CheckNumbers(text.c_str());
  if (size >= 4) {
    int id;
    std::memcpy(&id, data, sizeof id);
    const char* name = functionName(id);
    FUZZ_CHECK(name != nullptr, "null name");
    if (id >= 0 && id < kFunctionCount) FUZZ_CHECK(lookupFunctionId(name) == id, "name of %d", id);
    else FUZZ_CHECK(*name == '\0', "name for %d", id);
  }
  return 0;
}
