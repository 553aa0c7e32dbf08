#include "base/os/c_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdio>

namespace xpov::os {
namespace {

// The "C" locale as an object of its own, so parsing never looks at the process locale.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// Makes this thread use the "C" locale while it lives; without a locale object it changes
// nothing.
class InCLocale {
 public:
  InCLocale() : old_(CLocale() ? uselocale(CLocale()) : locale_t{}) {}
  ~InCLocale() {
    if (old_) uselocale(old_);
  }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  locale_t old_;
};

}  // namespace

double StrtodC(const char* text) {
  if (const locale_t c = CLocale()) return strtod_l(text, nullptr, c);
  InCLocale scope;  // never on glibc, whose "C" locale object always exists
  return strtod(text, nullptr);
}

int PrintFixedC(char* out, size_t size, int precision, double value) {
  InCLocale scope;
  return snprintf(out, size, "%.*f", precision, value);
}

}  // namespace xpov::os
