// The display formats: the plugin's own formatter against what snprintf prints, byte for
// byte, for any value (any bit pattern of a double, or an int or float a dataref holds),
// format, Mach flag, level and buffer size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bindings/display_format.h"
#include "bindings/display_format_reference.h"
#include "fuzz_check.h"

using namespace xpov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  uint64_t bits;
  memcpy(&bits, data, sizeof bits);
  double v;
  memcpy(&v, &bits, sizeof v);
  // Datarefs hold floats and ints more often than doubles: those come out the same way.
  switch (data[8] & 3) {
    case 1: {
      float f;
      memcpy(&f, data, sizeof f);
      v = f;
      break;
    }
    case 2: {
      int32_t i;
      memcpy(&i, data, sizeof i);
      v = i;
      break;
    }
    case 3:  // hundredths near a tie
      v = static_cast<double>(static_cast<int32_t>(bits)) / 200.0;
      break;
    default: break;
  }
  const auto format = static_cast<DisplayFormat>(data[9] % 14);
  const bool mach = (data[8] & 4) != 0;
  const int level = static_cast<int8_t>(data[10]);
  const size_t room = 1 + data[11] % 40;
  char want[48], got[48];
  memset(want, '#', sizeof want);
  memset(got, '#', sizeof got);
  const bool wrote = testing::ReferenceDisplayText(format, v, mach, level, want, room);
  FUZZ_CHECK(formatDisplayText(format, v, mach, level, got, room) == wrote, "format %d",
             static_cast<int>(format));
  FUZZ_CHECK(memcmp(want, got, sizeof want) == 0, "format %d mach %d value %.17g size %zu: '%s' vs '%s'",
             static_cast<int>(format), mach, v, room, want, got);
  return 0;
}
