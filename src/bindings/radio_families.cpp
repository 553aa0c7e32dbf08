#include "bindings/radio_families.h"

#include <climits>
#include <cstring>
#include <string>

#include "base/numbers.h"

namespace xpov {

bool ParseRadioTarget(const char* value, int* modelOut, int* unitOut) {
  if (value == nullptr) return false;
  for (const RadioFamily& f : kRadioFamilies) {
    const std::string token = std::string(f.token) + "_";
    // The number stands right behind the token at the start of the value, as the window
    // writes it.
    if (strstr(value, token.c_str()) == nullptr) continue;
    *modelOut = f.radioModel;
    const int number = ParseLeadingInt(value + token.size());
    *unitOut = number == INT_MIN ? INT_MIN : number - 1;
    return true;
  }
  return false;
}

}  // namespace xpov
