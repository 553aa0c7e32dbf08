// What a push button or toggle switch does in the simulator, and how its LED state is
// read back. Main thread only. Nothing here allocates; bindings are plain copyable values.
#pragma once

#include <cstdint>

#include "bindings/catalogue.h"
#include "bindings/sources.h"
#include "sdk/xplm.h"

namespace xpov {

// One simulator variable with an "on" and an "off" value. What a test reads is shared
// with every other holder of the same variable and range (sources.h).
class DatarefCondition {
 public:
  // compareMode exactly 1.0: "on" while value > onValue; anything else: value == onValue.
  // An array slice is clipped to the elements the dataref really has (and to
  // kMaxSliceCount); a slice that starts beyond them, like a path the simulator does not
  // publish, leaves the condition inert: tests give state 0 and applies write nothing.
  void bind(float onValue, float offValue, float compareMode, const char* datarefPath,
            DatarefValueType valueType, int offset, int count);

  // Reads the variable (first element of a slice), sets and returns the state.
  int test() {
    // Inert conditions and first reads in a pass take the slow way.
    double v;
    if (!source_.readShared(v)) return testSlow();
    state = holds(v) ? 1 : 0;
    return state;
  }

  // Tests against value instead of onValue from now on: above (value > it) or equal.
  // Inert conditions stay inert.
  void testAgainst(float value, bool above) {
    testValue_ = value;
    if (compare_ != Compare::Never) compare_ = above ? Compare::Above : Compare::Equal;
  }

  // Writes onValue while the state is 1, else offValue (to every element of a slice).
  void apply();

  int state = 0;

  XPLMDataRef dataref() const { return source_.dataref(); }
  DatarefValueType valueType() const { return static_cast<DatarefValueType>(valueType_); }
  // The slice as bound (clipped where it could be), also when the condition is inert.
  int offset() const { return offset_; }
  int count() const { return count_; }
  float onValue() const { return onValue_; }
  // What a test compares with: onValue unless testAgainst said otherwise.
  float testValue() const { return testValue_; }
  float offValue() const { return offValue_; }
  const SourceLink& source() const { return source_; }
  // "On" while above onValue; false for "on" while equal, and for inert conditions.
  bool above() const { return compare_ == Compare::Above; }
  bool inert() const { return compare_ == Compare::Never; }

 private:
  // compareMode decided once at bind; Never while the condition is inert.
  enum class Compare : uint8_t { Never, Above, Equal };

  int testSlow();
  bool holds(double value) const {
    const float v = static_cast<float>(value);
    return compare_ == Compare::Above ? v > testValue_ : v == testValue_;
  }

  SourceLink source_;
  float onValue_ = 0.0f;
  float offValue_ = 0.0f;
  float testValue_ = 0.0f;
  Compare compare_ = Compare::Never;
  int16_t offset_ = 0;
  uint8_t count_ = 1;
  uint8_t valueType_ = 0;
};

enum class SwitchBindingKind : int {
  None = 0,
  RadioSelect = 1,
  CommandOrKey = 2,
  DatarefSet = 3,
  NamedCommand = 4,
};

// What a two-position switch does with a named-command binding.
enum class SwitchCommandUse : uint8_t {
  Once,   // runs the position's command once at each change (the "on" one, or "off")
  Hold,   // holds the "on" command down while it is on
  Write,  // writes its condition's on or off value instead of running a command
};

// What a control reports: a push button Toggle when pressed and Release when let go, a
// two-position switch On or Off.
enum class SwitchAction : int { Off = 0, On = 1, Toggle = 2, Release = 3 };

class SwitchBinding {
 public:
  // Inert again: no function, state 0. A command this binding holds down is let go.
  void clear();

  // Builders (the binding factory's). Each starts from a cleared binding and, except
  // bindHeldCommand, reads the LED state at once.
  // radioModel: the RadioModel numbering (bindings/radio_families.h).
  void bindRadioSelect(int functionId, int unit, int radioModel);
  void bindKeyOrCommand(int functionId, bool useCommands, int id, bool actOnRelease);
  void bindKeyOrCommandPair(int functionId, bool useCommands, int id0, int id1,
                            bool actOnRelease);
  // The command stays pressed while the state is 1.
  void bindHeldCommand(int functionId, int command);
  void bindDataref(int functionId, float offValue, float onValue, float compareMode,
                   const char* datarefPath, DatarefValueType valueType, int offset, int count);
  // Two Int conditions written together; lit only while both are "on".
  void bindDatarefPair(int functionId, float onValue1, float compareMode1,
                       const char* datarefPath1, float onValue2, float compareMode2,
                       const char* datarefPath2);
  // A push button holds `on` down while pressed (XPLMCommandBegin to XPLMCommandEnd); a
  // switch uses it (and `off`) as `use` says. Null commands do nothing. The state is 1
  // while held or on, unless readStateFrom gives the LED a condition.
  void bindNamedCommand(int functionId, XPLMCommandRef on, XPLMCommandRef off,
                        SwitchCommandUse use);
  // For a command or key binding: its LED is read from one condition instead of following
  // the presses; a named-command switch with SwitchCommandUse::Write writes it.
  void readStateFrom(float onValue, float offValue, float compareMode, const char* datarefPath,
                     DatarefValueType valueType, int offset = 0, int count = 1);

