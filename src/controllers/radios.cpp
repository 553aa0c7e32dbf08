/*
 * Drives three radio models that show a simulator value and tune it with knobs. DecodeReport turns
 * a raw record into control changes, HandleControl applies them to the shown value, and Update
 * rereads that value and ends in Refresh, which sends the texts. Two of the models share a base
 * with a label and a value display, while the third pairs an active with a standby value. Refresh
 * compares textVersion with a stored copy to skip the text work, so choosing another function or
 * custom target resets that copy to 0 and the next powered Refresh compares the texts again.
 */
#include "controllers/radios.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "bindings/binding_factory.h"
#include "bindings/catalogue.h"
#include "bindings/radio_families.h"
#include "controllers/collections.h"
#include "controllers/display_text.h"
#include "controllers/panels.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"

namespace xpov {

namespace {

constexpr const char* kLabelBlanks = "    ";
constexpr const char* kSixBlanks = "      ";
constexpr int kRduModel = radioModelOf(OVDEV_MODEL_RDU);

// Low byte first. The last cast makes the count signed: bytes FF FF read as 65535 and become -1,
// one step back.
int16_t ReadI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Appends a non-zero knob count as control. A count that finds no room is lost: it is the
// movement of this report only.
int AddKnobCount(const uint8_t* at, int control, ControlChange* changes, int capacity,
                 int found) {
  const int16_t count = ReadI16(at);
  if (count == 0) return found;
  if (found < capacity) changes[found] = ControlChange{control, count};
  return found + 1;
}

// Clamps before narrowing, so a large count saturates instead of changing sign: 40000 gives 32767,
// where a plain cast would give -25536.
int16_t Steps(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Makes shown prefix and text, and sends it through send when that differs from what was
// sent last.
template <size_t N, typename Send>
void SendIfChanged(const char* prefix, const char* text, char (&shown)[N], Send send) {
  if (JoinTextChanged(shown, N, prefix, text)) send(shown);
}

}  // namespace

int StandbyFunctionOf(int dualFunctionId) {
  switch (dualFunctionId) {
    case ADF1_DUAL: return ADF1_STANDBY;
    case ADF2_DUAL: return ADF2_STANDBY;
    case COM1_DUAL: return COM1_STANDBY;
    case COM2_DUAL: return COM2_STANDBY;
    case DME_DUAL: return DME_STANDBY;
    case NAV1_DUAL: return NAV1_STANDBY;
    case NAV2_DUAL: return NAV2_STANDBY;
    // Not a dual function: the OV-RDU then has no standby, and its knobs tune main itself.
    default: return NADA;
  }
}

// ---- OV-R1 and OV-R8 -----------------------------------------------------------------

DisplayValue* LabelRadioController::shownValue() const {
  // The flag decides, not the pointers: display_ keeps its value while a group shows and group_
  // keeps its own afterwards, so a non-null pointer does not mean that it is on show.
  if (showsGroup_) return group_ ? group_->current() : nullptr;
  return display_;
}

int LabelRadioController::CurrentFunction() const {
  // Reports the group rather than its member, so stepping the outer knob does not change the
  // answer.
  if (showsGroup_) return group_ ? group_->groupId : NADA;
  return display_ ? display_->functionId() : NADA;
}

void LabelRadioController::SelectFunction(int functionId) {
  if (functionId == FUNC_INST || functionId == FUNC_AP) {
    // Makes the next Refresh compare the texts even if the new value carries the version sent
    // last.
    sentVersion_ = 0;
    group_ = sharedFunctionGroup(functionId);
    showsGroup_ = true;
    group_->build(functionId);
    return;
  }
  sentVersion_ = 0;
  // A display function shows, 0 shows nothing, any other id leaves the display as it is.
  showsGroup_ = false;
  // The group view has ended by now whatever the id, so an id that binds no display brings back
  // the single function shown before the group.
  bindFunction(functionId, &display_, nullptr, -1, -1);
}

void LabelRadioController::AssignFunction(char, int functionId, int, int) {
  SelectFunction(functionId);
}

void LabelRadioController::AssignCustom(char key, const char* value, const char* where) {
  // Key '3' gives slot 2; a key outside '1' to '8', the empty one included, gives slot 0.
  const int slot = key >= '1' && key <= '8' ? key - '1' : 0;
  customBound_[slot] =
      BindCustomKnob(customValue(slot), CustomControl::KnobDisplay, value, where) != nullptr;
  // Only the empty key shows its target now. A numbered key just records whether the binding
  // worked, and ShowMode shows the slot when its mode is current.
  if (key == '\0') ShowCustom(slot);
}

void LabelRadioController::ShowCustom(int slot) {
  sentVersion_ = 0;
  showsGroup_ = false;
  display_ = customBound_[slot] ? &customValue(slot) : nullptr;
}

int LabelRadioController::DecodeReport(const uint8_t* record, ControlChange* changes,
                                       int capacity) {
  // Bytes 0 and 1 hold the outer count, bytes 2 and 3 the inner one. The total counts changes
  // found, not stored, so it can exceed capacity. No lock is needed, as nothing is remembered
  // between records.
  const int found = AddKnobCount(record, 0, changes, capacity, 0);
  return AddKnobCount(record + 2, 1, changes, capacity, found);
}

void LabelRadioController::HandleControl(int control, int value) {
  DisplayValue* shown = shownValue();
  if (shown == nullptr) return;
  const int16_t steps = Steps(value);
  // On a group the outer knob picks the member instead of tuning it. With 5 members and index 2, 9
  // steps make 11, which is held at 4.
  if (control == 0 && showsGroup_) {
    // Shared by every radio showing the group; the ends hold.
    group_->index = std::clamp(group_->index + steps, 0, group_->memberCount() - 1);
    // Reads the new member at once. Other radios that show the group notice the step through the
    // member's textVersion on their next pass.
    if (DisplayValue* now = group_->current()) now->refresh();
  } else if (control == 0) {
    shown->tune(steps, 0);
  } else if (control == 1) {
    shown->tune(0, steps);
  }
}

void LabelRadioController::Update() {
  DisplayValue* shown = shownValue();
  if (shown == nullptr || shown->functionId() == NADA) return;
  // Has to come before Refresh, which decides by textVersion whether there is anything to send.
  shown->refresh();
  Refresh();
}

const char* LabelRadioController::valuePrefix(const DisplayValue&) const { return ""; }

void LabelRadioController::Refresh() {
  // Passing true makes the avionics switch count as well, unlike on the LED panels. Blanks go out
  // on every pass without power; the emptied texts and version make the first powered pass send
  // label and value again.
  if (!isPanelPowered(true)) {
    sendLabel(kLabelBlanks);
    sendValue(valueBlanks());
    shownLabel_[0] = '\0';
    shownValue_[0] = '\0';
    sentVersion_ = 0;
    return;
  }
  const DisplayValue* shown = shownValue();
  if (shown == nullptr) return;
  // The most common pass: what was sent is what the shown value still says.
  if (shown->textVersion() == sentVersion_) return;
  // The label seldom changes with the value: a plain compare tells it sooner.
  if (strcmp(shown->label(), shownLabel_) != 0)
    SendIfChanged("", shown->label(), shownLabel_, [this](const char* t) { sendLabel(t); });
  // shownValue_ holds prefix and text together, hence its one extra character, so a change of
  // prefix alone is also sent.
  SendIfChanged(valuePrefix(*shown), shown->text(), shownValue_,
                [this](const char* t) { sendValue(t); });
  sentVersion_ = shown->textVersion();
}

void LabelRadioController::Blank() {
  sendLabel(kLabelBlanks);
  sendValue(valueBlanks());
  shownLabel_[0] = '\0';
  shownValue_[0] = '\0';
  sentVersion_ = 0;
}

// ---- OV-R1 ---------------------------------------------------------------------------

void OVR1Controller::sendLabel(const char* text) { OVDev_R1_SetAlphaDisplay(unitIndex_, text); }
void OVR1Controller::sendValue(const char* text) {
  OVDev_R1_SetNumericDisplay(unitIndex_, text);
}

void OVR1Controller::Configure(const UnitConfiguration& config) {
  // The radio has one value, so only the first assignment is read, and a custom target in it wins
  // over the function id.
  const int id = config.assignmentCount > 0 ? config.assignments[0].functionId : NADA;
  const bool custom = config.assignmentCount > 0 && config.assignments[0].custom[0] != '\0';
  if (id == NADA && !custom) return;
  Attach(static_cast<uint16_t>(config.unitIndex));
  if (custom)
    AssignAll(config);
  else
    SelectFunction(id);
  Refresh();
}

// ---- OV-R8 ---------------------------------------------------------------------------

void OVR8Controller::sendLabel(const char* text) { OVDev_R8_SetAlphaDisplay(unitIndex_, text); }
void OVR8Controller::sendValue(const char* text) {
  OVDev_R8_SetNumericDisplay(unitIndex_, text);
}

// A group member gets no blank, even when its function is XPDR.
const char* OVR8Controller::valuePrefix(const DisplayValue& shown) const {
  // The four code digits sit on the right of the six positions.
  return !showsGroup_ && shown.functionId() == XPDR ? " " : "";
}

void OVR8Controller::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  // Modes beyond assignmentCount stay 0, so a shorter configuration empties them.
  int modes[kModes] = {};
  for (int i = 0; i < config.assignmentCount && i < kModes; ++i) {
    modes[i] = config.assignments[i].functionId;
    // Cleared first, so that a mode whose custom target is gone does not keep the mark of the old
    // one.
    customBound_[i] = false;
    if (config.assignments[i].custom[0] == '\0') continue;
    AssignCustomOf(config, i);
    // A custom target that failed to bind leaves its mode empty, and NextMode passes over it; the
    // function id is no fallback.
    modes[i] = customBound_[i] ? kCustomFunction : NADA;
  }
  // Goes before ShowMode, which relies on the current mode settled here.
  SetModeFunctions(modes);
  ShowMode();
  Refresh();
}

int OVR8Controller::SetModeFunctions(const int functions[kModes]) {
  for (int i = 0; i < kModes; ++i) modeFunctions_[i] = functions[i];
  if (currentMode_ < 0 || currentMode_ >= kModes) currentMode_ = 0;
  if (modeFunctions_[currentMode_] == 0) {
    int mode = currentMode_;
    // With a function in mode 2 alone and currentMode_ 5, the steps try 6, 7, 0 and 1, then stop
    // at 2.
    for (int step = 1; step < kModes; ++step) {
      const int next = (currentMode_ + step) % kModes;
      if (modeFunctions_[next] != 0) {
        mode = next;
        break;
      }
    }
    // If the search found nothing, mode is still the empty current one, and index 0 is taken.
    currentMode_ = modeFunctions_[mode] != 0 ? mode : 0;
  }
  return modeFunctions_[currentMode_];
}

int OVR8Controller::DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) {
  int found = LabelRadioController::DecodeReport(record, changes, capacity);
  // Only bit 0 is the button: another bit changing is no press.
  std::lock_guard<std::mutex> guard(inputLock_);
  const uint8_t bit = record[4] & 0x01;
  if (bit == modeButton_) return found;
  // The bit is remembered only when the change is stored. A press that finds no room still differs
  // at the next record and is reported then, if the button is still down.
  if (found < capacity) {
    changes[found] = ControlChange{kModeButtonControl, bit};
    modeButton_ = bit;
  }
  return found + 1;
}

