/*
 * Turns the current list of units into a picture of their front panels, and into the matching list
 * of places for displays, LEDs and controls. Constant tables give a model's face as blocks in
 * rows; LayOutFace measures the blocks, places them around the face's own origin, and LayOut then
 * moves the finished face to its spot in the picture. Drawing works from those places and looks up
 * segment, LED, switch and lever state in the UnitView. Both public functions share LayOut, so for
 * the same width and the same units the places agree with the pixels.
 */
#include "faces.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "font.h"
#include "models.h"
#include "unit_view.h"

namespace xpsim::vbus {
namespace {

using detail::Image;
using detail::Rgba;
using detail::kFontCellHeight;
using detail::kFontCellWidth;

// ---- colours --------------------------------------------------------------------------

constexpr Rgba kBackdrop{20, 22, 26};
constexpr Rgba kBody{52, 55, 61};
constexpr Rgba kBodyEdge{98, 101, 110};
constexpr Rgba kLabel{228, 230, 236};
constexpr Rgba kSmallText{160, 164, 172};
constexpr Rgba kUnpluggedTag{235, 170, 100};
constexpr Rgba kWindow{8, 8, 10};
constexpr Rgba kWindowEdge{34, 34, 38};
constexpr Rgba kRadioLit{255, 72, 40};
constexpr Rgba kPanelLit{255, 178, 36};
constexpr Rgba kGreen{80, 240, 100};
constexpr Rgba kRed{245, 60, 45};
constexpr Rgba kCap{150, 153, 160};
constexpr Rgba kCapLight{196, 198, 205};
constexpr Rgba kCapShade{84, 86, 92};
constexpr Rgba kCapDown{86, 88, 94};
constexpr Rgba kCapDownShade{50, 52, 56};
constexpr Rgba kCapDownLight{118, 120, 126};
constexpr Rgba kSlot{14, 14, 16};
constexpr Rgba kBat{214, 216, 222};
constexpr Rgba kBatTip{150, 152, 158};
constexpr Rgba kKnobRim{128, 130, 138};
constexpr Rgba kKnob{66, 68, 74};
constexpr Rgba kKnobInner{84, 86, 92};
constexpr Rgba kMark{230, 230, 235};
constexpr Rgba kWheel{58, 60, 66};
constexpr Rgba kRidge{104, 106, 114};
// Throttles, propellers, mixtures: the usual handle colours, two levers each.
constexpr Rgba kLeverHandles[6] = {{44, 44, 48}, {44, 44, 48}, {50, 84, 200}, {50, 84, 200}, {200, 50, 40}, {200, 50, 40}};

// A lit segment or LED's unlit self: faint, so the digit's shape still shows.
Rgba Unlit(Rgba lit) {
  // The division keeps a ninth of each channel and the 8 keeps black from being reached: kRadioLit
  // {255, 72, 40} becomes {36, 16, 12}. The largest result is 255 / 9 + 8 = 36, so the narrowing
  // loses nothing.
  return {uint8_t(lit.r / 9 + 8), uint8_t(lit.g / 9 + 8), uint8_t(lit.b / 9 + 8), 255};
}

// ---- sizes ----------------------------------------------------------------------------

constexpr int kMargin = 6;   // around the picture and between faces
constexpr int kPad = 6;      // inside a face
constexpr int kLabelHeight = kFontCellHeight + 4;
constexpr int kGap = 10;     // between blocks of a row
constexpr int kRowGap = 8;
constexpr int kTextGap = 2;  // above a control's label
constexpr int kBezel = 5;

// Seven-segment digits: bars 3 pixels thick, the point in the gap to the next digit.
constexpr int kSegW = 14, kSegH = 23, kSegT = 3, kSegPitch = 20, kSegUsed = 18;
// Alphanumeric digits: thinner bars, room for the diagonals.
constexpr int kAlphaW = 16, kAlphaH = 24, kAlphaT = 2, kAlphaPitch = 21, kAlphaUsed = 19;

// A disc of radius r covers 2r + 1 pixels, so radius 13 takes 27 of the 30 and radius 18 takes 37
// of the 38. A larger radius needs a larger box, or knobs run into their labels and neighbours.
constexpr int kKnobR = 13, kKnobBox = 30;
constexpr int kPairR = 18, kPairInnerR = 11, kPairBox = 38;
constexpr int kLedW = 12, kLedH = 5, kLedGap = 3;
constexpr int kCapSize = 18;
constexpr int kColumn = 24;
constexpr int kSwitchW = 10, kSwitchH = 24;
constexpr int kTallH = 64;  // gear lever, trim wheel
constexpr int kFlapH = 36;  // three positions
constexpr int kLeverSlot = 100, kLeverHandleW = 22, kLeverHandleH = 10, kLeverColumn = 28;
constexpr int kLeverSwitches = 4;  // only bits 0 to 3 of the quadrant's switch byte are used

// Counts bytes, one font cell for each, which is also how DrawText advances; the centring of
// labels depends on the two agreeing.
int TextWidth(std::string_view s) { return int(s.size()) * kFontCellWidth; }

// ---- each model's face ------------------------------------------------------------------

enum class Part { Display, DisplayOverKnob, Knobs, KnobPair, Buttons, Toggles, GearLever, GearLights, FlapSwitch, TrimWheel, Levers };

// Blocks with the same row number stand side by side in table order. GearLever reads first as its
// input bit; FlapSwitch uses first for up and first + 1 for down. Levers ignores count and takes
// the number of levers from the model.
struct Block {
  int row;
  Part part;
  const char* display = nullptr;  // Display, DisplayOverKnob
  int first = 1;                  // first button, switch or knob number
  int count = 1;
  bool leds = false;              // one LED above each control, LED bit = number - 1
  const char* labels = nullptr;   // blank separated, one per control; else their numbers
};

// The lit colour applies to display segments; LEDs get their colours in PlaceBlock. The blocks are
// borrowed, so they must be tables that live as long as the program.
struct FaceSpec {
  const char* model;
  Rgba lit;
  const Block* blocks;
  int blockCount;
};

using P = Part;

constexpr Block kR1[] = {{0, P::Display, "alpha"}, {0, P::Display, "numeric"}, {0, P::KnobPair}};
constexpr Block kR8[] = {{0, P::Display, "alpha"}, {0, P::Display, "numeric"}, {0, P::Buttons, nullptr, 1, 1, false, "MODE"},
                         {0, P::KnobPair}};
constexpr Block kRdu[] = {{0, P::Display, "1"}, {0, P::Display, "2"}, {0, P::KnobPair},
                          {1, P::Buttons, nullptr, 1, 3, true, "XFR L R"}};
constexpr Block kApc[] = {{0, P::DisplayOverKnob, "1", 1}, {0, P::DisplayOverKnob, "2", 2}, {0, P::DisplayOverKnob, "3", 3},
                          {0, P::DisplayOverKnob, "4", 4}, {0, P::DisplayOverKnob, "5", 5},
                          {1, P::Buttons, nullptr, 1, 8, true}, {1, P::Toggles, nullptr, 9, 1}};
constexpr Block kB8[] = {{0, P::Buttons, nullptr, 1, 8, true}};
constexpr Block kS8[] = {{0, P::Toggles, nullptr, 1, 8, true}};
constexpr Block kKb12[] = {{0, P::Knobs, nullptr, 1, 4}, {0, P::Buttons, nullptr, 1, 8, true}};
// The lever takes input 1 and the flap switch inputs 2 and 3, so another button or switch on this
// face would start at 4.
constexpr Block kGtw[] = {{0, P::GearLever, nullptr, 1}, {0, P::GearLights}, {0, P::FlapSwitch, nullptr, 2}, {0, P::TrimWheel}};
constexpr Block kTl6[] = {{0, P::Levers}};
constexpr Block kTrx[] = {{0, P::Knobs, nullptr, 1, 1}, {0, P::Buttons, nullptr, 1, 8}};
constexpr Block kU100[] = {{0, P::Knobs, nullptr, 1, 6}};

// Expands to two initialisers, the blocks pointer and blockCount. It needs a real array: with a
// pointer the sizeof division would give a wrong count.
#define BLOCKS(table) table, int(sizeof(table) / sizeof(table[0]))

// A test build may add models of its own: a header that defines XPSIM_EXTRA_FACES as their
// faces, each followed by a comma.
#ifdef XPSIM_EXTRA_FACE_TABLE
#include XPSIM_EXTRA_FACE_TABLE
#endif
#ifndef XPSIM_EXTRA_FACES
#define XPSIM_EXTRA_FACES
#endif

// Searched from the top and the first match wins, so an extra face cannot replace one listed
// before it.
constexpr FaceSpec kFaces[] = {
    {"OV-R1", kRadioLit, BLOCKS(kR1)},   {"OV-R8", kRadioLit, BLOCKS(kR8)},   {"OV-RDU", kRadioLit, BLOCKS(kRdu)},
    {"OV-APC", kPanelLit, BLOCKS(kApc)}, {"OV-B8", kPanelLit, BLOCKS(kB8)},   {"OV-S8", kPanelLit, BLOCKS(kS8)},
    {"OV-KB12", kPanelLit, BLOCKS(kKb12)}, {"OV-GTW", kPanelLit, BLOCKS(kGtw)}, {"OV-TL6", kPanelLit, BLOCKS(kTl6)},
    {"OV-TRX", kPanelLit, BLOCKS(kTrx)}, {"OV-U100", kPanelLit, BLOCKS(kU100)},
    XPSIM_EXTRA_FACES
};

// Compares the text of the names, not the pointers. A null result is a normal case: LayOutFace
// then makes a face with a header and no blocks.
const FaceSpec* FindFace(const ModelSpec& model) {
  for (const FaceSpec& f : kFaces) {
    if (std::string_view(f.model) == model.name) return &f;
  }
  return nullptr;  // a device of another kind: a blank face
}

// Gear lights: each leg's "down" and "in transit" bits.
struct GearLeg {
  int down, moving;
};
// The index is the leg's position from left to right, captioned 1 to 3, and the values are bits of
// the LED byte. They do not follow the drawing order: the middle light uses bits 3 and 2, the
// right one 5 and 4.
constexpr GearLeg kGearLegs[3] = {{7, 6}, {3, 2}, {5, 4}};

// Drops i words from the front of the list, then takes the text up to the next blank. With "XFR L
// R" and i = 1 the rest is "L R" and the result "L". A list with too few words gives empty labels
// rather than falling back to numbers.
std::string LabelOf(const Block& b, int i) {
  if (b.labels) {
    std::string_view all = b.labels;
    for (int k = 0; k < i; ++k) {
      const size_t cut = all.find(' ');
      all = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);
    }
    return std::string(all.substr(0, all.find(' ')));
  }
  return std::to_string(b.first + i);
}

// Knob numbers start at 1, so knob 1 takes the first character of knobNames. A knob beyond the end
// of that string, or a model without one, shows its number.
std::string KnobName(const ModelSpec& m, int number) {
  if (m.knobNames && number >= 1 && number <= int(std::string_view(m.knobNames).size()))
    return std::string(1, m.knobNames[number - 1]);
  return std::to_string(number);
}

// ---- geometry ---------------------------------------------------------------------------

int DisplayWidth(const OutputReport& o) {
  const bool alpha = o.kind == DisplayKind::Alpha;
  // The last digit counts with its used width instead of the pitch, so no gap trails it. Five
  // seven-segment positions take 10 + 4 * 20 + 18 = 108 pixels. The used width includes the point,
  // which reaches 4 pixels past the digit there and 3 past an alphanumeric one.
  return 2 * kBezel + (o.positions - 1) * (alpha ? kAlphaPitch : kSegPitch) + (alpha ? kAlphaUsed : kSegUsed);
}
int DisplayHeight(const OutputReport& o) { return 2 * kBezel + (o.kind == DisplayKind::Alpha ? kAlphaH : kSegH); }

Segment Bar(int x0, int y0, int x1, int y1, int t) { return {x0, y0, x1, y1, t}; }

// A bar t pixels thick covers its centreline c as c - t/2 .. c + (t - 1)/2: c-1..c+1 for
// the seven-segment bars, c-1..c for the alphanumeric ones. Neighbours leave a pixel free.
std::vector<Segment> SevenSegments(int x, int y) {
  // The position in the returned list is the bit number in the glyph byte, because DrawDisplay
  // tests bit n for segment n. Glyph 0x06 therefore lights b and c, a "1". Reordering the list
  // would scramble the digits.
  const int t = kSegT, w = kSegW, h = kSegH, mid = y + h / 2;
  const int left = x + 1, right = x + w - 2;
  const int hx0 = x + t + 1, hx1 = x + w - 2 - t;          // bars cover x+t .. x+w-1-t
  const int ux0 = y + t + 1, ux1 = mid - 3;                // upper verticals y+t .. mid-2
  const int lx0 = mid + 3, lx1 = y + h - 2 - t;            // lower ones mid+2 .. y+h-1-t
  return {
      Bar(hx0, y + 1, hx1, y + 1, t),              // a
      Bar(right, ux0, right, ux1, t),              // b
      Bar(right, lx0, right, lx1, t),              // c
      Bar(hx0, y + h - 2, hx1, y + h - 2, t),      // d
      Bar(left, lx0, left, lx1, t),                // e
      Bar(left, ux0, left, ux1, t),                // f
      Bar(hx0, mid, hx1, mid, t),                  // g
      Bar(x + w + 2, y + h - 2, x + w + 2, y + h - 2, t),  // point
  };
}

// Bits as the alphanumeric glyphs use them: the high byte holds the outline like a
// seven-segment glyph (top, right, bottom, left) with the upper diagonal and the upper
// centre bar; the low byte the middle bars, the other diagonals, the lower centre bar and
// the point. Bit 7 drives nothing.
std::vector<Segment> AlphaSegments(int x, int y) {
  const int t = kAlphaT;
  // A bar 2 pixels thick covers c-1 and c, hence the uneven offsets: the left bar fills x and x+1,
  // the right one x+14 and x+15, exactly the 16 pixels of kAlphaW.
  const int left = x + 1, right = x + kAlphaW - 1, centre = x + kAlphaW / 2;
  const int top = y + 1, mid = y + kAlphaH / 2, bottom = y + kAlphaH - 1;
  const int u0 = y + 3, u1 = mid - 2, l0 = mid + 2, l1 = bottom - 2;
  // Indexed by glyph bit, like the seven-segment list. Entry 7 stays as the vector made it, and
  // DrawDisplay's thickness test passes over it; it must keep its slot, or the high byte would
  // shift by one.
  std::vector<Segment> s(16);
  s[0] = Bar(right - 2, u0, centre + 2, u1, t);          // upper right diagonal
  s[1] = Bar(centre + 2, mid, right - 2, mid, t);        // middle, right half
  s[2] = Bar(centre + 2, l0, right - 2, l1, t);          // lower right diagonal
  s[3] = Bar(centre, l0, centre, l1, t);                 // lower centre
  s[4] = Bar(centre - 2, l0, left + 2, l1, t);           // lower left diagonal
  s[5] = Bar(left + 2, mid, centre - 2, mid, t);         // middle, left half
  s[6] = Bar(x + kAlphaW + 2, bottom, x + kAlphaW + 2, bottom, t);  // point
  s[8] = Bar(left + 2, top, right - 2, top, t);          // top
  s[9] = Bar(right, u0, right, u1, t);                   // upper right
  s[10] = Bar(right, l0, right, l1, t);                  // lower right
  s[11] = Bar(left + 2, bottom, right - 2, bottom, t);   // bottom
  s[12] = Bar(left, l0, left, l1, t);                    // lower left
  s[13] = Bar(left, u0, left, u1, t);                    // upper left
  s[14] = Bar(left + 2, u0, centre - 2, u1, t);          // upper left diagonal
  s[15] = Bar(centre, u0, centre, u1, t);                // upper centre
  return s;
}

// The digits are stored in glyph order, not screen order, so DrawDisplay can use one index for
// both the digit and its bytes in the report. Only the slot on screen is mirrored: with five
// reversed positions, glyph 0 lands in slot 4.
DisplayPlace PlaceDisplay(const OutputReport& o, int x, int y) {
  DisplayPlace d;
  d.name = o.display;
  d.kind = o.kind;
  d.box = {x, y, DisplayWidth(o), DisplayHeight(o)};
  const bool alpha = o.kind == DisplayKind::Alpha;
  for (int k = 0; k < o.positions; ++k) {
    // The frequency displays are filled from the right: glyph 0 is the rightmost digit.
    const int slot = o.kind == DisplayKind::SegmentsReversed ? o.positions - 1 - k : k;
    const int dx = x + kBezel + slot * (alpha ? kAlphaPitch : kSegPitch), dy = y + kBezel;
    DigitPlace digit;
    digit.box = {dx, dy, alpha ? kAlphaUsed : kSegUsed, alpha ? kAlphaH : kSegH};
    digit.segments = alpha ? AlphaSegments(dx, dy) : SevenSegments(dx, dy);
    d.digits.push_back(std::move(digit));
  }
  return d;
}

struct Text {
  int x, y;
  std::string text;
  Rgba colour;
};

// A face laid out, with what drawing needs beyond the public places.
struct Laid {
  FacePlace place;
  // Points into the vector of units given to LayOut, which must therefore outlive the Laid faces.
  // Both public functions keep that vector in a local variable until they are done.
  const UnitView* unit = nullptr;
  const FaceSpec* spec = nullptr;
  std::vector<Rgba> ledColours;  // parallel to place.leds
  // The order matters at the start: the face's label comes first and its note, if there is one,
  // second. DrawFace fetches the "unplugged" note by that index.
  std::vector<Text> texts;
};

struct Size {
  int w, h;
};

// Fails loudly when a face table and its model disagree on a display's name. BlockSize calls it
// while the face is being measured, so the exception comes before anything is drawn.
const OutputReport& NeedDisplay(const ModelSpec& m, const char* display) {
  const OutputReport* o = FindDisplay(m, display);
  if (!o) throw std::logic_error(std::string("face of ") + m.name + " names no display \"" + display + "\"");
  return *o;
}

// All columns of a block share one width, that of the widest label plus 4 but at least kColumn, so
// the controls stay evenly spaced. BlockSize and PlaceBlock both call this and so agree on the
// spacing.
int ColumnWidth(const Block& b) {
  int w = kColumn;
  for (int i = 0; i < b.count; ++i) w = std::max(w, TextWidth(LabelOf(b, i)) + 4);
  return w;
}

int LedRow(const Block& b) { return b.leds ? kLedH + kLedGap : 0; }
constexpr int kLabelRow = kTextGap + kFontCellHeight;

// Four knobs need 4 * 30 + 3 * 6 = 138 pixels. The 6 between knobs is repeated as a literal in
// PlaceBlock and has to change there too.
Size KnobsSize(int count) { return {count * kKnobBox + (count - 1) * 6, kKnobBox + kLabelRow}; }

// Measures a block without placing it. Each case must reserve exactly the room the same case of
// PlaceBlock uses, captions included; otherwise rows overlap or sit off centre.
Size BlockSize(const ModelSpec& m, const Block& b) {
  switch (b.part) {
    case P::Display: {
      const OutputReport& o = NeedDisplay(m, b.display);
      return {DisplayWidth(o), DisplayHeight(o)};
    }
    case P::DisplayOverKnob: {
      const OutputReport& o = NeedDisplay(m, b.display);
      // From top to bottom: the display, 6 free pixels, then one knob with its caption. The wider
      // of display and knob sets the width.
      return {std::max(DisplayWidth(o), kKnobBox), DisplayHeight(o) + 6 + KnobsSize(1).h};
    }
    case P::Knobs: return KnobsSize(b.count);
    case P::KnobPair: return {kPairBox, kPairBox};
    case P::Buttons: return {b.count * ColumnWidth(b), LedRow(b) + kCapSize + kLabelRow};
    case P::Toggles: return {b.count * ColumnWidth(b), LedRow(b) + kSwitchH + kLabelRow};
    case P::GearLever:
    case P::FlapSwitch:
    // The three parts share one size, so their captions line up when they stand in the same row,
    // although the flap switch itself is shorter.
    case P::TrimWheel: return {30, kTallH + kLabelRow};
    // Three lights 14 wide with gaps of 6 make 54 pixels; two lights 10 high with a gap of 4 make
    // 24, and the caption follows.
    case P::GearLights: return {3 * 14 + 2 * 6, 2 * 10 + 4 + kLabelRow};
    case P::Levers: return {m.levers * kLeverColumn, kLeverSlot + 4 + kLedH + kLabelRow};
  }
  return {0, 0};
}

void AddKnob(Laid& f, const ModelSpec& m, int number, int x, int y) {
  f.place.controls.push_back({ControlKind::Knob, number, {x, y, kKnobBox, kKnobBox}});
  const std::string name = KnobName(m, number);
  f.texts.push_back({x + (kKnobBox - TextWidth(name)) / 2, y + kKnobBox + kTextGap, name, kSmallText});
}

// Appends the block's places and captions with x, y as its top left corner; size must be what
// BlockSize returned for the same block. Whenever an LED is added its colour goes into ledColours
// in the same step, since DrawFace pairs the two lists by index.
void PlaceBlock(Laid& f, const ModelSpec& m, const Block& b, int x, int y, Size size) {
  FacePlace& p = f.place;
  switch (b.part) {
    case P::Display: p.displays.push_back(PlaceDisplay(NeedDisplay(m, b.display), x, y)); return;
    case P::DisplayOverKnob: {
      const OutputReport& o = NeedDisplay(m, b.display);
      // Display and knob are each centred in the block's width, so the narrower one sits in the
      // middle under or over the other.
      p.displays.push_back(PlaceDisplay(o, x + (size.w - DisplayWidth(o)) / 2, y));
      AddKnob(f, m, b.first, x + (size.w - kKnobBox) / 2, y + DisplayHeight(o) + 6);
      return;
    }
    case P::Knobs:
      for (int i = 0; i < b.count; ++i) AddKnob(f, m, b.first + i, x + i * (kKnobBox + 6), y);
      return;
    case P::KnobPair: p.controls.push_back({ControlKind::KnobPair, b.first, {x, y, kPairBox, kPairBox}}); return;
    case P::Buttons:
    case P::Toggles: {
      const int col = ColumnWidth(b);
      const bool push = b.part == P::Buttons;
      const int cw = push ? kCapSize : kSwitchW, ch = push ? kCapSize : kSwitchH;
      for (int i = 0; i < b.count; ++i) {
        // The centre of column i; LED, control and caption are all centred on it, whatever their
        // widths.
        const int cx = x + i * col + col / 2;
        const int number = b.first + i;
        if (b.leds) {
          // Controls count from 1 and LED bits from 0: the LED above button 8 shows bit 7.
          p.leds.push_back({number - 1, {cx - kLedW / 2, y, kLedW, kLedH}});
          f.ledColours.push_back(kGreen);
        }
        // Without LEDs LedRow is 0 and the control starts at the top of the block; with them it
        // moves down by 5 + 3 = 8 pixels.
        const int cy = y + LedRow(b);
        p.controls.push_back({push ? ControlKind::Button : ControlKind::Switch, number, {cx - cw / 2, cy, cw, ch}});
        const std::string label = LabelOf(b, i);
        f.texts.push_back({cx - TextWidth(label) / 2, cy + ch + kTextGap, label, kSmallText});
      }
      return;
    }
    case P::GearLever:
    case P::FlapSwitch:
    case P::TrimWheel: {
      const ControlKind kind = b.part == P::GearLever ? ControlKind::GearLever
                               : b.part == P::FlapSwitch ? ControlKind::FlapSwitch
                                                         : ControlKind::TrimWheel;
      const int w = b.part == P::TrimWheel ? 22 : b.part == P::GearLever ? 18 : kSwitchW + 2;
      const int h = b.part == P::FlapSwitch ? kFlapH : kTallH;
      // Centred in the shared height of 64: the flap switch, 36 high, starts 14 pixels down, while
      // the other two fill the height.
      p.controls.push_back({kind, b.first, {x + (size.w - w) / 2, y + (kTallH - h) / 2, w, h}});
      const char* label = b.part == P::GearLever ? "GEAR" : b.part == P::FlapSwitch ? "FLAP" : "TRIM";
      f.texts.push_back({x + (size.w - TextWidth(label)) / 2, y + kTallH + kTextGap, label, kSmallText});
      return;
    }
    case P::GearLights:
      for (int leg = 0; leg < 3; ++leg) {
        // The step of 20 is a light's 14 pixels plus the gap of 6 that BlockSize counts.
        const int lx = x + leg * 20;
        p.leds.push_back({kGearLegs[leg].down, {lx, y, 14, 10}});
        f.ledColours.push_back(kGreen);
        p.leds.push_back({kGearLegs[leg].moving, {lx, y + 14, 14, 10}});
        f.ledColours.push_back(kRed);
        const std::string label = std::to_string(leg + 1);
        f.texts.push_back({lx + (14 - TextWidth(label)) / 2, y + 24 + kTextGap, label, kSmallText});
      }
      return;
    case P::Levers:
      for (int i = 0; i < m.levers; ++i) {
        const int cx = x + i * kLeverColumn + kLeverColumn / 2;
        // Levers are numbered from 0, unlike buttons and knobs, because the number indexes
        // u.levers directly. The box is the whole slot, not the handle, whose height within it is
        // worked out when drawing.
        p.controls.push_back({ControlKind::Lever, i, {cx - kLeverHandleW / 2, y, kLeverHandleW, kLeverSlot}});
        // The switch under a lever has the lever's own number as its bit. From the fifth lever on
        // there is none, but the caption stays at the same height.
        if (i < kLeverSwitches)
          p.controls.push_back({ControlKind::LeverSwitch, i, {cx - kLedW / 2, y + kLeverSlot + 4, kLedW, kLedH}});
        const std::string label(1, char('A' + i));
        f.texts.push_back({cx - TextWidth(label) / 2, y + kLeverSlot + 4 + kLedH + kTextGap, label, kSmallText});
      }
      return;
  }
}

std::string FaceLabel(const UnitView& u) {
  const std::string model = u.model->name;
  // Searching backwards from position 0 makes this a plain prefix test. The blank matters: without
  // it a unit named "OV-R1x" would pass as already carrying the model name "OV-R1".
  if (u.name.rfind(model + " ", 0) == 0) return u.name;
  return model + " " + u.name;  // a unit plugged with a name of its own
}

// Works in two passes: the first measures the blocks to get the row and face sizes, the second
// places them, since centring needs the totals. The result has its top left corner at 0, 0. The
// unit's model must not be null.
Laid LayOutFace(const UnitView& u) {
  Laid f;
  f.unit = &u;
  f.spec = FindFace(*u.model);
  f.place.unit = u.name;
  const ModelSpec& m = *u.model;

  std::vector<int> rowW, rowH;
  std::vector<Size> sizes;
  const int blocks = f.spec ? f.spec->blockCount : 0;
  for (int i = 0; i < blocks; ++i) {
    const Block& b = f.spec->blocks[i];
    const Size s = BlockSize(m, b);
    sizes.push_back(s);
    // A new row starts at -kGap so that the gap added with its first block cancels out: blocks of
    // 30 and 40 give -10 + 40 + 50 = 80, which is 30 + 10 + 40.
    if (int(rowW.size()) <= b.row) rowW.resize(size_t(b.row + 1), -kGap), rowH.resize(size_t(b.row + 1), 0);
    rowW[size_t(b.row)] += kGap + s.w;
    rowH[size_t(b.row)] = std::max(rowH[size_t(b.row)], s.h);
  }

  std::string label = FaceLabel(u);
  std::string note;
  if (!u.present) note = "unplugged";
  char ids[16];
  if (!f.spec) {
    // Shows the two identifiers for a unit with no face of its own. When such a unit is unplugged,
    // the note set above stays and the identifiers are not shown.
    std::snprintf(ids, sizeof ids, "%04X:%04X", u.vendorId, u.productId);
    if (u.present) note = std::string("other device ") + ids;
    rowW.push_back(0);
    rowH.push_back(0);
  }
  // The header is the label, one blank cell and the note. It competes with the rows for the width,
  // so a face with few controls still holds its title.
  int content = TextWidth(label) + (note.empty() ? 0 : kFontCellWidth + TextWidth(note));
  int height = 0;
  for (size_t r = 0; r < rowW.size(); ++r) {
    content = std::max(content, rowW[r]);
    height += (r ? kRowGap : 0) + rowH[r];
  }
  f.place.box = {0, 0, 2 * kPad + content, kPad + kLabelHeight + height + kPad};
  // Label first, then note, and both before any block is placed, because DrawFace counts on the
  // note being the second text of an unplugged unit.
  f.texts.push_back({kPad, kPad, label, kLabel});
  if (!note.empty()) f.texts.push_back({kPad + TextWidth(label) + kFontCellWidth, kPad, note, u.present ? kSmallText : kUnpluggedTag});

  // Each row centred across the face, each block centred in its row's height.
  std::vector<int> rowX(rowW.size()), rowY(rowW.size());
  int y = kPad + kLabelHeight;
  for (size_t r = 0; r < rowW.size(); ++r) {
    rowX[r] = kPad + (content - rowW[r]) / 2;
    rowY[r] = y;
    y += rowH[r] + kRowGap;
  }
  for (int i = 0; i < blocks; ++i) {
    const Block& b = f.spec->blocks[i];
    const size_t r = size_t(b.row);
    PlaceBlock(f, m, b, rowX[r], rowY[r] + (rowH[r] - sizes[size_t(i)].h) / 2, sizes[size_t(i)]);
    // rowX is a cursor for each row separately, so blocks of different rows may be mixed in the
    // table and only the order within a row counts.
    rowX[r] += sizes[size_t(i)].w + kGap;
  }
  return f;
}

void Shift(Box& b, int dx, int dy) { b.x += dx, b.y += dy; }

// Shifts everything in the face that holds picture coordinates, digits and single segments
// included. A new member with a position must be added here, or it stays where LayOutFace put it,
// near the picture's corner.
void Move(Laid& f, int dx, int dy) {
  Shift(f.place.box, dx, dy);
  for (DisplayPlace& d : f.place.displays) {
    Shift(d.box, dx, dy);
    for (DigitPlace& digit : d.digits) {
      Shift(digit.box, dx, dy);
      for (Segment& s : digit.segments) s.x0 += dx, s.x1 += dx, s.y0 += dy, s.y1 += dy;
    }
  }
  for (LedPlace& l : f.place.leds) Shift(l.box, dx, dy);
  for (ControlPlace& c : f.place.controls) Shift(c.box, dx, dy);
  for (Text& t : f.texts) t.x += dx, t.y += dy;
}

// Faces left to right, a new line when the next one would pass the right edge.
std::vector<Laid> LayOut(const std::vector<UnitView>& units, int width, int& height) {
  std::vector<Laid> faces;
  int x = kMargin, y = kMargin, lineH = 0;
  for (const UnitView& u : units) {
    Laid f = LayOutFace(u);
    // The first test keeps a face that is wider than the picture on the current line when that
    // line is still empty; wrapping would only add a blank strip. With width 300, a face 150 wide
    // ends at 156, the next would run from 162 to 312, past 294, and so wraps.
    if (x > kMargin && x + f.place.box.w > width - kMargin) {
      x = kMargin;
      y += lineH + kMargin;
      lineH = 0;
    }
    Move(f, x, y);
    x += f.place.box.w + kMargin;
    lineH = std::max(lineH, f.place.box.h);
    faces.push_back(std::move(f));
  }
  // Includes the margin below the last line. No units give height 0, not two margins.
  height = faces.empty() ? 0 : y + lineH + kMargin;
  return faces;
}

// ---- drawing ----------------------------------------------------------------------------

void Frame(Image& img, Box b, Rgba fill, Rgba edge) {
  // The edge colour fills the whole box and the second fill covers all but its outermost pixels,
  // leaving a border one pixel wide.
  img.Fill(b.x, b.y, b.w, b.h, edge);
  img.Fill(b.x + 1, b.y + 1, b.w - 2, b.h - 2, fill);
}

void DrawText(Image& img, int x, int y, std::string_view text, Rgba colour) {
  // Reading the bytes as unsigned char keeps those above 127 from turning into negative glyph
  // numbers.
  for (unsigned char c : text) {
    const uint8_t* rows = detail::FontGlyph(c);
    for (int r = 0; r < kFontCellHeight; ++r) {
      for (int col = 0; col < kFontCellWidth; ++col) {
        // The leftmost column is the highest bit of the cell's width. Clear bits are skipped, so
        // text lies over whatever was drawn before it, and drawing it again leaves the background
        // alone.
        if (rows[r] & (1u << (kFontCellWidth - 1 - col))) img.Set(x + col, y + r, colour);
      }
    }
    x += kFontCellWidth;
  }
}

void Disc(Image& img, int cx, int cy, int r, Rgba c) {
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      // The same as testing against a radius of r + 1/2, since (r + 1/2) squared is r * r + r +
      // 1/4 and the left side is whole. This rounds the disc off without single pixels sticking
      // out at the four extremes.
      if (dx * dx + dy * dy <= r * r + r) img.Set(cx + dx, cy + dy, c);
    }
  }
}

