/*
 * Feeds short setting texts such as "dref:a/b[3] on=2" to the custom target parser and compares
 * what comes out with tables of expected results. Accepted texts are flattened to one line by
 * Describe(), so a table row can state the whole parsed target; rejected texts must give the exact
 * error message. A further table takes targets that parse and asks checkCustomTarget() whether
 * they suit a given control. The last test repeats a parse under a locale with a decimal comma.
 */
#include "bindings/custom_target.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "base/scoped_locale.h"
#include "bindings/catalogue.h"

namespace xpov {
namespace {

// A negative index means the text gave no element, so "a/b[0]" prints with its brackets and stays
// distinct from plain "a/b". A name that was not given prints as "-".
std::string Name(const CustomName& n) {
  if (!n.given()) return "-";
  return n.index < 0 ? n.text : std::string(n.text) + "[" + std::to_string(n.index) + "]";
}

// %g prints six significant digits without trailing zeros, which hides float rounding: 0.01 stored
// as a float still prints "0.01", and ".5" comes out as "0.5".
std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// The parsed fields in one line, only those the text gave.
std::string Describe(const CustomTarget& t) {
  // The order here is fixed and does not follow the order of options in the text, so expected
  // strings must use this one. A has-flag set by mistake adds a word and fails the comparison.
  std::string s = t.kind == CustomKind::Command ? "cmd " : "dref ";
  s += Name(t.target);
  // One field holds the second command for both down= and off=, and secondIsDown tells them apart.
  // The off= of a dataref is a number and goes through hasOff instead: "cmd:a/on off=a/off" fills
  // second, while "dref:a/b[3] on=2 off=-1.5" fills off.
  if (t.second.given()) s += (t.secondIsDown ? " down " : " off ") + Name(t.second);
  if (t.hasOn) s += " on " + Num(t.on);
  if (t.hasOff) s += " off " + Num(t.off);
  if (t.hasStep) s += " step " + Num(t.step);
  if (t.hasMin) s += " min " + Num(t.min);
  if (t.hasMax) s += " max " + Num(t.max);
  if (t.wrap) s += " wrap";
  // Formats print as their enum number, so reordering CustomFormat changes expected strings such
  // as "format 4" for frequency.
  if (t.format != CustomFormat::None) s += " format " + std::to_string(static_cast<int>(t.format));
  if (t.hasScale) s += " scale " + Num(t.scale);
  if (t.hasDecimals) s += " decimals " + std::to_string(t.decimals);
  if (t.led.given()) s += " led " + Name(t.led);
  if (t.lit != CustomLit::Default) s += (t.lit == CustomLit::AtLeast ? " lit>= " : " lit= ") + Num(t.litValue);
  return s;
}

struct Case {
  const char* text;
  const char* expected;  // Describe() of the target, or the error text
};

TEST(CustomTarget, ValidValuesOfEveryKind) {
  const Case cases[] = {
      // Buttons and switches: commands, one per position, datarefs with values and elements.
      {"cmd:laminar/B738/autopilot/lnav_press", "cmd laminar/B738/autopilot/lnav_press"},
      {"cmd:a/on off=a/off", "cmd a/on off a/off"},
      {"dref:sim/cockpit/electrical/battery_on", "dref sim/cockpit/electrical/battery_on"},
      {"dref:a/b[3] on=2 off=-1.5", "dref a/b[3] on 2 off -1.5"},
      {"dref:a/b[0]", "dref a/b[0]"},
      {"dref:a/b[9999]", "dref a/b[9999]"},
      // LED conditions.
      {"cmd:a/x led=a/lamp lit>=0.5", "cmd a/x led a/lamp lit>= 0.5"},
      {"cmd:a/x led=a/lamps[2]", "cmd a/x led a/lamps[2]"},
      {"dref:a/b lit=3", "dref a/b lit= 3"},
      // Knobs: commands per direction, steps with clamp and wrap.
      {"cmd:a/hdg_up down=a/hdg_dn", "cmd a/hdg_up down a/hdg_dn"},
      {"dref:a/hdg step=1 min=0 max=360 wrap", "dref a/hdg step 1 min 0 max 360 wrap"},
      {"dref:a/alt step=-100 min=0", "dref a/alt step -100 min 0"},
      {"dref:a/v step=.5", "dref a/v step 0.5"},
      // Displays and levers.
      {"dref:a/freq format=frequency", "dref a/freq format 4"},
      {"dref:a/x scale=0.01 decimals=2", "dref a/x scale 0.01 decimals 2"},
      {"dref:a/thr[1] min=-0.5 max=1", "dref a/thr[1] min -0.5 max 1"},
      // Spaces between options do not matter; names keep any printable character.
      {"cmd:a/x    led=a/y  ", "cmd a/x led a/y"},
      {"dref:Author_Plane/sw-1.2/x_FUNC_COM1_ACTIVE", "dref Author_Plane/sw-1.2/x_FUNC_COM1_ACTIVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(isCustomValue(c.text));
    // A new target for each case, so no option of an earlier text can show up in this one's
    // description.
    CustomTarget t;
    char error[kCustomErrorSize];
    // ASSERT leaves the whole test at the first text that fails to parse, since describing that
    // target would tell nothing; later cases then do not run.
    ASSERT_TRUE(parseCustomTarget(c.text, &t, error)) << error;
    EXPECT_EQ(Describe(t), c.expected);
    // Never a catalogue function, also where a catalogue alias is inside.
    EXPECT_EQ(lookupFunctionId(c.text) == NADA || std::string(c.text).find("_FUNC_") != std::string::npos, true);
  }
}

TEST(CustomTarget, MalformedValuesSayWhy) {
  // "dref:" adds 5 to the 94 letters, one more than the 98 allowed. The string needs a name of its
  // own because the table keeps only a pointer into it.
  const std::string longName = "dref:" + std::string(94, 'a');  // 99 characters: cut by the store
  const Case cases[] = {
      {"cmd:", "a name is missing after ':'"},
      {"cmd: a/x", "a name is missing after ':'"},
      {"ref:a/x", "unknown kind before ':' (cmd or dref)"},
      {"cmd:a/x[1]", "a command has no [element]: a/x"},
      {"dref:a/x[]", "element of a/x: expected [0] to [9999]"},
      {"dref:a/x[-1]", "element of a/x: expected [0] to [9999]"},
      {"dref:a/x[10000]", "element of a/x is beyond 9999"},
      {"dref:a/x[1]z", "element of a/x: expected [0] to [9999]"},
      {"dref:a/x]", "unexpected character after a/x"},
      {"dref:a/x colour=red", "unknown option 'colour=red'"},
      {"dref:a/x down=a/y", "'down' is for cmd: targets"},
      {"cmd:a/x step=1", "'step' is for dref: targets"},
      {"dref:a/x on=1 on=2", "'on' given twice"},
      {"dref:a/x on=", "'on' needs a value"},
      {"dref:a/x on", "'on' needs a value"},
      {"dref:a/x on=1,5", "not a number: on=1,5"},
      {"dref:a/x on=1e3", "not a number: on=1e3"},
      {"dref:a/x off=x", "off: not a number: off=x"},
      {"dref:a/x step=0", "step must not be 0"},
      {"dref:a/x on>=1", "only lit takes '>=': on>=1"},
      {"dref:a/x step=1 wrap=1", "wrap takes no value: wrap=1"},
      {"dref:a/x step=1 wrap", "wrap needs min and max"},
      {"dref:a/x min=2 max=1", "min must be below max"},
      {"dref:a/x min=1 max=1", "min must be below max"},
      {"dref:a/x format=hex", "unknown format: format=hex"},
      {"dref:a/x decimals=7", "decimals: a whole number 0 to 5: decimals=7"},
      {"dref:a/x decimals=1.5", "decimals: a whole number 0 to 5: decimals=1.5"},
      {"dref:a/x format=integer scale=2", "format or scale/decimals, not both"},
      {"dref:a/x scale=0", "scale must not be 0"},
      {"dref:a/x on=1234567890", "not a number: on=1234567890"},
      {"cmd:a/x off=", "'off' needs a value"},
      {"cmd:a/x led=", "'led' needs a value"},
      {longName.c_str(), "longer than 98 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CustomTarget t;
    char error[kCustomErrorSize];
    EXPECT_FALSE(parseCustomTarget(c.text, &t, error));
    // Messages are compared whole, including the option text they quote, so rewording one in the
    // parser means changing its row here.
    EXPECT_STREQ(error, c.expected);
  }
  // Catalogue names, radio selections and empty values are no custom values.
  for (const char* text : {"BATTERY_MASTER", "OVR8_2_FUNC_COM1_ACTIVE", "", "Cmd:a/x", "cmd", ":a"}) {
    EXPECT_FALSE(isCustomValue(text)) << text;
    CustomTarget t;
    char error[kCustomErrorSize];
    EXPECT_FALSE(parseCustomTarget(text, &t, error));
    // "Cmd:a/x" ends here because the prefix is case-sensitive, whereas "ref:a/x" in the table
    // above is told that its kind is unknown.
    EXPECT_STREQ(error, "not a custom target (cmd:... or dref:...)");
  }
  EXPECT_FALSE(isCustomValue(nullptr));
}

// Parsing and suitability are separate steps: "cmd:a/x off=a/y" parses the same way each time,
// then passes for a switch and is refused for a button.
TEST(CustomTarget, EachControlTakesItsOwnOptions) {
  using C = CustomControl;
  struct ControlCase {
    const char* text;
    C control;
    const char* error;  // "" when the target suits the control
  };
  const ControlCase cases[] = {
      {"cmd:a/x", C::Button, ""},
      {"cmd:a/x", C::Switch, ""},
      {"cmd:a/x off=a/y", C::Switch, ""},
      {"cmd:a/x off=a/y", C::Button, "off= is for switches"},
      {"cmd:a/x down=a/y", C::Button, "down= is for knobs"},
      {"cmd:a/x lit=1", C::Button, "lit= on a command needs led="},
      {"dref:a/x on=2 lit>=1", C::Switch, ""},
      {"dref:a/x step=1", C::Button, "step, min, max and wrap are for knobs and levers"},
      {"dref:a/x format=integer", C::Switch, "format, scale and decimals are for displays"},
      {"cmd:a/x down=a/y", C::Knob, ""},
      {"cmd:a/x", C::Knob, "a knob command needs down="},
      {"dref:a/x step=1 min=0 max=360 wrap", C::Knob, ""},
      {"dref:a/x", C::Knob, "a knob dataref needs step="},
      {"dref:a/x step=1 led=a/y", C::Knob, "knobs have no LED and no on/off"},
      {"dref:a/x format=frequency", C::Display, ""},
      {"dref:a/x scale=10", C::Display, ""},
      {"dref:a/x", C::Display, "a display needs format= or scale="},
      {"cmd:a/x", C::Display, "a display shows a dref:, not a command"},
      {"dref:a/x format=integer step=1", C::Display, "a display takes only format, scale and decimals"},
      {"dref:a/x[2]", C::Lever, ""},
      {"dref:a/x min=-1 max=1", C::Lever, ""},
      {"cmd:a/x", C::Lever, "a lever writes a dref:, not a command"},
      {"dref:a/x step=1", C::Lever, "a lever takes only min and max"},
  };
  for (const ControlCase& c : cases) {
    // The same text appears for several controls, so the trace adds the control's enum number to
    // tell the rows apart.
    SCOPED_TRACE(std::string(c.text) + " for control " + std::to_string(static_cast<int>(c.control)));
    CustomTarget t;
    char error[kCustomErrorSize];
    // Each text in this table must parse, so that a refusal can come only from the control check.
    ASSERT_TRUE(parseCustomTarget(c.text, &t, error)) << error;
    // An empty expected message stands for acceptance, which ties the return value to the message.
    EXPECT_EQ(checkCustomTarget(t, c.control, error), c.error[0] == '\0');
    // The buffer starts uninitialised, so an accepted case also requires that an empty string was
    // written to it.
    EXPECT_STREQ(error, c.error);
  }
}

TEST(CustomTarget, NumbersReadTheSameInEveryLocale) {
  // German writes the decimal mark as a comma; a reader that follows the locale, such as strtof,
  // would stop at the point in "0.25" and return 0.
  testing::ScopedLocale comma("de_DE", "UTF-8");
  CustomTarget t;
  char error[kCustomErrorSize];
  ASSERT_TRUE(parseCustomTarget("dref:a/x on=0.25", &t, error)) << error;
  // Compared as a number, not through Num(), whose snprintf follows the locale too. 0.25 is exact
  // in binary, so plain equality holds.
  EXPECT_EQ(t.on, 0.25f);
}

}  // namespace
}  // namespace xpov