void OVR8Controller::HandleControl(int control, int value) {
  if (control != kModeButtonControl) {
    LabelRadioController::HandleControl(control, value);
    return;
  }
  if (value == 1 && shownValue() != nullptr) NextMode();
}

void OVR8Controller::NextMode() {
  const int old = modeFunctions_[currentMode_];
  // Without this return the loop below would never end when all modes are empty.
  if (old == NADA) return;
  // Ends at the latest on the old mode itself, which has a function.
  do {
    currentMode_ = (currentMode_ + 1) % kModes;
  } while (modeFunctions_[currentMode_] == NADA);
  // Two custom modes show two displays; two catalogue modes of one function the same.
  if (modeFunctions_[currentMode_] == old && old != kCustomFunction) return;
  ShowMode();
  Refresh();
}

void OVR8Controller::ShowMode() {
  // kCustomFunction is the mark Configure leaves for a bound custom target; the slot number is the
  // mode number.
  if (modeFunctions_[currentMode_] == kCustomFunction)
    ShowCustom(currentMode_);
  else
    SelectFunction(modeFunctions_[currentMode_]);
}

// ---- OV-RDU --------------------------------------------------------------------------

void OVRDUController::readRestingState() {
  // Starts from the remembered bits, so a call that leaves bits untouched changes nothing.
  uint8_t bits = buttonBits_;
  OVDev_RDU_GetState(unitIndex_, nullptr, nullptr, &bits);
  // Must match the mask in DecodeReport: a remembered bit 3 would differ from the masked record
  // there and pass for a change of control 3, the outer knob.
  buttonBits_ = bits & 0x07;
}