// A thickness of 3 covers x-1 to x+1, and 2 covers x-1 and x; the segment geometry is built on
// this rounding.
void Stamp(Image& img, int x, int y, int t, Rgba c) { img.Fill(x - t / 2, y - t / 2, t, t, c); }

void DrawSegment(Image& img, const Segment& s, Rgba c) {
  const int dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  // One step per pixel along the longer axis, so the stamps leave no holes. A segment whose ends
  // coincide, such as a point, has n = 0 and gets a single stamp.
  const int n = std::max(std::abs(dx), std::abs(dy));
  // Straight bars get pointed ends: the last stamp at each end is only the centre line.
  const bool pointed = (dx == 0 || dy == 0) && n >= 2 && s.thickness >= 3;
  if (pointed) {
    const int ux = dx ? (dx > 0 ? 1 : -1) : 0, uy = dy ? (dy > 0 ? 1 : -1) : 0;
    // At thickness 3 this sets the end pixel and one beyond it. The first full stamp, at step 1,
    // already covers the end pixel, so just the one beyond remains as a tip and the bar is as long
    // as a blunt one.
    for (int e = 0; e <= s.thickness / 2; ++e) {
      img.Set(s.x0 - ux * e, s.y0 - uy * e, c);
      img.Set(s.x1 + ux * e, s.y1 + uy * e, c);
    }
  }
  for (int i = pointed ? 1 : 0; i <= (pointed ? n - 1 : n); ++i) {
    // Rounded to the nearest pixel along the way, so a diagonal stays even.
    const int x = s.x0 + (n ? (2 * dx * i + (dx < 0 ? -n : n)) / (2 * n) : 0);
    // Integer division cuts towards zero, so half a step is added with the sign of the distance.
    // An offset of 3 over 7 steps goes 0, 0, 1, 1, 2, 2, 3, 3, and -3 gives the mirror image,
    // which keeps left and right diagonals symmetrical.
    const int y = s.y0 + (n ? (2 * dy * i + (dy < 0 ? -n : n)) / (2 * n) : 0);
    Stamp(img, x, y, s.thickness, c);
  }
  // Makes sure the pixel at the segment's stated centre has its colour, even where the rounded
  // path runs beside it.
  Stamp(img, s.CentreX(), s.CentreY(), s.thickness, c);
}

