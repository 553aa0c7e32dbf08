// The virtual modules drawn as small panels, for screenshots: each unit's displays (the
// glyphs it was last sent), LEDs, buttons, switches and levers, labelled with its name.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "xpsim/vbus.h"

namespace xpsim::vbus {

// Every unit in plugging order, laid out in rows no wider than width. A unit that is
// unplugged is drawn grey and dark, marked "unplugged". Empty when the bus has no units.
XPSIM_API detail::Image DrawModuleFaces(int width);

// Where DrawModuleFaces puts things, so that tests read the picture back at the right
// pixels. Exported for the host's own tests only.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  int CentreX() const { return x + w / 2; }
  int CentreY() const { return y + h / 2; }
  bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// A display segment: squares `thickness` wide stamped along the line from (x0, y0) to
// (x1, y1). Its centre pixel is always drawn and no other segment of its digit covers it.
struct Segment {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int thickness = 0;  // 0: the glyph bit has no segment
  int CentreX() const { return (x0 + x1) / 2; }
  int CentreY() const { return (y0 + y1) / 2; }
};

// segments[bit] is the glyph bit's segment: bits 0 to 7 (a to g, point) of a seven-segment
// glyph, bits 0 to 15 of an alphanumeric one (low byte first, as sent).
struct DigitPlace {
  Box box;
  std::vector<Segment> segments;
};

struct DisplayPlace {
  std::string name;  // as DisplayText takes it
  DisplayKind kind = DisplayKind::Segments;
  Box box;
  std::vector<DigitPlace> digits;  // by glyph position in the report, not left to right
};

enum class ControlKind { Button, Switch, FlapSwitch, GearLever, Knob, KnobPair, TrimWheel, Lever, LeverSwitch };

struct ControlPlace {
  ControlKind kind = ControlKind::Button;
  // Button and switch numbers as Press and SetSwitch take them (a flap switch: its first
  // bit), knob numbers from 1, levers 0 for A, lever switches their switch bit.
  int number = 0;
  Box box;
};

struct LedPlace {
  int bit = 0;  // in the LED byte
  Box box;
};

struct FacePlace {
  std::string unit;
  Box box;
  std::vector<DisplayPlace> displays;
  std::vector<LedPlace> leds;
  std::vector<ControlPlace> controls;
};

XPSIM_API std::vector<FacePlace> LayOutFaces(int width);

}  // namespace xpsim::vbus
