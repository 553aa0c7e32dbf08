#include "bindings/tuning.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "bindings/display_value.h"

namespace xpov {

int64_t powerOfTen(int n) {
  static constexpr int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  return n >= 0 && n < 8 ? kPowers[n] : 0;
}

int64_t stepDigitGroup(int64_t value, int lowDigit, int64_t delta, int64_t step,
                       int groupDigits, int64_t min, int64_t max, bool wrap) {
  const int64_t p = powerOfTen(lowDigit);
  const int64_t w = powerOfTen(groupDigits);
  // A group that is not turned stays as it is, even outside [min, max]: folding it into
  // the range would change digits nobody touched.
  if (p == 0 || w == 0 || delta == 0) return value;
  const int64_t low = value % p;
  const int64_t group = (value / p) % w;
  const int64_t high = value / p / w;
  int64_t g = group + delta * step;
  if (wrap) {
    const int64_t span = max - min + step;
    if (g > max) g -= span;
    if (g < min) g += span;
  } else {
    g = std::clamp(g, min, max);
  }
  return (high * w + g) * p + low;
}

int64_t squawkToOctalPairs(int64_t code) {
  const int64_t d3 = code / 1000 % 10, d2 = code / 100 % 10;
  const int64_t d1 = code / 10 % 10, d0 = code % 10;
  return (d3 * 8 + d2) * 100 + (d1 * 8 + d0);
}

int64_t octalPairsToSquawk(int64_t pairs) {
  const int64_t hi = pairs / 100, lo = pairs % 100;
  return (hi / 8) * 1000 + (hi % 8) * 100 + (lo / 8) * 10 + (lo % 8);
}

namespace {

constexpr bool kWrap = true;
constexpr bool kClamp = false;

// Hundredths of v, rounded to nearest, as the Mach and barometer knobs count them.
int64_t hundredthsRounded(double v) { return SaturateToInt(v * 100.0 + 0.5); }

// The rows whose coarse knob has a digit group of its own (the radio frequencies and the
// transponder, ids ADF1_ACTIVE..XPDR except the ADF cards); the others take the fine knob.
bool hasCoarseGroup(int functionId) {
  return functionId >= ADF1_ACTIVE && functionId <= XPDR && functionId != ADF1_CARD &&
         functionId != ADF2_CARD;
}

}  // namespace

void DisplayValue::tuneCustom(int detents) {
  const CustomSteps& k = custom_;
  if (k.up != nullptr) {
    XPLMCommandRef command = detents > 0 ? k.up : k.down;
    for (int n = detents < 0 ? -detents : detents; n > 0; --n) XPLMCommandOnce(command);
    if (detents != 0) InvalidateSources();
  } else if (k.step != 0.0f && detents != 0) {
    double v = source_.read();
    if (std::isnan(v)) v = k.hasMin ? k.min : 0.0;
    v += static_cast<double>(detents) * k.step;
    if (k.wrap) {
      // One step past max is min again: min=0 max=359 step=1 turns 359 into 0.
      const double span = static_cast<double>(k.max) - k.min + std::fabs(k.step);
      v = k.min + std::fmod(v - k.min, span);
      if (v < k.min) v += span;
    }
    if (k.hasMin && v < k.min) v = k.min;
    if (k.hasMax && v > k.max) v = k.max;
    write(v);
  }
  refresh();
}

void DisplayValue::tune(int16_t coarseSteps, int16_t fineSteps) {
  if (functionId_ == kCustomFunction) {
    tuneCustom(coarseSteps + fineSteps);
    return;
  }
  const int64_t c = coarseSteps;
  const int64_t f = fineSteps;
  double v = read();
  if (std::isnan(v)) v = 0.0;
  const int64_t iv = SaturateToInt(v);

  // No step on a knob the row listens to: nothing is written, so no clamp or fold moves a
  // value nobody turned (a light at 0 would become 0.10, a trim beyond 0.5 would jump).
  if (f == 0 && (c == 0 || !hasCoarseGroup(functionId_))) {
    refresh();
    return;
  }

  switch (functionId_) {
    case ADF1_ACTIVE:
    case ADF1_STANDBY:
    case ADF1_DUAL:
    case ADF2_ACTIVE:
    case ADF2_STANDBY:
    case ADF2_DUAL: {
      // Fine: the last two digits 00..99. Coarse: the hundreds, 2..9 below 1000 kHz and
      // 0..7 from 1000 kHz on, so 1000..1799 stay in the ADF band; thousands stay.
      int64_t x = stepDigitGroup(iv, 0, f, 1, 2, 0, 99, kWrap);
      const bool thousands = x / 1000 != 0;
      x = stepDigitGroup(x, 2, c, 1, 1, thousands ? 0 : 2, thousands ? 7 : 9, kWrap);
      write(static_cast<double>(x));
      break;
    }
    case ADF1_CARD:
    case ADF2_CARD:
    case OBS1:
    case OBS2:
    case AP_HEADING_ADJ:
    case AP_NAV_COURSE_ADJ:
      // 1..360 degrees: 360, not 0, follows 359.
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 1, 3, 1, 360, kWrap)));
      break;
    case COM1_ACTIVE:
    case COM1_STANDBY:
    case COM1_DUAL:
    case COM2_ACTIVE:
    case COM2_STANDBY:
    case COM2_DUAL: {
      // In kHz. ...20 and ...70 are the 10 kHz forms of the 25 kHz channels ...025 and
      // ...075; make them exact so 25 kHz steps land on channels.
      int64_t k = iv * 10;
      if (k % 100 == 20) k += 5;
      if (k % 100 == 70) k += 5;
      int64_t x = stepDigitGroup(k, 0, f, 25, 3, 0, 975, kWrap);
      x = stepDigitGroup(x, 3, c, 1, 3, 118, 136, kWrap);
      write(static_cast<double>(x / 10));
      break;
    }
    case DME_ACTIVE:
    case DME_STANDBY:
    case DME_DUAL:
    case NAV1_ACTIVE:
    case NAV1_STANDBY:
    case NAV1_DUAL:
    case NAV2_ACTIVE:
    case NAV2_STANDBY:
    case NAV2_DUAL: {
      // Fine: hundredths 00..95 in 50 kHz steps; coarse: MHz 108..117.
      int64_t x = stepDigitGroup(iv, 0, f, 5, 2, 0, 95, kWrap);
      x = stepDigitGroup(x, 2, c, 1, 3, 108, 117, kWrap);
      write(static_cast<double>(x));
      break;
    }
    case XPDR: {
      // Fine: the last two code digits 00..77 (octal); coarse: the first two.
      int64_t p = squawkToOctalPairs(iv);
      p = stepDigitGroup(p, 0, f, 1, 2, 0, 63, kWrap);
      p = stepDigitGroup(p, 2, c, 1, 2, 0, 63, kWrap);
      write(static_cast<double>(octalPairsToSquawk(p)));
      break;
    }
    case AP_SPEED_ADJ:
      if (isMach.test() != 0) {
        const int64_t x = stepDigitGroup(hundredthsRounded(v), 0, f, 1, 3, 0, 300, kClamp);
        write(static_cast<double>(x) * 0.01);
      } else {
        write(static_cast<double>(stepDigitGroup(iv, 0, f, 5, 3, 0, 995, kClamp)));
      }
      break;
    case AP_ALTITUDE_ADJ:
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 100, 5, 0, 99900, kClamp)));
      break;
    case AP_VERT_SPEED_ADJ:
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 100, 4, -9900, 9900, kClamp)));
      break;
    case ALTIMETER: {
      const int64_t x = stepDigitGroup(hundredthsRounded(v), 0, f, 1, 4, 2400, 3400, kClamp);
      write(static_cast<double>(x) * 0.01);
      break;
    }
    case COCKPIT_LTS:
    case HUD_BRIGHTNESS:
    case INST_BRIGHTNESS: {
      // Ratio 0.10..1.00 in steps of 0.05, from the truncated hundredths.
      const int64_t p = SaturateToInt(v * 100.0);
      const int64_t q = std::clamp<int64_t>(p % 1000 + 5 * f, 10, 100);
      write(static_cast<double>((p / 1000) * 1000 + q) * 0.01);
      break;
    }
    case DISP_BRIGHTNESS: {
      refresh();  // picks up the level a module reports
      const int64_t level =
          stepDigitGroup(sharedBrightnessLevel(), 0, f, 1, 2, 1, 15, kClamp);
      setSharedBrightnessLevel(static_cast<int>(level));
      commit();  // every present module
      // Show the new level now; the modules may not have received it yet.
      formatDisplayText(format_, 0.0, false, sharedBrightnessLevel(), text_, sizeof text_);
      textChanged();
      textCurrent_ = false;
      return;
    }
    case EFIS_ND_MODE_SEL:
    case FUEL_TRANSFER_TO:
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 1, 2, 0, 3, kClamp)));
      break;
    case EFIS_ND_RANGE_SEL:
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 1, 2, 0, 6, kClamp)));
      break;
    case FUEL_FEED:
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 1, 2, 0, 4, kClamp)));
      break;
    case AUTO_BRAKE:
      write(static_cast<double>(stepDigitGroup(iv, 0, f, 1, 2, 0, 5, kClamp)));
      break;
    case ELEV_TRIM:
    case AILERON_TRIM:
    case RUDDER_TRIM:
    case ROTOR_TRIM: {
      write(std::clamp(v + static_cast<double>(f) * 0.001, -0.5, 0.5));
      break;
    }
    default:
      break;  // shown only (DECISION_HEIGHT among them)
  }
  refresh();
}

}  // namespace xpov
