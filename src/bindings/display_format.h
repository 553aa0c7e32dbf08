// How a display value's variable becomes the short text a module shows, and back.
// Pure text work: no simulator or device calls, no allocation.
#pragma once

#include <stddef.h>

namespace xpov {

// Display texts hold at most 9 characters and the terminating NUL.
constexpr size_t kDisplayTextSize = 10;

enum class DisplayFormat : int {
  Integer = 0,           // " %d"
  ThreeDigits = 1,       // " %03d"
  FourDigits = 2,        // "%04d"
  FiveDigits = 3,        // "%05d"
  Frequency = 4,         // "%03d.%02d" of value / 100 and value % 100
  SpeedOrMach = 5,       // "  %1.02f" while Mach, else "  %03d"
  Tenths = 6,            // "%d" of value * 10, rounded
  MapRange = 7,          // "%d" of 10 * 2^value
  Pressure = 8,          // " %2.2f"
  DeviceBrightness = 9,  // "  %2d" of the shared module brightness level
  Hidden = 12,           // text never changes
};

// Writes into out (size bytes, always NUL-terminated, cut to fit) the text that format
// shows for v. isMach matters only for SpeedOrMach, level only for DeviceBrightness.
// Returns false, leaving out untouched, for Hidden and for kinds without a text.
bool formatDisplayText(DisplayFormat format, double v, bool isMach, int level, char* out,
                       size_t size);

// " %.<decimals>f" of v * scale, the text of a custom display without a format; cut to
// fit size like formatDisplayText.
void formatScaledText(double v, float scale, int decimals, char* out, size_t size);

// The value a text stands for under format, as commit writes it. Leading blanks are
// skipped and the number ends at the first character that is not part of it; numbers too
// large for an int saturate. Returns false for kinds that write no value (Hidden,
// DeviceBrightness).
bool parseDisplayText(DisplayFormat format, const char* text, double* value);

}  // namespace xpov
