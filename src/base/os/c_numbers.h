// The C library's number conversions as in the "C" locale, whatever locale another plugin in
// the simulator's process has set for it or for this thread: the decimal point is '.'.
#pragma once

#include <cstddef>

namespace xpov::os {

// strtod of text (not null) in the "C" locale.
double StrtodC(const char* text);

// snprintf(out, size, "%.*f", precision, value) in the "C" locale; returns what snprintf does.
int PrintFixedC(char* out, size_t size, int precision, double value);

}  // namespace xpov::os
