// Shared display values: one simulator variable as a label and a short text for a
// module's displays, and the two function groups that step one display through a list.
// One object per display function, owned by the binding factory for the plugin's life;
// controllers keep plain pointers. Main thread only; nothing here allocates after bind.
#pragma once

#include <stdint.h>

#include "bindings/catalogue.h"
#include "bindings/display_format.h"
#include "bindings/power.h"
#include "bindings/sources.h"
#include "bindings/switch_binding.h"
#include "sdk/xplm.h"

namespace xpov {

// What a custom target (custom_binding.h) gives a display value beyond a catalogue row:
// how its number is shown when no display format names it, and what a knob detent does.
struct CustomSteps {
  XPLMCommandRef up = nullptr;    // run once per detent one way; down the other way
  XPLMCommandRef down = nullptr;
  float step = 0.0f;              // added per detent; 0: turning writes nothing
  float min = 0.0f, max = 0.0f;
  bool hasMin = false, hasMax = false;
  bool wrap = false;              // past max goes on from min, and back
  bool scaled = false;            // shown as value * scale with decimals
  float scale = 1.0f;
  int decimals = 0;
};

class DisplayValue {
 public:
  DisplayValue() = default;
  DisplayValue(const DisplayValue&) = delete;
  DisplayValue& operator=(const DisplayValue&) = delete;

  // Copies the label (cut to fit), stores format and function, looks the path up (an empty
  // or unpublished path leaves no dataref), reads the dataref's type, then refreshes.
  DisplayValue& bind(const char* label, DisplayFormat format, int functionId,
                     const char* datarefPath);

  // A custom target: function kCustomFunction, the variable (null for none) shown with
  // format (Hidden to show nothing) or as steps says, and stepped or run by tune.
  DisplayValue& bindCustom(const char* label, DisplayFormat format, const CustomSteps& steps,
                           XPLMDataRef ref, DatarefValueType type, int offset);

  // Re-reads the variable and rewrites the text.
  void refresh();
  // Converts the text back and writes the variable (nothing without a dataref).
  void commit();
  // Knob steps: changes the variable the way the function's panel knob would, writes it
  // and refreshes. Defined with the tuning table. A custom target takes every detent of
  // either knob as one step (or one run of its command).
  void tune(int16_t coarseSteps, int16_t fineSteps);

  FunctionId functionId() const { return functionId_; }
  // A number that changes whenever text, label or function may have; never 0, and no two
  // values ever share one, so a holder can tell "what I sent is still what this says".
  uint64_t textVersion() const { return textVersion_; }
  const char* text() const { return text_; }
  const char* label() const { return label_; }
  DisplayFormat format() const { return format_; }
  XPLMDataRef dataref() const { return source_.dataref(); }
  bool isFloat() const { return isFloat_; }

  // Replaces the text (cut to fit); commit then writes what it says.
  void setText(const char* text);

  // The variable as refresh reads it: 0 without a dataref.
  double read() const;
  // Writes a value by the dataref's type (the element of an array): float and double as
  // they are, int truncated toward zero and saturated; NaN as 0. Nothing without a
  // dataref.
  void write(double value) const;

  // AP_SPEED_ADJ only: holds while the autopilot speed is a Mach number. The binder sets
  // it up before the first bind so the first text already has the right form.
  DatarefCondition isMach;

 private:
  friend void swapDisplayValues(DisplayValue& a, DisplayValue& b);
  void tuneCustom(int detents);
  static uint64_t NewTextVersion();
  void textChanged() { textVersion_ = NewTextVersion(); }

  SourceLink source_;
  CustomSteps custom_;
  FunctionId functionId_ = NADA;
  DisplayFormat format_ = DisplayFormat::Hidden;
  bool isFloat_ = false;
  // What text_ was made from: a refresh that reads the same again leaves it as it is.
  bool textCurrent_ = false;
  uint32_t refreshedPass_ = 0;  // the source pass of the last refresh
  bool shownMach_ = false;
  int shownLevel_ = 0;
  double shownValue_ = 0.0;
  char text_[kDisplayTextSize] = {};
  char label_[kDisplayTextSize] = {};
  uint64_t textVersion_ = NewTextVersion();
};

// Exchanges the texts of a and b, then commits a and then b (the dual radio's transfer).
void swapDisplayValues(DisplayValue& a, DisplayValue& b);

// One row of the display function table.
struct DisplayFunction {
  FunctionId id;
  const char* label;
  DisplayFormat format;
  const char* dataref;  // "" for none
};

constexpr int kDisplayFunctionCount = 46;
extern const DisplayFunction kDisplayFunctions[kDisplayFunctionCount];

// The row of a display function, or null when the id has no display value.
const DisplayFunction* findDisplayFunction(int functionId);
// Position of the id's row in kDisplayFunctions (a dense index for a pool of shared
// values), or -1.
int displayFunctionIndex(int functionId);

// Binds value as the table row of functionId says (setting up the Mach condition first
// for AP_SPEED_ADJ). Returns false and leaves value alone for an id without a row.
bool bindDisplayFunction(DisplayValue& value, int functionId);

// The brightness level shown by DISP_BRIGHTNESS: one level for every module, 1 to 15,
// starting at 15. Refresh takes it from a module, except just after this plugin sent one
// (the modules may not have it yet); setting it here ends that pause.
int sharedBrightnessLevel();
void setSharedBrightnessLevel(int level);

constexpr int kGroupSlots = 6;

struct FunctionGroup {
  DisplayValue* members[kGroupSlots] = {};  // beyond memberCount(): null
  FunctionId groupId = NADA;
  int index = -1;  // the member shown; -1 until the first build picks the default

  // Sets groupId, binds each member through the binding factory and stores the pointers.
  // The index is kept while it names a member; otherwise it goes to the group's default
  // (ALTIMETER for FUNC_INST, the first member for FUNC_AP). Ids other than FUNC_INST and
  // FUNC_AP leave an empty group.
  void build(int groupId);

  // 6 for FUNC_INST, 5 for FUNC_AP, 0 before build.
  int memberCount() const;
  // members[index], or null.
  DisplayValue* current() const;
};

// The member ids of a group in order (count out), or null for an id that is no group.
const FunctionId* groupMembers(int groupId, int* count);

}  // namespace xpov