void DrawDisplay(Image& img, const DisplayPlace& d, const UnitView& u, Rgba lit) {
  Frame(img, d.box, kWindow, kWindowEdge);
  const OutputReport* o = FindDisplay(*u.model, d.name);
  const std::vector<uint8_t>* report = nullptr;
  // An unplugged unit, or one that has not had this report yet, leaves report null; every glyph is
  // then 0 and the display shows unlit segments only.
  if (u.present) {
    auto it = u.last.find(o->id);
    if (it != u.last.end()) report = &it->second;
  }
  const bool alpha = d.kind == DisplayKind::Alpha;
  const Rgba unlit = Unlit(lit);
  for (size_t k = 0; k < d.digits.size(); ++k) {
    unsigned glyph = 0;
    if (report) {
      // Glyph data starts at the second byte of the report.
      const uint8_t* g = report->data() + 1;  // the bus keeps only reports of the display's length
      // Alphanumeric glyphs take two bytes, low byte first: 0x22 then 0x37 gives 0x3722, which
      // lights both middle halves, the top and all four outer verticals, an "A".
      glyph = alpha ? unsigned(g[2 * k] | g[2 * k + 1] << 8) : g[k];
    }
    const std::vector<Segment>& segs = d.digits[k].segments;
    // Dark ones first, so that where bars meet the lit ones are whole.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t bit = 0; bit < segs.size(); ++bit) {
        const bool on = (glyph >> bit) & 1;
        if (segs[bit].thickness > 0 && on == (pass == 1)) DrawSegment(img, segs[bit], on ? lit : unlit);
      }
    }
  }
}