int OVRDUController::DecodeReport(const uint8_t* record, ControlChange* changes,
                                  int capacity) {
  // The knobs go first because their counts are lost when there is no room, while a button change
  // that does not fit stays unremembered and is found again in the next record.
  int found = AddKnobCount(record, kOuterControl, changes, capacity, 0);
  found = AddKnobCount(record + 2, kInnerControl, changes, capacity, found);
  // Guards buttonBits_. If it holds 001 and the record says 100, the changes are control 0 to 0,
  // then control 2 to 1.
  std::lock_guard<std::mutex> guard(inputLock_);
  // Bits 3 to 7 are no buttons (and would name the knobs' controls).
  return DecodeBitChanges(record[4] & 0x07, buttonBits_, 0, changes, capacity, found);
}

int OVRDUController::CurrentFunction() const { return main_ ? main_->functionId() : NADA; }

void OVRDUController::SelectFunction(int functionId) {
  sentMain_ = 0;
  sentStandby_ = 0;
  bindFunction(functionId, &main_, nullptr, -1, -1);
  // The standby pairs with what main shows now: an id that leaves main as it was (a
  // group, a switch function) leaves the pair as it was too.
  const int standbyId = main_ ? StandbyFunctionOf(main_->functionId()) : NADA;
  // Cleared first, so that a function without a standby does not keep the one of the previous
  // pair.
  standby_ = nullptr;
  if (standbyId != NADA) bindFunction(standbyId, &standby_, nullptr, -1, -1);
}

