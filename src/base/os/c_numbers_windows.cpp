#include "base/os/c_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>

namespace xpov::os {
namespace {

// Makes this thread read and print numbers in the "C" locale while it lives: the thread gets
// a locale of its own for that time (as uselocale does on POSIX), and nothing changes at all
// when its numbers already are the "C" ones. The C runtime's own strtod lacks hexadecimal
// and "inf"/"nan" forms, so the conversions are mingw's, which follow this locale.
class InCLocale {
 public:
  InCLocale() {
    const char* now = setlocale(LC_NUMERIC, nullptr);
    if (now == nullptr || std::strcmp(now, "C") == 0) return;
    if (std::strlen(now) >= sizeof old_) return;  // no locale name is this long
    std::strcpy(old_, now);
    mode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    changed_ = setlocale(LC_NUMERIC, "C") != nullptr;
  }
  ~InCLocale() {
    if (changed_) setlocale(LC_NUMERIC, old_);
    if (mode_ == _DISABLE_PER_THREAD_LOCALE) _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
  }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  char old_[256] = {};
  int mode_ = 0;
  bool changed_ = false;
};

}  // namespace

double StrtodC(const char* text) {
  InCLocale scope;
  return __mingw_strtod(text, nullptr);
}

int PrintFixedC(char* out, size_t size, int precision, double value) {
  InCLocale scope;
  return __mingw_snprintf(out, size, "%.*f", precision, value);
}

}  // namespace xpov::os