// Input numbers start at 1 and run through two bytes: number 9 is bit 0 of the second byte.
// Numbers outside 1 to 16 read as off.
bool Bit(const UnitView& u, int number) {
  if (number < 1 || number > 16) return false;
  return (u.bits[(number - 1) / 8] >> ((number - 1) % 8)) & 1;
}

void DrawButton(Image& img, Box b, bool pressed) {
  // Three overlapping fills leave a bevel one pixel wide. Pressed, the top and left edges are dark
  // and the other two light; released, it is the reverse, so the cap seems to stand out.
  if (pressed) {
    img.Fill(b.x, b.y, b.w, b.h, kCapDownShade);
    img.Fill(b.x + 1, b.y + 1, b.w - 1, b.h - 1, kCapDownLight);
    img.Fill(b.x + 1, b.y + 1, b.w - 2, b.h - 2, kCapDown);
  } else {
    img.Fill(b.x, b.y, b.w, b.h, kCapShade);
    img.Fill(b.x, b.y, b.w - 1, b.h - 1, kCapLight);
    img.Fill(b.x + 1, b.y + 1, b.w - 2, b.h - 2, kCap);
  }
}

// A toggle's bat: up when on.
void DrawBat(Image& img, Box slot, int position /* -1 up, 0 middle, 1 down */) {
  Frame(img, slot, kSlot, kCapShade);
  // A slot 24 high gets a bat of 10 and a travel of 12, so the bat starts 1, 7 or 13 pixels down.
  // The limit of half the slot keeps the bat short enough to move visibly in a small one.
  const int bh = std::min(10, slot.h / 2 - 1);
  const int travel = slot.h - 2 - bh;
  const int by = slot.y + 1 + (position + 1) * travel / 2;
  img.Fill(slot.x + 1, by, slot.w - 2, bh, kBat);
  img.Fill(slot.x + 1, position < 0 ? by : by + bh - 2, slot.w - 2, 2, kBatTip);
}

