#include "bindings/tuning.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// What a row counts its digit groups in: the integer read from the variable, and back.
enum class Units : uint8_t {
  Whole,       // the value truncated
  Hundredths,  // hundredths rounded to nearest (the Mach and barometer knobs)
  Percent,     // hundredths truncated (light ratios)
  ComKhz,      // a COM frequency in kHz, 25 kHz channels exact
  Squawk,      // a transponder code as its two octal halves
};

struct DigitGroup {
  int64_t step;
  int digits;  // 0: no group
  int64_t min, max;
};

// The fine group holds the lowest digits; the coarse group sits just above it.
struct TuneRow {
  FunctionId ids[6];  // the functions that tune alike; NADA past the last
  Units units;
  bool wrap;
  DigitGroup fine;
  DigitGroup coarse;  // no group: the coarse knob does nothing
  bool adfBand;       // the coarse range depends on the thousands (see adfHundreds)
};

constexpr TuneRow kTuneRows[] = {
    // Fine: the last two digits 00..99. Coarse: the hundreds 2..9 (0..7 from 1000 kHz).
    {{ADF1_ACTIVE, ADF1_STANDBY, ADF1_DUAL, ADF2_ACTIVE, ADF2_STANDBY, ADF2_DUAL},
     Units::Whole, kWrap, {1, 2, 0, 99}, {1, 1, 2, 9}, true},
    // 1..360 degrees: 360, not 0, follows 359.
    {{ADF1_CARD, ADF2_CARD, OBS1, OBS2, AP_HEADING_ADJ, AP_NAV_COURSE_ADJ},
     Units::Whole, kWrap, {1, 3, 1, 360}, {}, false},
    // Fine: 25 kHz channels 000..975; coarse: MHz 118..136.
    {{COM1_ACTIVE, COM1_STANDBY, COM1_DUAL, COM2_ACTIVE, COM2_STANDBY, COM2_DUAL},
     Units::ComKhz, kWrap, {25, 3, 0, 975}, {1, 3, 118, 136}, false},
    // Fine: hundredths 00..95 in 50 kHz steps; coarse: MHz 108..117.
    {{DME_ACTIVE, DME_STANDBY, DME_DUAL}, Units::Whole, kWrap, {5, 2, 0, 95},
     {1, 3, 108, 117}, false},
    {{NAV1_ACTIVE, NAV1_STANDBY, NAV1_DUAL, NAV2_ACTIVE, NAV2_STANDBY, NAV2_DUAL},
     Units::Whole, kWrap, {5, 2, 0, 95}, {1, 3, 108, 117}, false},
    // Fine: the last two code digits 00..77 (octal); coarse: the first two.
    {{XPDR}, Units::Squawk, kWrap, {1, 2, 0, 63}, {1, 2, 0, 63}, false},
    // Knots; a Mach target takes kMachRow.
    {{AP_SPEED_ADJ}, Units::Whole, kClamp, {5, 3, 0, 995}, {}, false},
    {{AP_ALTITUDE_ADJ}, Units::Whole, kClamp, {100, 5, 0, 99900}, {}, false},
    {{AP_VERT_SPEED_ADJ}, Units::Whole, kClamp, {100, 4, -9900, 9900}, {}, false},
    {{ALTIMETER}, Units::Hundredths, kClamp, {1, 4, 2400, 3400}, {}, false},
    // Ratio 0.10..1.00 in steps of 0.05.
    {{COCKPIT_LTS, HUD_BRIGHTNESS, INST_BRIGHTNESS}, Units::Percent, kClamp, {5, 3, 10, 100},
     {}, false},
    {{EFIS_ND_MODE_SEL, FUEL_TRANSFER_TO}, Units::Whole, kClamp, {1, 2, 0, 3}, {}, false},
    {{EFIS_ND_RANGE_SEL}, Units::Whole, kClamp, {1, 2, 0, 6}, {}, false},
    {{FUEL_FEED}, Units::Whole, kClamp, {1, 2, 0, 4}, {}, false},
    {{AUTO_BRAKE}, Units::Whole, kClamp, {1, 2, 0, 5}, {}, false},
};

constexpr TuneRow kMachRow = {{AP_SPEED_ADJ}, Units::Hundredths, kClamp, {1, 3, 0, 300}, {},
                              false};

// The special cases: rows of the fine knob alone that are no digit group.
constexpr DigitGroup kBrightnessLevels = {1, 2, 1, 15};
constexpr FunctionId kTrims[] = {ELEV_TRIM, AILERON_TRIM, RUDDER_TRIM, ROTOR_TRIM};
constexpr double kTrimStep = 0.001, kTrimLimit = 0.5;

