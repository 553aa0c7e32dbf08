// Custom targets (custom_target.h) looked up in the running simulator and built into the
// bindings controls already have. Lookups happen here, at configuration; a name the
// simulator does not know yet gives an inert binding and a reason, and is looked up again
// at the next configuration (the plugin reconfigures such units when an aircraft loads).
// Main thread only.
#pragma once

#include "bindings/axis_binding.h"
#include "bindings/catalogue.h"
#include "bindings/custom_target.h"
#include "bindings/display_value.h"
#include "bindings/sources.h"
#include "bindings/switch_binding.h"

namespace xpov {

// A dataref as a custom target names it, found and typed.
struct CustomDataref {
  XPLMDataRef ref;
  DatarefValueType type;
  int offset;  // the element, 0 for scalars
};

// Finds name and takes its type (XPLMGetDataRefTypes): int, float, double and the arrays;
// an array named without an element means element 0. forWrite: read-only ones are refused.
// False with the reason in why (kCustomErrorSize bytes).
bool resolveCustomDataref(const CustomName& name, bool forWrite, CustomDataref* out, char* why);

// Builds b for a push button (control Button) or a two-position switch (Switch) from
// value. False with the reason in why, b then inert; true also when b was built.
bool bindCustomSwitch(const char* value, CustomControl control, SwitchBinding* b, char* why);

// Builds v for a knob (control Knob) or a knob with its display (KnobDisplay) from value:
// v shows the dataref and steps it, or runs the commands, per detent. False with the
// reason in why, v then left as it was (the caller unbinds the knob).
bool bindCustomKnob(const char* value, CustomControl control, DisplayValue* v, char* why);

// Builds a lever writing a float (or double) dataref over the value's range. False with
// the reason in why, the lever then writing nothing.
bool bindCustomLever(const char* value, AxisBinding* lever, char* why);

// Parses value, checks it suits control and finds every name it has in the simulator
// now, without building anything: what the window asks before it writes a value.
bool checkCustomValue(const char* value, CustomControl control, char* why);

// One log line: "XPOV: <where>=<value>: <why>".
void LogCustomTargetProblem(const char* where, const char* value, const char* why);

}  // namespace xpov