void OVRDUController::AssignFunction(char key, int functionId, int targetUnit,
                                     int targetModel) {
  // Unit and model default separately, so a value that names only a unit still gets the OV-RDU as
  // its model.
  if (targetUnit == -1) targetUnit = unitIndex_;
  if (targetModel == -1) targetModel = kRduModel;
  if (key == 'M')
    SelectFunction(functionId);
  else if (key == 'L')
    bindFunction(functionId, nullptr, &bindings_[1], targetUnit, targetModel);
  else if (key == 'R')
    bindFunction(functionId, nullptr, &bindings_[2], targetUnit, targetModel);
}

void OVRDUController::AssignCustom(char key, const char* value, const char* where) {
  if (key == 'L' || key == 'R') {
    BindCustomSwitch(bindings_[key == 'L' ? 1 : 2], CustomControl::Button, value, where);
  } else if (key == 'M') {
    sentMain_ = 0;
    sentStandby_ = 0;
    main_ = BindCustomKnob(customMain_[0], CustomControl::KnobDisplay, value, where);
    // A custom target has no standby: the knobs tune main_ and the transfer button does nothing.
    standby_ = nullptr;
  } else {
    ModuleController::AssignCustom(key, value, where);
  }
}

void OVRDUController::HandleControl(int control, int value) {
  // Without a main value every control is ignored, L and R included.
  if (main_ == nullptr) return;
  DisplayValue* tuned = standby_ ? standby_ : main_;
  switch (control) {
    case 0:
      if (value != 1 || standby_ == nullptr) return;
      // Swap what the simulator holds now, not what was read up to half a second ago.
      main_->refresh();
      standby_->refresh();
      swapDisplayValues(*main_, *standby_);
      return;
    case 1:
    case 2:
      // The control number is also the index into bindings_. The release is passed on because a
      // binding may hold a command until then.
      bindings_[control].act(value == 1 ? SwitchAction::Toggle : SwitchAction::Release);
      return;
    case kOuterControl:
      tuned->tune(Steps(value), 0);
      return;
    case kInnerControl:
      tuned->tune(0, Steps(value));
      return;
    default:
      return;
  }
}