const TuneRow* findTuneRow(FunctionId id) {
  for (const TuneRow& row : kTuneRows) {
    for (FunctionId member : row.ids) {
      if (member == id) return &row;
    }
  }
  return nullptr;
}

bool isTrim(FunctionId id) {
  return std::find(std::begin(kTrims), std::end(kTrims), id) != std::end(kTrims);
}

int64_t stepGroup(int64_t value, int lowDigit, int64_t delta, const DigitGroup& g, bool wrap) {
  return g.digits == 0 ? value
                       : stepDigitGroup(value, lowDigit, delta, g.step, g.digits, g.min, g.max,
                                        wrap);
}

// Hundredths of v, rounded to nearest, as the Mach and barometer knobs count them.
int64_t hundredthsRounded(double v) { return SaturateToInt(v * 100.0 + 0.5); }

int64_t toUnits(Units units, double v) {
  const int64_t iv = SaturateToInt(v);
  switch (units) {
    case Units::Hundredths: return hundredthsRounded(v);
    case Units::Percent: return SaturateToInt(v * 100.0);
    case Units::ComKhz: {
      // ...20 and ...70 are the 10 kHz forms of the 25 kHz channels ...025 and ...075;
      // make them exact so 25 kHz steps land on channels.
      int64_t k = iv * 10;
      if (k % 100 == 20 || k % 100 == 70) k += 5;
      return k;
    }
    case Units::Squawk: return squawkToOctalPairs(iv);
    case Units::Whole: break;
  }
  return iv;
}

double fromUnits(Units units, int64_t x) {
  switch (units) {
    case Units::Hundredths:
    case Units::Percent: return static_cast<double>(x) * 0.01;
    case Units::ComKhz: return static_cast<double>(x / 10);
    case Units::Squawk: return static_cast<double>(octalPairsToSquawk(x));
    case Units::Whole: break;
  }
  return static_cast<double>(x);
}

// ADF hundreds: 2..9 below 1000 kHz, 0..7 from 1000 kHz on, so 1000..1799 stay in the band.
DigitGroup adfHundreds(const DigitGroup& coarse, int64_t x) {
  if (x / 1000 == 0) return coarse;
  return {coarse.step, coarse.digits, coarse.min - 2, coarse.max - 2};
}

double tunedValue(const TuneRow& row, double v, int64_t coarse, int64_t fine) {
  int64_t x = toUnits(row.units, v);
  x = stepGroup(x, 0, fine, row.fine, row.wrap);
  const DigitGroup c = row.adfBand ? adfHundreds(row.coarse, x) : row.coarse;
  x = stepGroup(x, row.fine.digits, coarse, c, row.wrap);
  return fromUnits(row.units, x);
}

}  // namespace

void DisplayValue::tuneCustom(int detents) {
  const CustomSteps& k = custom_;
  if (k.up != nullptr) {
    XPLMCommandRef command = detents > 0 ? k.up : k.down;
    for (int n = detents < 0 ? -detents : detents; n > 0; --n) XPLMCommandOnce(command);
    if (detents != 0) invalidateSources();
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
  double v = read();
  if (std::isnan(v)) v = 0.0;
  const TuneRow* row = findTuneRow(functionId_);

  // No step on a knob the row listens to: nothing is written, so no clamp or fold moves a
  // value nobody turned (a light at 0 would become 0.10, a trim beyond 0.5 would jump).
  const bool coarseTurned = coarseSteps != 0 && row != nullptr && row->coarse.digits != 0;
  if (fineSteps == 0 && !coarseTurned) {
    refresh();
    return;
  }

  if (functionId_ == DISP_BRIGHTNESS) {
    refresh();  // picks up the level a module reports
    setSharedBrightnessLevel(static_cast<int>(
        stepGroup(sharedBrightnessLevel(), 0, fineSteps, kBrightnessLevels, kClamp)));
    commit();  // every present module
    // Show the new level now; the modules may not have received it yet.
    formatDisplayText(format_, 0.0, false, sharedBrightnessLevel(), text_, sizeof text_);
    textChanged();
    textCurrent_ = false;
    return;
  }
  if (functionId_ == AP_SPEED_ADJ && isMach.test() != 0) row = &kMachRow;
  if (isTrim(functionId_)) {
    write(std::clamp(v + static_cast<double>(fineSteps) * kTrimStep, -kTrimLimit, kTrimLimit));
  } else if (row != nullptr) {
    write(tunedValue(*row, v, coarseSteps, fineSteps));
  }
  // Anything else is shown only (DECISION_HEIGHT among them).
  refresh();
}

}  // namespace xpov