void DrawKnob(Image& img, Box b, int r, Rgba body) {
  const int cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  Disc(img, cx, cy, r, kKnobRim);
  Disc(img, cx, cy, r - 2, body);
  // The mark points straight up whatever happens, as no knob position is used in drawing. It
  // starts just inside the rim.
  img.Fill(cx - 1, cy - r + 2, 2, std::max(3, r / 2), kMark);
}

// The meaning of c.number depends on the kind: for buttons, switches, gear and flaps it is an
// input counted from 1, for levers and their switches an index from 0.
void DrawControl(Image& img, const ControlPlace& c, const UnitView& u) {
  const Box b = c.box;
  switch (c.kind) {
    case ControlKind::Button: DrawButton(img, b, Bit(u, c.number)); return;
    case ControlKind::Switch: DrawBat(img, b, Bit(u, c.number) ? -1 : 1); return;
    // The first input means up and the one after it down; neither set is the middle position, and
    // up wins if both are set.
    case ControlKind::FlapSwitch: DrawBat(img, b, Bit(u, c.number) ? -1 : Bit(u, c.number + 1) ? 1 : 0); return;
    case ControlKind::GearLever: {
      // Gear down while the bit is set: the wheel-shaped handle at the bottom.
      const int cx = b.CentreX();
      img.Fill(cx - 3, b.y, 6, b.h, kSlot);
      const int r = b.w / 2;
      // With a box of 18 by 64 the radius is 9, so the centre is 54 pixels down when the bit is
      // set and 9 when it is clear; the handle touches the slot's ends without leaving the box.
      const int cy = Bit(u, c.number) ? b.y + b.h - r - 1 : b.y + r;
      Disc(img, cx, cy, r, kBat);
      Disc(img, cx, cy, r - 3, kBatTip);
      return;
    }
    case ControlKind::Knob: DrawKnob(img, b, kKnobR, kKnob); return;
    case ControlKind::KnobPair:
      // The outer knob goes first, because the inner one is drawn over its middle; the outer mark
      // still shows in the ring between them.
      DrawKnob(img, b, kPairR, kKnob);
      DrawKnob(img, b, kPairInnerR, kKnobInner);
      return;
    case ControlKind::TrimWheel:
      Frame(img, b, kWheel, kSlot);
      for (int y = b.y + 4; y < b.y + b.h - 3; y += 5) img.Fill(b.x + 2, y, b.w - 4, 1, kRidge);
      img.Fill(b.x + 1, b.y + 1, 2, b.h - 2, kCapShade);
      img.Fill(b.x + b.w - 3, b.y + 1, 2, b.h - 2, kCapShade);
      return;
    case ControlKind::Lever: {
      // Full forward (255) at the top of the slot.
      const int cx = b.CentreX();
      img.Fill(cx - 3, b.y, 6, b.h, kSlot);
      // Only the slot's length less the handle's height is travel, here 90 pixels: 255 gives 0,
      // 128 gives 127 * 90 / 255 = 44, and 0 gives 90. Multiplying before dividing keeps the steps
      // fine.
      const int hy = b.y + (255 - u.levers[c.number]) * (b.h - kLeverHandleH) / 255;
      // The remainder keeps the index inside the colour table, repeating the colours if a model
      // has more than six levers.
      const Rgba handle = kLeverHandles[c.number % 6];
      Frame(img, {b.x, hy, b.w, kLeverHandleH}, handle, kCapLight);
      return;
    }
    case ControlKind::LeverSwitch: {
      // Tests the bit directly rather than through Bit, because lever switches count from 0.
      const bool on = (u.bits[0] >> c.number) & 1;
      Frame(img, b, on ? kGreen : Unlit(kGreen), kSlot);
      return;
    }
  }
}

