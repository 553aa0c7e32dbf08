// The modules' faces, read back from their pixels: what a display was sent, LEDs, buttons,
// switches and levers where the layout says they are, and faces side by side within the
// picture's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/hid/vbus_abi.h"
#include "faces.h"
#include "xpsim/vbus.h"

// Draws the simulated modules and checks the resulting pixels against the bus state behind them. A
// test plugs units, sends feature reports through the C table or works controls, then calls
// DrawModuleFaces for the picture and LayOutFaces for where each part sits in it. The two must be
// asked for the same width, or the places do not match the pixels. Reading a display reverses the
// drawing: segment centres become glyph bits, and DecodeDisplay turns those into text. Pictures
// are snapshots, so a test draws again after each change it wants to see.
extern "C" const XPOVVbusApi* XPOVSim_VirtualHidBus(void);

namespace xpsim::vbus {
namespace {

using Bytes = std::vector<uint8_t>;
using detail::Image;
using detail::Rgba;

// Used for both the picture and the layout, so coordinates from one hold in the other.
constexpr int kWidth = 1024;

bool operator==(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Takes the strongest channel rather than an average, so a pure red or green LED counts as bright
// as a white one.
int Brightest(Rgba p) { return std::max({p.r, p.g, p.b}); }
// Lit segments and LEDs are bright; unlit ones only faintly visible.
bool Lit(Rgba p) { return Brightest(p) >= 160; }
bool Grey(Rgba p) { return p.r == p.g && p.g == p.b; }

// The glyph a digit shows, from the centre pixel of each of its segments.
unsigned ReadGlyph(const Image& img, const DigitPlace& d) {
  // Bit n of the result is segment n. A segment with no thickness is not drawn and leaves its bit
  // at 0.
  unsigned glyph = 0;
  for (size_t bit = 0; bit < d.segments.size(); ++bit) {
    const Segment& s = d.segments[bit];
    if (s.thickness > 0 && Lit(img.At(s.CentreX(), s.CentreY()))) glyph |= 1u << bit;
  }
  return glyph;
}

// What a display shows, read left to right as someone looking at it would.
std::string ReadDisplay(const Image& img, const DisplayPlace& d) {
  std::vector<const DigitPlace*> digits;
  for (const DigitPlace& digit : d.digits) digits.push_back(&digit);
  // Digits are listed in the order their bytes are sent, which on some displays is right to left,
  // so they are sorted by position on the face.
  std::sort(digits.begin(), digits.end(), [](auto* a, auto* b) { return a->box.x < b->box.x; });
  std::string text;
  for (const DigitPlace* digit : digits) {
    const unsigned g = ReadGlyph(img, *digit);
    // Low byte first, the order in which glyph bits travel in a report.
    const uint8_t bytes[2] = {uint8_t(g & 0xFF), uint8_t(g >> 8)};
    const std::string c = DecodeDisplay(d.kind, bytes, 1);
    // A dark digit becomes a space so that the ones after it keep their places. Spaces at the end
    // are dropped below, but leading ones stay, as in " -12".
    text += c.empty() ? " " : c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Resets the shared bus around each test and keeps every handle open until the end. The lookup
// helpers return copies, because the layout they search is a temporary.
class FacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBus();
    api = XPOVSim_VirtualHidBus();
    ASSERT_NE(api, nullptr);
  }
  void TearDown() override {
    for (void* h : handles) api->close(api->ctx, h);
    ResetBus();
  }

  // Sends a feature report as the plugin does, through the bus's C table.
  void Send(const std::string& unit, const Bytes& report) {
    void* h = api->open(api->ctx, UnitPath(unit).c_str());
    ASSERT_NE(h, nullptr);
    // Recorded before the send is checked, so the handle is closed in TearDown even if the send
    // fails.
    handles.push_back(h);
    ASSERT_EQ(api->send_feature(api->ctx, h, report.data(), int(report.size())), 1) << HexBytes(report);
  }
  void SendText(const std::string& unit, int id, const DisplayPlace& d, const std::string& text) {
    // The encoder gives the glyph bytes alone, one group for each digit; the report id goes in
    // front of them.
    Bytes r = EncodeDisplay(d.kind, text, int(d.digits.size()));
    r.insert(r.begin(), uint8_t(id));
    Send(unit, r);
  }

  // Lays out all units afresh on each call, so it follows plugging and unplugging. A missing unit
  // is reported as a failure and yields an empty face, on which the lookups below then throw.
  static FacePlace Face(const std::string& unit) {
    for (FacePlace& f : LayOutFaces(kWidth)) {
      if (f.unit == unit) return f;
    }
    ADD_FAILURE() << "no face for " << unit;
    return {};
  }
  static DisplayPlace Display(const FacePlace& f, const std::string& name) {
    for (const DisplayPlace& d : f.displays) {
      if (d.name == name) return d;
    }
    throw std::invalid_argument("no display " + name + " on " + f.unit);
  }
  static ControlPlace Control(const FacePlace& f, ControlKind kind, int number) {
    for (const ControlPlace& c : f.controls) {
      if (c.kind == kind && c.number == number) return c;
    }
    throw std::invalid_argument("no such control on " + f.unit);
  }
  // Looks for the LED's bit in the report, which need not be its index: on OV-GTW the lowest two
  // bits have no LED.
  static Box Led(const FacePlace& f, int bit) {
    for (const LedPlace& l : f.leds) {
      if (l.bit == bit) return l.box;
    }
    throw std::invalid_argument("no LED bit " + std::to_string(bit) + " on " + f.unit);
  }

  const XPOVVbusApi* api = nullptr;
  std::vector<void*> handles;
};

// Writes the picture where XPOV_FACES_PPM says, to look at while working on the faces.
void MaybeWritePicture(const Image& img) {
  const char* path = std::getenv("XPOV_FACES_PPM");
  // Without the variable this does nothing, so ordinary runs leave no file behind. A path that
  // cannot be opened fails the test that asked.
  if (!path || img.Empty()) return;
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
  // Pixels are four bytes and this format takes three, so the fourth is skipped.
  for (size_t i = 0; i < img.pixels.size(); i += 4) std::fwrite(&img.pixels[i], 1, 3, f);
  std::fclose(f);
}

// One text sent to one display, with the text expected back. They differ where the display cannot
// show what was asked: com1 comes back as COM1.
struct DisplayCase {
  const char* model;
  const char* display;
  int reportId;
  const char* text;
  const char* shows;
};

const DisplayCase kDisplayCases[] = {
    {"OV-R1", "numeric", 5, "118.50", "118.50"},  // right to left on the wire
    {"OV-R1", "numeric", 5, "12", "12"},
    {"OV-R1", "alpha", 3, "com1", "COM1"},
    {"OV-R8", "alpha", 3, "A.B", "A.B"},
    {"OV-R8", "alpha", 3, "<->", "<->"},
    {"OV-R8", "numeric", 5, "118.00", "118.00"},
    {"OV-RDU", "1", 3, "118.50", "118.50"},
    {"OV-RDU", "2", 5, " -12", " -12"},
    {"OV-APC", "1", 3, "12.5", "12.5"},
    {"OV-APC", "3", 7, ".5", ".5"},
    {"OV-APC", "4", 9, "ALT", "ALT"},
    {"OV-APC", "5", 11, "-1200", "-1200"},
};

TEST_F(FacesTest, DisplaysShowTheGlyphsTheyWereLastSent) {
  for (const DisplayCase& c : kDisplayCases) {
    SCOPED_TRACE(std::string(c.model) + " display " + c.display + " sent \"" + c.text + "\"");
    // A fresh bus for each case, so that the display is dark before the send and the others stay
    // dark after it.
    ResetBus();
    const std::string unit = Plug(c.model);
    const DisplayPlace before = Display(Face(unit), c.display);
    EXPECT_EQ(ReadDisplay(DrawModuleFaces(kWidth), before), "") << "nothing sent yet: dark";
    SendText(unit, c.reportId, before, c.text);
    const Image img = DrawModuleFaces(kWidth);
    const FacePlace face = Face(unit);
    EXPECT_EQ(ReadDisplay(img, Display(face, c.display)), c.shows);
    // Catches a report drawn on the wrong display of the same module.
    for (const DisplayPlace& other : face.displays) {
      if (other.name != c.display) {
        EXPECT_EQ(ReadDisplay(img, other), "") << "display " << other.name;
      }
    }
  }
}

// Each glyph bit lights its own segment and no other, on both kinds of digit.
TEST_F(FacesTest, EveryGlyphBitLightsOneSegmentOfItsOwn) {
  const std::string r1 = Plug("OV-R1");
  struct Kind {
    const char* display;
    int id, length, bits;
  };
  // The lengths include the id: four characters of two bytes make 9, five digits of one byte make
  // 6.
  for (const Kind& k : {Kind{"alpha", 3, 9, 16}, Kind{"numeric", 5, 6, 8}}) {
    for (int bit = 0; bit < k.bits; ++bit) {
      SCOPED_TRACE(std::string(k.display) + " bit " + std::to_string(bit));
      const DisplayPlace display = Display(Face(r1), k.display);
      if (display.digits[0].segments[size_t(bit)].thickness == 0) continue;  // an alphanumeric bit that drives nothing
      Bytes r(size_t(k.length), 0);
      r[0] = uint8_t(k.id);
      // Bit 10, for instance, goes into r[2] as 04: 10 / 8 is 1, past the id, and 10 % 8 is 2.
      r[1 + bit / 8] = uint8_t(1u << (bit % 8));
      Send(r1, r);
      const Image img = DrawModuleFaces(kWidth);
      for (size_t pos = 0; pos < display.digits.size(); ++pos) {
        // The first position sent has exactly the one bit and the others have none, so neither a
        // neighbouring segment nor a neighbouring digit may light.
        EXPECT_EQ(ReadGlyph(img, display.digits[pos]), pos == 0 ? 1u << bit : 0u) << "glyph " << pos;
      }
    }
  }
}

TEST_F(FacesTest, LedsLightWhereTheirBitsAreSet) {
  const std::string b8 = Plug("OV-B8");
  const std::string gtw = Plug("OV-GTW");
  const std::string rdu = Plug("OV-RDU");
  auto lit = [](const Image& img, Box b) { return Lit(img.At(b.CentreX(), b.CentreY())); };
  for (int bit = 0; bit < 8; ++bit) EXPECT_FALSE(lit(DrawModuleFaces(kWidth), Led(Face(b8), bit))) << "nothing sent";

  // 05 is bits 0 and 2.
  Send(b8, {2, 0x05});
  Send(gtw, {2, 0x83});  // leg 1 down; the low two bits are always set and light nothing
  Send(rdu, {7, 0x04});
  const Image img = DrawModuleFaces(kWidth);
  for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(lit(img, Led(Face(b8), bit)), bit == 0 || bit == 2) << "OV-B8 LED " << bit;
  const FacePlace g = Face(gtw);
  // Eight bits less the low two, so bits 2 to 7 have an LED.
  EXPECT_EQ(g.leds.size(), 6u);
  for (const LedPlace& l : g.leds) EXPECT_EQ(lit(img, l.box), l.bit == 7) << "OV-GTW LED bit " << l.bit;
  for (int bit = 0; bit < 3; ++bit) EXPECT_EQ(lit(img, Led(Face(rdu), bit)), bit == 2) << "OV-RDU LED " << bit;
}

// A control's picture changes with its state, and only that control's.
TEST_F(FacesTest, ButtonsSwitchesAndLeversShowTheirPositions) {
  const std::string b8 = Plug("OV-B8");
  const std::string s8 = Plug("OV-S8");
  const std::string gtw = Plug("OV-GTW");
  const std::string tl6 = Plug("OV-TL6");
  const std::string apc = Plug("OV-APC");

  auto centre = [](const Image& img, const ControlPlace& c) { return img.At(c.box.CentreX(), c.box.CentreY()); };
  // Brightness of a control's top and bottom quarters: a bat or handle is bright.
  auto top = [](const Image& img, const ControlPlace& c) { return Brightest(img.At(c.box.CentreX(), c.box.y + c.box.h / 4)); };
  auto bottom = [](const Image& img, const ControlPlace& c) {
    return Brightest(img.At(c.box.CentreX(), c.box.y + 3 * c.box.h / 4));
  };

  // The reference picture; it must be drawn before any control is worked.
  const Image released = DrawModuleFaces(kWidth);
  Press(b8, 3);
  Press(apc, 8);
  SetSwitch(s8, 2, true);
  SetSwitch(gtw, 1, true);   // gear down
  SetSwitch(gtw, 2, true);   // flaps held one way
  SetLever(tl6, 'A', 255);
  SetLeverSwitch(tl6, 1, true);
  const Image worked = DrawModuleFaces(kWidth);

  const FacePlace b = Face(b8);
  for (int n = 1; n <= 8; ++n) {
    const ControlPlace& c = Control(b, ControlKind::Button, n);
    // The two pictures must agree at the centre of every button except number 3.
    EXPECT_EQ(centre(released, c) == centre(worked, c), n != 3) << "OV-B8 button " << n;
  }
  const ControlPlace apc8 = Control(Face(apc), ControlKind::Button, 8);
  EXPECT_FALSE(centre(released, apc8) == centre(worked, apc8)) << "OV-APC button 8";
  // Drawing again without a change gives the same pixel, so differences elsewhere come from the
  // state and not from the drawing.
  EXPECT_TRUE(centre(DrawModuleFaces(kWidth), Control(b, ControlKind::Button, 3)) == centre(worked, Control(b, ControlKind::Button, 3)));
  Release(b8, 3);
  EXPECT_TRUE(centre(DrawModuleFaces(kWidth), Control(b, ControlKind::Button, 3)) ==
              centre(released, Control(b, ControlKind::Button, 3)))
      << "released again";

  const FacePlace s = Face(s8);
  for (int n = 1; n <= 8; ++n) {
    const ControlPlace& c = Control(s, ControlKind::Switch, n);
    // The bat is the bright part, so a switch that is off is brighter in its lower quarter.
    EXPECT_LT(top(released, c), bottom(released, c)) << "OV-S8 switch " << n << " off: bat down";
    EXPECT_EQ(top(worked, c) > bottom(worked, c), n == 2) << "OV-S8 switch " << n;
  }

  const FacePlace g = Face(gtw);
  const ControlPlace& gear = Control(g, ControlKind::GearLever, 1);
  EXPECT_GT(top(released, gear), bottom(released, gear)) << "gear up";
  EXPECT_LT(top(worked, gear), bottom(worked, gear)) << "gear down";
  // One switch on the face, but two inputs on the bus: 2 for held up and 3 for held down, with
  // neither set when it is centred.
  const ControlPlace& flap = Control(g, ControlKind::FlapSwitch, 2);
  EXPECT_TRUE(top(released, flap) < 160 && bottom(released, flap) < 160) << "flap switch centred";
  EXPECT_GT(top(worked, flap), bottom(worked, flap)) << "flap switch held up";
  // Let go of one direction before taking the other, since both inputs belong to the same bat.
  SetSwitch(gtw, 2, false);
  SetSwitch(gtw, 3, true);
  const Image flapDown = DrawModuleFaces(kWidth);
  EXPECT_LT(top(flapDown, flap), bottom(flapDown, flap)) << "flap switch held down";

  const FacePlace t = Face(tl6);
  for (int lever = 0; lever < 6; ++lever) {
    const ControlPlace& c = Control(t, ControlKind::Lever, lever);
    const Box b = c.box;
    // Sampled just inside both ends of the slot, where a handle sits at full travel.
    const Rgba atTop = worked.At(b.CentreX(), b.y + 2), atBottom = worked.At(b.CentreX(), b.y + b.h - 3);
    // Lever A went to 255, so its handle appears at one end and leaves the other: both samples
    // must change. Levers B to F must look the same at both ends.
    EXPECT_EQ(atTop == released.At(b.CentreX(), b.y + 2), lever != 0) << "lever " << char('A' + lever) << " at the top";
    EXPECT_EQ(atBottom == released.At(b.CentreX(), b.y + b.h - 3), lever != 0) << "lever " << char('A' + lever) << " at the bottom";
  }
  for (int bit = 0; bit < 4; ++bit) {
    // Lever switches are numbered from 0, like the bits in their report.
    const ControlPlace& c = Control(t, ControlKind::LeverSwitch, bit);
    EXPECT_EQ(Lit(centre(worked, c)), bit == 1) << "lever switch " << bit;
  }
}

TEST_F(FacesTest, EveryModelLaysOutInsideTheWidthInPluggingOrderWithoutOverlap) {
  for (const char* model : {"OV-R1", "OV-R8", "OV-RDU", "OV-APC", "OV-B8", "OV-S8", "OV-KB12", "OV-GTW", "OV-TL6", "OV-TRX",
                            "OV-U100", "HID:1234:5678", "OV-B8"})
    Plug(model);
  // A named unit of a model that is already plugged in, to check that the layout goes by unit and
  // not by model.
  Plug("OV-R1", "", "left");
  // The narrower width forces more rows, so wrapping is tested as well as placing side by side.
  for (int width : {kWidth, 560}) {  // the OV-APC, widest, fits either
    SCOPED_TRACE("width " + std::to_string(width));
    const std::vector<FacePlace> faces = LayOutFaces(width);
    const Image img = DrawModuleFaces(width);
    ASSERT_EQ(faces.size(), Units().size());
    EXPECT_EQ(img.width, width);
    for (size_t i = 0; i < faces.size(); ++i) {
      const FacePlace& f = faces[i];
      SCOPED_TRACE(f.unit);
      EXPECT_EQ(f.unit, Units()[i]);
      EXPECT_GE(f.box.x, 0);
      EXPECT_LE(f.box.x + f.box.w, width);
      EXPECT_LE(f.box.y + f.box.h, img.height);
      // Reading order: each face starts either on a lower row or further right on the same row.
      if (i > 0) {
        const Box& prev = faces[i - 1].box;
        EXPECT_TRUE(f.box.y > prev.y || (f.box.y == prev.y && f.box.x > prev.x)) << "after " << faces[i - 1].unit;
      }
      // Against all earlier faces, not just the previous one, since a tall face could reach down
      // into the next row.
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(f.box.Overlaps(faces[j].box)) << "and " << faces[j].unit;

      // Inside the face, nothing on top of anything else.
      std::vector<Box> parts;
      for (const DisplayPlace& d : f.displays) parts.push_back(d.box);
      for (const LedPlace& l : f.leds) parts.push_back(l.box);
      for (const ControlPlace& c : f.controls) parts.push_back(c.box);
      for (size_t a = 0; a < parts.size(); ++a) {
        const Box& p = parts[a];
        // Strict comparisons: a part may not even touch the edge of its face.
        EXPECT_TRUE(p.x > f.box.x && p.y > f.box.y && p.x + p.w < f.box.x + f.box.w && p.y + p.h < f.box.y + f.box.h)
            << "part " << a << " leaves the face";
        for (size_t b = 0; b < a; ++b) EXPECT_FALSE(p.Overlaps(parts[b])) << "parts " << a << " and " << b;
      }
    }
    // What each model shows, counted from its face.
    auto count = [&](const std::string& unit, ControlKind kind) {
      for (const FacePlace& f : faces) {
        if (f.unit == unit) return int(std::count_if(f.controls.begin(), f.controls.end(), [&](auto& c) { return c.kind == kind; }));
      }
      // No real count is negative, so a unit missing from the layout fails the comparison.
      return -1;
    };
    EXPECT_EQ(count("OV-B8 1", ControlKind::Button), 8);
    EXPECT_EQ(count("OV-S8 1", ControlKind::Switch), 8);
    EXPECT_EQ(count("OV-APC 1", ControlKind::Button), 8);
    EXPECT_EQ(count("OV-APC 1", ControlKind::Switch), 1);
    EXPECT_EQ(count("OV-APC 1", ControlKind::Knob), 5);
    EXPECT_EQ(count("OV-KB12 1", ControlKind::Knob), 4);
    EXPECT_EQ(count("OV-TL6 1", ControlKind::Lever), 6);
    EXPECT_EQ(count("OV-R8 1", ControlKind::KnobPair), 1);
  }
}

TEST_F(FacesTest, NoUnitsNoPicture) {
  // An empty bus gives an empty picture, not a blank one of full width.
  EXPECT_TRUE(DrawModuleFaces(kWidth).Empty());
  EXPECT_TRUE(LayOutFaces(kWidth).empty());
}

// Unplugged, a unit is grey and dark whatever it was sent; plugged in again it stays dark
// until it is sent something, as a module at power-up.
TEST_F(FacesTest, UnpluggedUnitsAreGreyAndDark) {
  const std::string r1 = Plug("OV-R1");
  const std::string b8 = Plug("OV-B8");
  // Kept from before the unplug, to read the same spot once the unit is gone.
  const DisplayPlace numeric = Display(Face(r1), "numeric");
  SendText(r1, 5, numeric, "118.50");
  Send(b8, {2, 0xFF});
  Unplug(r1);
  const Image img = DrawModuleFaces(kWidth);
  EXPECT_EQ(ReadDisplay(img, numeric), "");
  const Box box = Face(r1).box;
  // Every third pixel in both directions is enough to find coloured areas and keeps the scan
  // short.
  for (int y = box.y; y < box.y + box.h; y += 3) {
    for (int x = box.x; x < box.x + box.w; x += 3) {
      if (!Grey(img.At(x, y)) && !Lit(img.At(x, y))) ADD_FAILURE() << "colour at " << x << "," << y << " of an unplugged face";
    }
  }
  EXPECT_TRUE(Lit(img.At(Led(Face(b8), 0).CentreX(), Led(Face(b8), 0).CentreY()))) << "the plugged unit is untouched";

  Replug(r1);
  // The text sent before the unplug must not come back; the unit has lost it.
  EXPECT_EQ(ReadDisplay(DrawModuleFaces(kWidth), Display(Face(r1), "numeric")), "");
  // This display is sent right to left, so a short text shows whether the encoder fills up the
  // correct end.
  SendText(r1, 5, numeric, "7");
  EXPECT_EQ(ReadDisplay(DrawModuleFaces(kWidth), Display(Face(r1), "numeric")), "7") << "the first character on the left";
}

// A picture of every model in some state, written only when asked for (XPOV_FACES_PPM).
TEST_F(FacesTest, PictureOfEveryModel) {
  for (const char* model : {"OV-R1", "OV-R8", "OV-RDU", "OV-APC", "OV-B8", "OV-S8", "OV-KB12", "OV-GTW", "OV-TL6", "OV-TRX",
                            "OV-U100", "HID:1234:5678"})
    Plug(model);
  // The second OV-B8. It is sent all LEDs on and then unplugged, so the picture includes a dark
  // face beside a live one.
  const std::string gone = Plug("OV-B8");
  auto send = [&](const std::string& unit, const char* display, int id, const char* text) {
    SendText(unit, id, Display(Face(unit), display), text);
  };
  send("OV-R1 1", "alpha", 3, "COM1");
  send("OV-R1 1", "numeric", 5, "118.50");
  send("OV-R8 1", "alpha", 3, "NAV2");
  send("OV-R8 1", "numeric", 5, "113.90");
  send("OV-RDU 1", "1", 3, "121.80");
  send("OV-RDU 1", "2", 5, "118.05");
  send("OV-APC 1", "1", 3, "270");
  send("OV-APC 1", "2", 5, "105");
  send("OV-APC 1", "3", 7, "210");
  send("OV-APC 1", "4", 9, "-700");
  send("OV-APC 1", "5", 11, "12000");
  Send("OV-APC 1", {13, 0x13});
  Send("OV-RDU 1", {7, 0x02});
  Send("OV-B8 1", {2, 0x29});
  Send("OV-S8 1", {2, 0x06});
  Send("OV-KB12 1", {2, 0x81});
  Send("OV-GTW 1", {2, 0x8B | 0x10});
  Press("OV-B8 1", 1);
  SetSwitch("OV-S8 1", 2, true);
  SetSwitch("OV-S8 1", 3, true);
  SetSwitch("OV-GTW 1", 1, true);
  // From full travel down to zero, so the six handles appear at different heights.
  const int levers[6] = {255, 200, 128, 90, 30, 0};
  for (int i = 0; i < 6; ++i) SetLever("OV-TL6 1", char('A' + i), levers[i]);
  SetLeverSwitch("OV-TL6 1", 0, true);
  Send(gone, {2, 0xFF});
  Unplug(gone);
  const Image img = DrawModuleFaces(kWidth);
  ASSERT_FALSE(img.Empty());
  EXPECT_EQ(ReadDisplay(img, Display(Face("OV-APC 1"), "5")), "12000");
  MaybeWritePicture(img);
}

}  // namespace
}  // namespace xpsim::vbus