  // For a dataref binding whose LED shows another variable: its condition stays what the
  // LED reads, and act writes this one instead, a toggle going from what it holds.
  void writeTo(float offValue, float onValue, const char* datarefPath,
               DatarefValueType valueType, int offset);

  // Brings the state in line with the simulator (or the radio unit).
  void refreshState() {
    // The every-pass case, kept inline: lit while every condition holds.
    if (readsConditions_) {
      // One or two conditions; the second is tested only while the first holds.
      int lit = conditions_[0].test();
      if (lit == 1 && conditionCount_ > 1) lit = conditions_[1].test();
      state_ = lit;
      return;
    }
    if (functionId_ != 0) refreshOther();
  }
  // Performs the control's effect. A toggle of a binding whose state is read back starts
  // from the simulator's value now, not from the last refresh.
  void act(SwitchAction action);
  // Lets go of the command a held binding has pressed (its state goes to 0); the binding
  // stays as built. Nothing for other bindings.
  void releaseHeldCommand();

  int state() const { return state_; }
  int functionId() const { return functionId_; }

  // The first condition, for a builder that changes what it tests.
  DatarefCondition& firstCondition() { return conditions_[0]; }

  // The one condition a refresh tests, or null when the state comes from elsewhere or from
  // two conditions.
  const DatarefCondition* soleCondition() const {
    return readsConditions_ && conditionCount_ == 1 ? &conditions_[0] : nullptr;
  }
  // Sets what refreshState would, for a caller that tested the sole condition's shared
  // value itself: lit is 0 or 1.
  void takeSoleConditionState(int lit) {
    conditions_[0].state = lit;
    state_ = lit;
  }

  SwitchBindingKind kind() const { return kind_; }
  bool enabled() const { return enabled_; }
  bool hold() const { return hold_; }
  XPLMCommandRef namedCommand(int position) const { return named_[position != 0 ? 1 : 0]; }
  SwitchCommandUse switchUse() const { return switchUse_; }
  bool actOnRelease() const { return actOnRelease_; }
  bool stateFromConditions() const { return stateFromConditions_; }
  int conditionCount() const { return conditionCount_; }
  const DatarefCondition& condition(int i) const { return conditions_[i]; }

 private:
  void refreshOther();
  void start(int functionId, SwitchBindingKind kind);
  void actNamed(SwitchAction action);
  // What pressHeld and releaseHeld press: a named command or a command button id.
  uintptr_t heldKey() const;
  void pressHeld();
  void releaseHeld();
  bool heldElsewhereReleased() const;
  // Sets readsConditions_ from what it sums up.
  void settle() {
    readsConditions_ = functionId_ != 0 && enabled_ && conditionCount_ > 0 &&
                       (kind_ == SwitchBindingKind::DatarefSet || stateFromConditions_);
  }

  // What a refresh reads first, together; the rest only matters to act.
  bool readsConditions_ = false;  // the state is the conditions' (see settle)
  SwitchBindingKind kind_ = SwitchBindingKind::None;
  int functionId_ = 0;
  int state_ = 0;
  int conditionCount_ = 0;
  bool enabled_ = false;
  bool stateFromConditions_ = false;
  bool actOnRelease_ = false;
  bool hold_ = false;
  DatarefCondition conditions_[2];
  int targetFunction_ = 0;
  int radioModel_ = -1;
  int radioUnit_ = -1;
  bool useCommands_ = false;
  bool paired_ = false;
  bool writesSecond_ = false;  // DatarefSet: conditions_[1] is written, [0] only read
  bool heldDown_ = false;      // this binding has its command pressed
  unsigned heldEpoch_ = 0;     // releaseAllHeldCommands generation of that press
  int keys_[2] = {};
  int commands_[2] = {};
  XPLMCommandRef named_[2] = {};  // NamedCommand: [1] pressed or on, [0] off
  SwitchCommandUse switchUse_ = SwitchCommandUse::Once;
};

// Lets go of every command a binding holds down (engine starters) and makes those bindings
// start from state 0 again. The shell calls it when the plugin is disabled.
void releaseAllHeldCommands();

}  // namespace xpov
