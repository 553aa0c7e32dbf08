// The three radios: OV-R1 (label and five-digit display), OV-R8 (eight selectable modes)
// and OV-RDU (active and standby displays, transfer and two push buttons). Each shows one
// display function and tunes it with a concentric pair of knobs; other modules' buttons
// choose what a radio shows through CurrentFunction and SelectFunction.
#pragma once

#include "bindings/display_value.h"
#include "bindings/switch_binding.h"
#include "controllers/controller.h"

namespace xpov {

// The OV-R1 and OV-R8: a four-character label over a value display. The shown value is a
// single function or the current member of one of the two shared function groups; a step
// of the outer knob on a group moves every radio that shows it.
class LabelRadioController : public RadioController {
 public:
  using RadioController::RadioController;

  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  // Any key selects the function.
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;
  // The OV-R1's key shows it at once; an OV-R8's mode key binds that mode's display.
  void AssignCustom(char key, const char* value, const char* where) override;

  int CurrentFunction() const override;
  void SelectFunction(int functionId) override;

  // The group member or the single function shown; null when nothing is.
  DisplayValue* shownValue() const;
  bool showsGroup() const { return showsGroup_; }
  const char* shownLabelText() const { return shownLabel_; }
  const char* shownValueText() const { return shownValue_; }

 protected:
  virtual void sendLabel(const char* text) = 0;
  virtual void sendValue(const char* text) = 0;
  // Blanks as wide as the value display.
  virtual const char* valueBlanks() const = 0;
  // What goes before the value text as sent: the OV-R8 puts a blank before the
  // transponder code.
  virtual const char* valuePrefix(const DisplayValue& shown) const;
  // Shows custom target slot (its mode, 0 on the OV-R1), or nothing when it is not bound.
  void ShowCustom(int slot);
  // The display value of custom target slot, the model's own (kept there: one with a
  // destructor here would keep this abstract class's vtable).
  virtual DisplayValue& customValue(int slot) = 0;

  DisplayValue* display_ = nullptr;
  bool customBound_[8] = {};
  FunctionGroup* group_ = nullptr;
  bool showsGroup_ = false;
  // What was last sent to each display, exactly; empty after Blank.
  char shownLabel_[kDisplayTextSize] = {};
  char shownValue_[kDisplayTextSize + 1] = {};
  // The textVersion both were made from; 0 when they may differ from what it says.
  uint64_t sentVersion_ = 0;
};

class OVR1Controller : public LabelRadioController {
 public:
  using LabelRadioController::LabelRadioController;
  // A cleared function leaves the radio as it is (it may show what a button chose).
  void Configure(const UnitConfiguration& config) override;

 protected:
  void sendLabel(const char* text) override;
  void sendValue(const char* text) override;
  const char* valueBlanks() const override { return "     "; }
  DisplayValue& customValue(int) override { return custom_[0]; }

 private:
  CustomDisplays<1> custom_;
};

class OVR8Controller : public LabelRadioController {
 public:
  using LabelRadioController::LabelRadioController;

  static constexpr int kModes = 8;
  static constexpr int kModeButtonControl = 2;

  // The eight keys are the modes' functions; the current mode survives the reload.
  void Configure(const UnitConfiguration& config) override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void HandleControl(int control, int value) override;

  // Stores the functions of modes 1 to 8 (0 for an empty mode) and settles the current
  // mode: it stays if it has a function, else the next mode with one (wrapping), else
  // mode 1. Returns the function of the current mode.
  int SetModeFunctions(const int functions[kModes]);

  int modeFunction(int mode) const { return modeFunctions_[mode]; }
  int currentMode() const { return currentMode_; }

 protected:
  void sendLabel(const char* text) override;
  void sendValue(const char* text) override;
  const char* valueBlanks() const override { return "      "; }
  const char* valuePrefix(const DisplayValue& shown) const override;
  DisplayValue& customValue(int slot) override { return custom_[slot]; }

 private:
  CustomDisplays<kModes> custom_;  // custom targets, one per mode
  // The mode button: to the next mode that has a function.
  void NextMode();
  // Shows the current mode's function or custom target.
  void ShowMode();

  int modeFunctions_[kModes] = {};
  int currentMode_ = 0;
  uint8_t modeButton_ = 0;  // remembered mode-button bit (bit 0 of the report's byte)
};

// The OV-RDU: a dual function (COMx_DUAL, NAVx_DUAL, ADFx_DUAL, DME_DUAL) shows active on
// display 1 and standby on display 2, each behind a blank, and the knobs tune the standby;
// any other function shows on display 2 alone. Controls: 0 transfer, 1 L, 2 R (buttons,
// bits 0 to 2 of the report), 3 outer and 4 inner knob.
class OVRDUController : public RadioController {
 public:
  using RadioController::RadioController;

  static constexpr int kOuterControl = 3;
  static constexpr int kInnerControl = 4;

  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  // "M" the displayed function, "L" and "R" the buttons (their own unit unless the value
  // named another radio).
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;
  void AssignCustom(char key, const char* value, const char* where) override;
  void ReleaseHeldCommands() override {
    for (SwitchBinding& b : bindings_) b.releaseHeldCommand();
  }

  int CurrentFunction() const override;
  void SelectFunction(int functionId) override;

  const DisplayValue* mainValue() const { return main_; }
  const DisplayValue* standbyValue() const { return standby_; }
  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  uint8_t buttonBits() const { return buttonBits_; }
  uint8_t ledBits() const { return ledBits_; }

 protected:
  void readRestingState() override;  // the three buttons

 private:
  // Index 1 the L button, 2 the R button; 0 is never bound (its LED stays dark).
  SwitchBinding bindings_[3];
  DisplayValue* main_ = nullptr;
  DisplayValue* standby_ = nullptr;  // a dual function's standby value, else null
  CustomDisplays<1> customMain_;     // what main_ points at for a custom target
  // What was last sent to displays 1 and 2, exactly (with the blank a dual function puts
  // in front); empty after Blank.
  char shownLeft_[kDisplayTextSize + 1] = {};
  char shownRight_[kDisplayTextSize + 1] = {};
  // The textVersions of main and standby (0 without) the two were made from; 0, 0 when
  // they may differ from what those say.
  uint64_t sentMain_ = 0;
  uint64_t sentStandby_ = 0;
  uint8_t buttonBits_ = 0;  // remembered transfer, L and R (bits 0 to 2)
  uint8_t ledBits_ = 0;
};

// The standby function that pairs with a dual function on the OV-RDU, or 0.
int StandbyFunctionOf(int dualFunctionId);

}  // namespace xpov
