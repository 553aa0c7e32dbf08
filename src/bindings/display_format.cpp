#include "bindings/display_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/numbers.h"

namespace xpov {
namespace {

// A text built into a fixed buffer and cut to fit, as snprintf cuts it, with printf's
// conversions the formats use. The refresh path formats often, and snprintf (with its
// locale) costs more than the values it prints.
class TextOut {
 public:
  TextOut(char* out, size_t size) : out_(out), size_(size) {}
  void put(char c) {
    if (used_ + 1 < size_) out_[used_++] = c;
  }
  void text(const char* s) {
    while (*s != '\0') put(*s++);
  }
  // "%<width>d", or "%0<width>d" with zeros.
  void integer(long long v, int width, bool zeros) {
    char digits[24];
    int n = 0;
    unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                 : static_cast<unsigned long long>(v);
    do {
      digits[n++] = static_cast<char>('0' + a % 10);
      a /= 10;
    } while (a != 0);
    int pad = width - n - (v < 0 ? 1 : 0);
    if (!zeros)
      for (; pad > 0; --pad) put(' ');
    if (v < 0) put('-');
    for (; pad > 0; --pad) put('0');
    while (n > 0) put(digits[--n]);
  }
  // "%<width>.2f", rounded as printf rounds: the exact binary value to the nearest
  // hundredth, ties to even.
  void hundredths(double v, int width) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e15) {
      // Beyond what the displays show: the C library's digits, cut as ever.
      FormatFixed(v, width, 2, out_ + used_, size_ - used_);
      used_ += strlen(out_ + used_);
      return;
    }
    const unsigned long long q = RoundedHundredths(std::fabs(v));
    const bool negative = std::signbit(v);
    int pad = width - Digits(q / 100) - 3 - (negative ? 1 : 0);
    for (; pad > 0; --pad) put(' ');
    if (negative) put('-');
    integer(static_cast<long long>(q / 100), 0, false);
    put('.');
    integer(static_cast<long long>(q % 100), 2, true);
  }
  void end() { out_[used_] = '\0'; }

 private:
  static int Digits(unsigned long long v) {
    int n = 1;
    while (v >= 10) {
      v /= 10;
      ++n;
    }
    return n;
  }
  // a * 100 rounded to an integer, ties to even, for 0 <= a < 1e15: a is m * 2^-s with a
  // 53-bit m, so m * 100 fits 64 bits and the shift is exact.
  static unsigned long long RoundedHundredths(double a) {
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int shift = 1074;  // subnormals
    if (exponent != 0) {
      m |= uint64_t{1} << 52;
      shift = 1075 - exponent;
    }
    const uint64_t scaled = m * 100;
    if (shift <= 0) return scaled << -shift;  // not below 1e15: never reached
    if (shift >= 64) return 0;                // below 2^-11: under half a hundredth
    uint64_t q = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    return q;
  }

  char* out_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace

bool formatDisplayText(DisplayFormat format, double v, bool isMach, int level, char* out,
                       size_t size) {
  if (out == nullptr || size == 0) return false;
  const int iv = SaturateToInt(v);
  TextOut t(out, size);
  switch (format) {
    case DisplayFormat::Integer:
      t.put(' ');
      t.integer(iv, 0, false);
      break;
    case DisplayFormat::ThreeDigits:
      t.put(' ');
      t.integer(iv, 3, true);
      break;
    case DisplayFormat::FourDigits:
      t.integer(iv, 4, true);
      break;
    case DisplayFormat::FiveDigits:
      t.integer(iv, 5, true);
      break;
    case DisplayFormat::Frequency:
      t.integer(iv / 100, 3, true);
      t.put('.');
      t.integer(iv % 100, 2, true);
      break;
    case DisplayFormat::SpeedOrMach:
      t.text("  ");
      if (isMach)
        t.hundredths(v, 1);
      else
        t.integer(iv, 3, true);
      break;
    case DisplayFormat::Tenths:
      t.integer(SaturateToInt(v * 10.0 + 0.5), 0, false);
      break;
    case DisplayFormat::MapRange: {
      // The selector holds 0..6; anything else still prints a bounded number (a negative
      // selector shows the smallest range instead of shifting by a negative count).
      int exponent = iv % 32;
      if (exponent < 0) exponent = 0;
      t.integer(10LL << exponent, 0, false);
      break;
    }
    case DisplayFormat::Pressure:
      t.put(' ');
      t.hundredths(v, 2);
      break;
    case DisplayFormat::DeviceBrightness:
      t.text("  ");
      t.integer(level, 2, false);
      break;
    default:
      return false;
  }
  t.end();
  return true;
}

void formatScaledText(double v, float scale, int decimals, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = ' ';
  if (size > 1) FormatFixed(v * scale, 0, decimals, out + 1, size - 1);
  else out[0] = '\0';
}

bool parseDisplayText(DisplayFormat format, const char* text, double* value) {
  if (text == nullptr || value == nullptr) return false;
  switch (format) {
    case DisplayFormat::Integer:
    case DisplayFormat::ThreeDigits:
    case DisplayFormat::FourDigits:
    case DisplayFormat::FiveDigits:
      *value = ParseLeadingInt(text);
      return true;
    case DisplayFormat::Frequency: {
      // "118.50": MHz before the point, hundredths from the fifth character on. A text too
      // short to have a fifth character has no hundredths.
      const int64_t mhz = ParseLeadingInt(text);
      // 64 bits keep mhz * 100 from overflowing when the parsed number has saturated.
      const int64_t hundredths = strnlen(text, 5) > 4 ? ParseLeadingInt(text + 4) : 0;
      *value = static_cast<double>(mhz * 100 + hundredths);
      return true;
    }
    case DisplayFormat::SpeedOrMach:
    case DisplayFormat::Pressure:
      *value = ParseLeadingDouble(text);
      return true;
    case DisplayFormat::Tenths:
      *value = ParseLeadingInt(text) * 0.1;
      return true;
    // Undoes the shift by counting halvings: "80" gives 8, then 4, 2 and 1, so the selector is 3.
    // Texts below "20" give 0.
    case DisplayFormat::MapRange: {
      int n = ParseLeadingInt(text) / 10;
      int halvings = 0;
      while (n > 1) {
        n /= 2;
        ++halvings;
      }
      *value = halvings;
      return true;
    }
    case DisplayFormat::DeviceBrightness:
    case DisplayFormat::Hidden:
      break;
  }
  return false;
}

}  // namespace xpov
