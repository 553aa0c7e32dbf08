// Digit-group arithmetic behind knob tuning: each knob works on its own group of decimal
// digits, which wraps or clamps without carrying into its neighbours, the way a real
// radio or autopilot panel behaves. DisplayValue::tune applies it per function.
//
// Values are 64-bit so that no step of any value an int or float dataref can hold
// overflows; what is written back is saturated to the dataref's range.
#pragma once

#include <stdint.h>

namespace xpov {

// 10^n for n = 0..7; 0 for any other n.
int64_t powerOfTen(int n);

// Changes the group of groupDigits decimal digits starting at digit lowDigit (0 = units)
// by delta * step, wrapping within [min, max] (one correction per side, so a change
// larger than the span is not fully folded back) or clamping to it. The digits below and
// above the group come back unchanged. Division truncates toward zero, so a negative
// value's groups are negative. A delta of 0, or a digit position outside 0..7, leaves
// value unchanged (a group outside [min, max] is not folded in unless it is turned).
int64_t stepDigitGroup(int64_t value, int lowDigit, int64_t delta, int64_t step,
                       int groupDigits, int64_t min, int64_t max, bool wrap);

// Transponder codes: the two octal halves of a four-digit code as numbers 0..63, kept in
// the hundreds and the units (7700 -> 6300, 1200 -> 1000), and back.
int64_t squawkToOctalPairs(int64_t code);
int64_t octalPairsToSquawk(int64_t pairs);

}  // namespace xpov
