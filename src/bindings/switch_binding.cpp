/*
 * Turns a press or switch move into a radio selection, key stroke, command or dataref write, and
 * works out the state the control's LED shows. A builder goes through start, which lets go of a
 * held command and wipes the earlier assignment, then fills in ids or conditions. settle has to
 * run after the conditions are set, because refreshState picks its path from the flag settle
 * computes. act hands radio and named-command bindings to their own paths; for the rest it fixes
 * state_ first and then sends what that state selects. Held commands are counted in one table, and
 * an epoch number tells a binding that its press was ended for it.
 */
#include "bindings/switch_binding.h"

#include <algorithm>

#include "base/numbers.h"
#include "bindings/radio_families.h"
#include "bindings/radio_select.h"

namespace xpov {

namespace {

// Commands held down by bindings, counted, so that two controls holding the same starter
// release it only when both let go, and the disable path can let go of all of them. A
// command is a command button id or a named command's handle.
struct HeldCommand {
  uintptr_t command;
  // Ids and handles share one integer field, so a match needs this flag as well: a handle may have
  // the same number as a button id.
  bool named;
  // 0 marks a free row, whose other fields are leftovers and are not compared.
  int count;
};
constexpr int kMaxHeldCommands = 32;
HeldCommand gHeld[kMaxHeldCommands];
// Moved on by releaseAllHeldCommands; a binding that stored an older number no longer owns its
// press.
unsigned gHoldEpoch = 1;

// Searches the whole table before taking a free row, since the match may sit behind one. A row
// made here still has count 0 and stays free until the caller raises it. Null means no match, or
// with create that the table is full.
HeldCommand* findHeld(uintptr_t command, bool named, bool create) {
  HeldCommand* freeSlot = nullptr;
  for (HeldCommand& h : gHeld) {
    if (h.count > 0 && h.command == command && h.named == named) return &h;
    if (h.count == 0 && freeSlot == nullptr) freeSlot = &h;
  }
  if (!create || freeSlot == nullptr) return nullptr;
  freeSlot->command = command;
  freeSlot->named = named;
  freeSlot->count = 0;
  return freeSlot;
}

void pressCommand(uintptr_t command, bool named) {
  if (named)
    XPLMCommandBegin(reinterpret_cast<XPLMCommandRef>(command));
  else
    XPLMCommandButtonPress(static_cast<int>(command));
}

void releaseCommand(uintptr_t command, bool named) {
  if (named)
    XPLMCommandEnd(reinterpret_cast<XPLMCommandRef>(command));
  else
    XPLMCommandButtonRelease(static_cast<int>(command));
}

// Units of the family show active and standby together (the OV-RDU).
bool showsDual(int radioModel) {
  const RadioFamily* family = findRadioFamily(radioModel);
  return family != nullptr && family->display == RadioDisplay::Dual;
}

// OV-RDU exchange of COM1/COM2 (or NAV1/NAV2) keeping active, standby or dual.
int counterpart(int target, int cur) {
  int a = 0, b = 0;
  if (target == COM1_COM2_TOGGLE) {
    a = COM1_ACTIVE;
    b = COM2_ACTIVE;
  } else {
    a = NAV1_ACTIVE;
    b = NAV2_ACTIVE;
  }
  if (cur >= a && cur < a + 3) return cur + (b - a);
  if (cur >= b && cur < b + 3) return cur - (b - a);
  return cur;
}

}  // namespace

void DatarefCondition::bind(float onValue, float offValue, float compareMode,
                            const char* datarefPath, DatarefValueType valueType, int offset,
                            int count) {
  onValue_ = onValue;
  offValue_ = offValue;
  testValue_ = onValue;
  // Stays Never until the last line, so each early return below leaves an inert condition with a
  // cleared source.
  compare_ = Compare::Never;
  valueType_ = static_cast<uint8_t>(valueType);
  offset_ = static_cast<int16_t>(std::clamp(offset, -0x8000, 0x7FFF));
  count_ = static_cast<uint8_t>(std::clamp(count, 1, kMaxSliceCount));
  source_.clear();
  XPLMDataRef ref = (datarefPath != nullptr && datarefPath[0] != '\0')
                        ? XPLMFindDataRef(datarefPath)
                        : nullptr;
  if (ref == nullptr) return;
  if (valueType == DatarefValueType::IntArray || valueType == DatarefValueType::FloatArray) {
    // A null buffer asks for the array's size; never address elements it does not have.
    int size = valueType == DatarefValueType::IntArray ? XPLMGetDatavi(ref, nullptr, 0, 0)
                                                       : XPLMGetDatavf(ref, nullptr, 0, 0);
    if (offset < 0 || offset >= size) return;
    // With 8 elements, offset 6 and count 4, min(4, 8 - 6) leaves 2, so neither reads nor writes
    // pass the end of the array.
    count_ = static_cast<uint8_t>(std::min<int>(count_, size - offset));
  }
  source_.bind(ref, valueType, offset, count_);
  compare_ = compareMode == 1.0f ? Compare::Above : Compare::Equal;
}

int DatarefCondition::testSlow() {
  // An unpublished variable is never "on", even where onValue is 0: its LED stays dark.
  state = compare_ != Compare::Never && holds(source_.read()) ? 1 : 0;
  return state;
}

// Takes the range from the link and not from offset_ and count_: the link holds 0 and 1 for
// scalars, and its count is at most kMaxSliceCount, which the local buffers below depend on.
void DatarefCondition::apply() {
  XPLMDataRef ref = source_.dataref();
  if (ref == nullptr) return;
  const float value = state == 1 ? onValue_ : offValue_;
  const int offset = source_.offset();
  const int count = source_.count();
  switch (valueType()) {
    case DatarefValueType::Int:
      XPLMSetDatai(ref, SaturateToInt(value));
      break;
    case DatarefValueType::Float:
      XPLMSetDataf(ref, value);
      break;
    case DatarefValueType::Double:
      XPLMSetDatad(ref, value);
      break;
    case DatarefValueType::IntArray: {
      int ints[kMaxSliceCount];
      std::fill(ints, ints + count, SaturateToInt(value));
      XPLMSetDatavi(ref, ints, offset, count);
      break;
    }
    case DatarefValueType::FloatArray: {
      float floats[kMaxSliceCount];
      std::fill(floats, floats + count, value);
      XPLMSetDatavf(ref, floats, offset, count);
      break;
    }
  }
  // Without this, a test later in the same pass would still get the value read before the write.
  invalidateSources();
}

void SwitchBinding::clear() {
  // Comes first because releaseHeld works out what to release from kind_ and the stored ids, which
  // must still be those of the press.
  releaseHeld();
  state_ = 0;
  actOnRelease_ = false;
  hold_ = false;
  functionId_ = 0;
  // With functionId_ at 0 this turns condition reading off, and refreshState and act then do
  // nothing.
  settle();
}

void SwitchBinding::start(int functionId, SwitchBindingKind kind) {
  // Must precede the new kind_: a held button command looked up as a named one would miss its row.
  clear();
  kind_ = kind;
  functionId_ = functionId;
  enabled_ = true;
  stateFromConditions_ = false;
  // Nothing of an earlier assignment survives.
  useCommands_ = false;
  paired_ = false;
  writesSecond_ = false;
  conditionCount_ = 0;
  named_[0] = named_[1] = nullptr;
  switchUse_ = SwitchCommandUse::Once;
  settle();
}

void SwitchBinding::bindRadioSelect(int functionId, int unit, int radioModel) {
  start(functionId, SwitchBindingKind::RadioSelect);
  targetFunction_ = functionId;
  radioUnit_ = unit;
  radioModel_ = radioModel;
  refreshState();
}

void SwitchBinding::bindKeyOrCommand(int functionId, bool useCommands, int id,
                                     bool actOnRelease) {
  start(functionId, SwitchBindingKind::CommandOrKey);
  useCommands_ = useCommands;
  paired_ = false;
  actOnRelease_ = actOnRelease;
  if (useCommands)
    commands_[0] = id;
  else
    keys_[0] = id;
  refreshState();
}

void SwitchBinding::bindKeyOrCommandPair(int functionId, bool useCommands, int id0, int id1,
                                         bool actOnRelease) {
  start(functionId, SwitchBindingKind::CommandOrKey);
  useCommands_ = useCommands;
  paired_ = true;
  actOnRelease_ = actOnRelease;
  // The index is the state being entered: act sends ids[1] on going to 1 and ids[0] on going to 0.
  int* ids = useCommands ? commands_ : keys_;
  ids[0] = id0;
  ids[1] = id1;
  refreshState();
}

void SwitchBinding::bindHeldCommand(int functionId, int command) {
  start(functionId, SwitchBindingKind::CommandOrKey);
  useCommands_ = true;
  paired_ = false;
  commands_[0] = command;
  // Makes act accept Release for this binding, which sets the state to 0 and lets the command go.
  hold_ = true;
  actOnRelease_ = false;
  state_ = 0;
}

void SwitchBinding::bindNamedCommand(int functionId, XPLMCommandRef on, XPLMCommandRef off,
                                     SwitchCommandUse use) {
  start(functionId, SwitchBindingKind::NamedCommand);
  // Indexed by position, so the "on" command is [1]; it is also the one pressHeld holds down.
  named_[1] = on;
  named_[0] = off;
  switchUse_ = use;
  hold_ = true;
  state_ = 0;
}

void SwitchBinding::bindDataref(int functionId, float offValue, float onValue,
                                float compareMode, const char* datarefPath,
                                DatarefValueType valueType, int offset, int count) {
  start(functionId, SwitchBindingKind::DatarefSet);
  // The condition takes the on value first, the reverse of this method's own parameter order.
  conditions_[0].bind(onValue, offValue, compareMode, datarefPath, valueType, offset, count);
  conditionCount_ = 1;
  // start settled with no conditions, so without this second call refreshState would skip the one
  // just bound.
  settle();
  refreshState();
}

void SwitchBinding::bindDatarefPair(int functionId, float onValue1, float compareMode1,
                                    const char* datarefPath1, float onValue2,
                                    float compareMode2, const char* datarefPath2) {
  start(functionId, SwitchBindingKind::DatarefSet);
  conditions_[0].bind(onValue1, 0.0f, compareMode1, datarefPath1, DatarefValueType::Int, 0, 1);
  conditions_[1].bind(onValue2, 0.0f, compareMode2, datarefPath2, DatarefValueType::Int, 0, 1);
  conditionCount_ = 2;
  settle();
  refreshState();
}

// Call it after a builder, since start drops the conditions and stateFromConditions_. The kind and
// its commands stay, so act still does the same work while the LED follows the variable.
void SwitchBinding::readStateFrom(float onValue, float offValue, float compareMode,
                                  const char* datarefPath, DatarefValueType valueType,
                                  int offset, int count) {
  conditions_[0].bind(onValue, offValue, compareMode, datarefPath, valueType, offset, count);
  conditionCount_ = 1;
  stateFromConditions_ = true;
  settle();
  refreshState();
}

void SwitchBinding::writeTo(float offValue, float onValue, const char* datarefPath,
                            DatarefValueType valueType, int offset) {
  // conditionCount_ is left alone, so after bindDataref a refresh still tests only conditions_[0].
  // Mode 0 compares for equality: a toggle counts this variable as on only while it equals
  // onValue.
  conditions_[1].bind(onValue, offValue, 0.0f, datarefPath, valueType, offset, 1);
  writesSecond_ = true;
}

void SwitchBinding::refreshOther() {
  if (functionId_ == 0) return;
  if (kind_ == SwitchBindingKind::RadioSelect) {
    int cur = currentRadioFunction(radioModel_, radioUnit_);
    // A negative answer names no function, so the last state is kept.
    if (cur < 0) return;
    // On a dual unit the toggle is lit for the second radio, whichever of its functions is
    // selected: COM2_ACTIVE gives 1, COM1_ACTIVE gives 0. Elsewhere only an exact match lights it.
    const bool dual = showsDual(radioModel_);
    if (dual && targetFunction_ == NAV1_NAV2_TOGGLE)
      state_ = (cur >= NAV2_ACTIVE && cur <= NAV2_DUAL) ? 1 : 0;
    else if (dual && targetFunction_ == COM1_COM2_TOGGLE)
      state_ = (cur >= COM2_ACTIVE && cur <= COM2_DUAL) ? 1 : 0;
    else
      state_ = cur == targetFunction_ ? 1 : 0;
    return;
  }
  // Disabled condition bindings keep their state.
  if (kind_ == SwitchBindingKind::DatarefSet || stateFromConditions_) return;
  // A held command let go by the disable path starts again from "not pressed".
  if (heldElsewhereReleased()) {
    heldDown_ = false;
    state_ = 0;
  }
}

void SwitchBinding::act(SwitchAction action) {
  if (functionId_ == 0 || !enabled_) return;

  if (kind_ == SwitchBindingKind::RadioSelect) {
    // On, Off and Toggle all select; only letting go is ignored, or one push would select twice.
    if (action == SwitchAction::Release) return;
    int cur = currentRadioFunction(radioModel_, radioUnit_);
    if (cur < 0) return;
    int select = targetFunction_;
    if (showsDual(radioModel_) &&
        (targetFunction_ == COM1_COM2_TOGGLE || targetFunction_ == NAV1_NAV2_TOGGLE))
      select = counterpart(targetFunction_, cur);
    selectRadioFunction(radioModel_, radioUnit_, select);
    return;
  }

  // Has to come before the toggle below. A leftover state of 1 would turn the next press into a
  // release, and a leftover heldDown_ would make pressHeld return early.
  if (heldElsewhereReleased()) {
    heldDown_ = false;
    state_ = 0;
  }
  if (kind_ == SwitchBindingKind::NamedCommand) {
    actNamed(action);
    return;
  }
  switch (action) {
    case SwitchAction::Off:
      state_ = 0;
      break;
    case SwitchAction::On:
      state_ = 1;
      break;
    case SwitchAction::Toggle:
      // From what the simulator holds at the press: the last refresh may be up to half a
      // second old, and toggling that would write again what was just set elsewhere.
      if (writesSecond_)
        state_ = conditions_[1].test();
      else if (readsConditions_)
        refreshState();
      state_ = 1 - state_;
      break;
    case SwitchAction::Release:
      // Dataref bindings set neither flag, so letting go of their button writes nothing. With
      // actOnRelease_ a pair sends its [1] on a press from state 0 and its [0] on release, while a
      // single id is sent both times.
      if (!actOnRelease_ && !hold_) return;
      state_ = 0;
      break;
  }

  if (kind_ == SwitchBindingKind::CommandOrKey) {
    if (!useCommands_) {
      XPLMCommandKeyStroke(paired_ ? keys_[state_] : keys_[0]);
    } else if (paired_) {
      XPLMCommandButtonPress(commands_[state_]);
      XPLMCommandButtonRelease(commands_[state_]);
    } else if (hold_) {
      // The new state decides, so a Toggle from 0 and an On both press, while Release and Off let
      // go.
      if (state_ == 1)
        pressHeld();
      else
        releaseHeld();
    } else {
      XPLMCommandButtonPress(commands_[0]);
      XPLMCommandButtonRelease(commands_[0]);
    }
    // What the simulator does with a key or command may change any variable.
    invalidateSources();
  } else if (kind_ == SwitchBindingKind::DatarefSet && writesSecond_) {
    conditions_[1].state = state_;
    conditions_[1].apply();
    refreshState();  // the LED's variable may follow what was written
  } else if (kind_ == SwitchBindingKind::DatarefSet) {
    // The state is not read back here; state_ keeps the requested value until the next refresh
    // tests the conditions.
    for (int i = 0; i < conditionCount_; ++i) {
      conditions_[i].state = state_;
      conditions_[i].apply();
    }
  }
}

// A push button holds the "on" command whatever switchUse_ says: Toggle means pressed and Release
// let go, with no flipping of the state. switchUse_ matters only for On and Off.
void SwitchBinding::actNamed(SwitchAction action) {
  const bool on = action == SwitchAction::On || action == SwitchAction::Toggle;
  const bool button = action == SwitchAction::Toggle || action == SwitchAction::Release;
  if (button || switchUse_ == SwitchCommandUse::Hold) {
    if (on)
      pressHeld();
    else
      releaseHeld();
  } else if (switchUse_ == SwitchCommandUse::Write) {
    // The condition comes from readStateFrom; without one there is nothing to write.
    if (conditionCount_ > 0) {
      conditions_[0].state = on ? 1 : 0;
      conditions_[0].apply();
    }
  } else if (XPLMCommandRef command = named_[on ? 1 : 0]) {
    // With Once, On runs named_[1] and Off runs named_[0]; a null one is skipped, though the state
    // below still changes.
    XPLMCommandOnce(command);
  }
  // With a condition behind the LED, the state waits for the next refresh to read the variable.
  if (!stateFromConditions_) state_ = on ? 1 : 0;
  invalidateSources();
}

void SwitchBinding::releaseHeldCommand() {
  if (!hold_) return;
  releaseHeld();
  state_ = 0;
}

bool SwitchBinding::heldElsewhereReleased() const {
  return heldDown_ && heldEpoch_ != gHoldEpoch;
}

uintptr_t SwitchBinding::heldKey() const {
  // The id goes through unsigned so that a negative one is not sign-extended to pointer width;
  // pressCommand casts it back to int.
  return kind_ == SwitchBindingKind::NamedCommand
             ? reinterpret_cast<uintptr_t>(named_[1])
             : static_cast<uintptr_t>(static_cast<unsigned>(commands_[0]));
}

// A switch turned on twice presses once; only a pressed command is let go.
void SwitchBinding::pressHeld() {
  const bool named = kind_ == SwitchBindingKind::NamedCommand;
  if (heldDown_ || (named && named_[1] == nullptr)) return;
  const uintptr_t key = heldKey();
  HeldCommand* h = findHeld(key, named, true);
  // Two bindings holding command 5: the first finds count 0, presses and makes it 1; the second
  // only makes it 2. On release 2 becomes 1 silently, then 1 becomes 0 and the command is let go.
  // A null row, when the table is full, presses without being counted.
  if (h == nullptr || h->count == 0) pressCommand(key, named);
  if (h != nullptr) ++h->count;
  heldDown_ = true;
  heldEpoch_ = gHoldEpoch;
}

void SwitchBinding::releaseHeld() {
  if (!heldDown_) return;
  // Cleared before the epoch check, so a press ended elsewhere is forgotten without lowering a
  // count that may belong to a newer press.
  heldDown_ = false;
  if (heldEpoch_ != gHoldEpoch) return;  // already let go by releaseAllHeldCommands
  const bool named = kind_ == SwitchBindingKind::NamedCommand;
  const uintptr_t key = heldKey();
  HeldCommand* h = findHeld(key, named, false);
  if (h == nullptr || --h->count == 0) releaseCommand(key, named);
  // Done here as well as in act, because clear and releaseHeldCommand also end up here on their
  // own.
  invalidateSources();
}

void releaseAllHeldCommands() {
  for (HeldCommand& h : gHeld) {
    if (h.count > 0) releaseCommand(h.command, h.named);
    h.count = 0;
  }
  // Bindings are not reached from here: each still has heldDown_ set and finds the mismatch at its
  // next refresh, act or release.
  ++gHoldEpoch;
  invalidateSources();
}

}  // namespace xpov