// An unplugged unit: its face in grey, dimmed.
void Grey(Image& img, Box b) {
  for (int y = b.y; y < b.y + b.h; ++y) {
    for (int x = b.x; x < b.x + b.w; ++x) {
      const Rgba p = img.At(x, y);
      // Dividing the sum of three channels by 5 instead of 3 averages and dims in one step, to 60
      // per cent: white becomes 153, and the label colour {228, 230, 236} becomes 138.
      const uint8_t v = uint8_t((p.r + p.g + p.b) / 5);
      img.Set(x, y, {v, v, v, 255});
    }
  }
}

// Paints from back to front: body, displays, LEDs, controls, then texts. Greying reads back the
// finished pixels, so it has to follow all of them.
void DrawFace(Image& img, const Laid& f) {
  const UnitView& u = *f.unit;
  Frame(img, f.place.box, kBody, kBodyEdge);
  const Rgba lit = f.spec ? f.spec->lit : kPanelLit;
  for (const DisplayPlace& d : f.place.displays) DrawDisplay(img, d, u, lit);
  // Stays empty while the unit is unplugged or has had no LED report, and then every LED is drawn
  // unlit. Otherwise it holds the report's second byte.
  std::optional<uint8_t> leds;
  for (int i = 0; i < u.model->outputCount; ++i) {
    const OutputReport& o = u.model->outputs[i];
    auto it = u.last.find(o.id);
    if (o.use == OutputUse::Leds && it != u.last.end() && u.present) leds = it->second[1];
  }
  for (size_t i = 0; i < f.place.leds.size(); ++i) {
    const LedPlace& l = f.place.leds[i];
    const bool on = leds && ((*leds >> l.bit) & 1);
    Frame(img, l.box, on ? f.ledColours[i] : Unlit(f.ledColours[i]), kSlot);
  }
  for (const ControlPlace& c : f.place.controls) DrawControl(img, c, u);
  for (const Text& t : f.texts) DrawText(img, t.x, t.y, t.text, t.colour);
  if (!u.present) {
    Grey(img, f.place.box);
    // Drawn a second time because Grey has just dimmed it. Index 1 exists here, since LayOutFace
    // adds a note whenever the unit is not present.
    DrawText(img, f.texts[1].x, f.texts[1].y, f.texts[1].text, kUnpluggedTag);  // stays legible
  }
}

}  // namespace

// Returns the places in picture coordinates, in the order of the units. The picture height is
// worked out along the way but not passed on.
std::vector<FacePlace> LayOutFaces(int width) {
  const std::vector<UnitView> units = ViewUnits();
  int height = 0;
  std::vector<FacePlace> places;
  for (Laid& f : LayOut(units, width, height)) places.push_back(std::move(f.place));
  return places;
}

detail::Image DrawModuleFaces(int width) {
  const std::vector<UnitView> units = ViewUnits();
  int height = 0;
  const std::vector<Laid> faces = LayOut(units, width, height);
  // With no units or no width there is nothing to draw, and the caller gets a default-constructed
  // image. Layout itself copes with a width of 0 or less by putting each face on its own line.
  if (faces.empty() || width <= 0) return {};
  Image img(width, height, kBackdrop);
  for (const Laid& f : faces) DrawFace(img, f);
  return img;
}

}  // namespace xpsim::vbus
