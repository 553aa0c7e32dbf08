// A settings value that names a simulator command or dataref instead of a catalogue
// function, for aircraft whose controls live in their own commands and datarefs:
//
//   cmd:<command>[ off=<command>]            button: held while pressed; switch: held while
//                                            on, or with off= each position runs its own once
//   cmd:<command> down=<command>             knob or wheel: <command> once per detent one way,
//                                            down= once per detent the other way
//   dref:<dataref>[<i>][ on=<n>][ off=<n>]   button: toggles between off (0) and on (1);
//                                            switch: one value per position
//   dref:<dataref>[<i>] step=<n>[ min=<n> max=<n>][ wrap]   knob or wheel
//   dref:<dataref>[<i>] format=<name> | scale=<n>[ decimals=<d>]   display; under a
//                                            knob also step= (min= max= wrap)
//   dref:<dataref>[<i>][ min=<n>][ max=<n>]  lever: the output range (default 0 to 1)
//   led=<dataref>[<i>], lit=<n> or lit>=<n>  a button's or switch's LED: lit while the
//                                            dataref (by default the written one, or the
//                                            command's none) equals n, or is at least n
//
// The kind is lower case and ends in ':', which no catalogue name (upper case) and no
// radio-selection value has, so a value is a custom target exactly when it starts so.
// [<i>] is an array element. Numbers are plain decimals ("-1", "0.25"), read the same in
// every locale. Parsing is pure text work into fixed buffers: no simulator call, no
// allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xpov {

// Values are at most this long (the settings store's limit); a longer text was cut.
constexpr int kCustomValueMax = 98;
// One more than a value holds, so that a cut value is seen as too long.
constexpr int kCustomNameSize = kCustomValueMax + 2;
constexpr int kCustomErrorSize = 96;
constexpr int kCustomMaxIndex = 9999;

enum class CustomKind : uint8_t { Command, Dataref };

// The control a target is checked for. KnobDisplay: a knob with the display it tunes
// (radios, OV-APC): a dref: shown (format= or scale=) and, with step=, stepped by the
// knob; or what a knob takes, showing nothing.
enum class CustomControl : uint8_t { Button, Switch, Knob, Display, Lever, KnobDisplay };

// A command or dataref name, with the array element for datarefs (-1: none given).
struct CustomName {
  char text[kCustomNameSize];
  int index;
  bool given() const { return text[0] != '\0'; }
};

enum class CustomLit : uint8_t { Default, Equal, AtLeast };

// Display formats a custom display may name; their order is DisplayFormat's where one
// exists.
enum class CustomFormat : int8_t { None = -1, Integer, ThreeDigits, FourDigits, FiveDigits,
                                   Frequency, Tenths, Pressure };

struct CustomTarget {
  CustomKind kind;
  CustomName target;   // the command run (up, on, pressed), or the dataref
  CustomName second;   // Command: off= or down= command; unused for datarefs
  bool secondIsDown;   // second came from down=
  CustomName led;      // led=, or none
  CustomLit lit;
  float litValue;
  // Which number options the text gave; their values below.
  bool hasOn, hasOff, hasStep, hasMin, hasMax, hasScale, hasDecimals, wrap;
  float on, off, step, min, max, scale;
  int decimals;
  CustomFormat format;
};

// True when text is meant as a custom target (starts with lower-case letters and ':');
// it may still be malformed.
bool isCustomValue(const char* text);

// Reads text into out. False with a short reason in error (kCustomErrorSize bytes, always
// NUL-terminated) for anything malformed; out is then unspecified.
bool parseCustomTarget(const char* text, CustomTarget* out, char* error);

// Whether a parsed target suits that control; false with a reason otherwise.
bool checkCustomTarget(const CustomTarget& target, CustomControl control, char* error);

}  // namespace xpov