void OVRDUController::Update() {
  if (main_ == nullptr) return;
  // Main, standby and button states are all read before Refresh, so what it sends belongs to one
  // pass.
  if (main_->functionId() != NADA) main_->refresh();
  if (standby_ != nullptr && standby_->functionId() != NADA) standby_->refresh();
  for (int i = 1; i < 3; ++i)
    if (bindings_[i].functionId() != NADA) bindings_[i].refreshState();
  Refresh();
}

void OVRDUController::Refresh() {
  if (!isPanelPowered(true)) {
    Blank();
    return;
  }
  if (main_ == nullptr) return;
  auto display1 = [this](const char* t) { OVDev_RDU_SetDisplay1(unitIndex_, t); };
  auto display2 = [this](const char* t) { OVDev_RDU_SetDisplay2(unitIndex_, t); };
  // What was sent may still be what main and standby say.
  const uint64_t mainVersion = main_->textVersion();
  const uint64_t standbyVersion = standby_ ? standby_->textVersion() : 0;
  // One moved version has both texts compared, but only the one that differs is sent: tuning the
  // standby leaves display 1 alone.
  const bool sent = mainVersion == sentMain_ && standbyVersion == sentStandby_;
  if (standby_ == nullptr) {
    // The one display sent on every pass, cached or not.
    display1(kSixBlanks);
    // Display 1 now holds blanks, so a dual function chosen later has to find its text different
    // and send it.
    shownLeft_[0] = '\0';
    if (!sent) SendIfChanged("", main_->text(), shownRight_, display2);
  } else if (!sent) {
    SendIfChanged(" ", main_->text(), shownLeft_, display1);
    SendIfChanged(" ", standby_->text(), shownRight_, display2);
  }
  sentMain_ = mainVersion;
  sentStandby_ = standbyVersion;
  // Checked even when the texts were skipped, since a button's state can change while both values
  // stand still.
  const uint8_t mask = switchStateMask(bindings_, 3);
  if (mask != ledBits_) {
    OVDev_RDU_SetLeds(unitIndex_, mask);
    ledBits_ = mask;
  }
}

void OVRDUController::Blank() {
  // Forgetting the texts and versions makes the next powered Refresh send them again. ledBits_
  // becomes 0 to match the dark LEDs, so that pass sends a mask only if one is lit.
  shownLeft_[0] = '\0';
  shownRight_[0] = '\0';
  sentMain_ = 0;
  sentStandby_ = 0;
  OVDev_RDU_SetLeds(unitIndex_, 0);
  ledBits_ = 0;
  OVDev_RDU_SetDisplay1(unitIndex_, kSixBlanks);
  OVDev_RDU_SetDisplay2(unitIndex_, kSixBlanks);
}

}  // namespace xpov
