// The three panels of eight controls with one LED each: OV-B8 (push buttons), OV-S8
// (toggle switches) and OV-KB12 (push buttons and four knobs without displays).
#pragma once

#include "bindings/display_value.h"
#include "bindings/switch_binding.h"
#include "controllers/framework.h"

namespace xpov {

// Finds every change of the eight bits of now against remembered (bit 0 first) and
// appends it as control firstControl + bit. Changes that do not fit stay unremembered.
// found: changes found before; returns the new total.
int DecodeBitChanges(uint8_t now, uint8_t& remembered, int firstControl, ControlChange* changes,
                     int capacity, int found);

// LED mask of eight bindings: bit i lit while binding i's state is 1.
uint8_t BindingLedMask(const SwitchBinding* bindings, int count);

class OVB8Controller : public ModuleController {
 public:
  explicit OVB8Controller(uint16_t unitIndex) : ModuleController(unitIndex) {}
  void Attach(uint16_t unitIndex) override;
  void ReadInputState() override;
  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;

  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  uint8_t buttonBits() const { return buttonBits_; }
  uint8_t ledBits() const { return ledBits_; }

 private:
  SwitchBinding bindings_[8];
  uint8_t buttonBits_ = 0;
  uint8_t ledBits_ = 0;
};

class OVS8Controller : public ModuleController {
 public:
  explicit OVS8Controller(uint16_t unitIndex) : ModuleController(unitIndex) {}
  void Attach(uint16_t unitIndex) override;
  void ReadInputState() override;
  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;

  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  uint8_t switchBits() const { return switchBits_; }
  uint8_t ledBits() const { return ledBits_; }

 private:
  SwitchBinding bindings_[8];
  uint8_t switchBits_ = 0;
  uint8_t ledBits_ = 0;
};

class OVKB12Controller : public ModuleController {
 public:
  explicit OVKB12Controller(uint16_t unitIndex) : ModuleController(unitIndex) {}
  void Attach(uint16_t unitIndex) override;
  void ReadInputState() override;
  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;

  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  const DisplayValue* knob(int i) const { return knobs_[i]; }
  uint8_t buttonBits() const { return buttonBits_; }
  uint8_t ledBits() const { return ledBits_; }

  static constexpr int kFirstKnobControl = 8;

 private:
  SwitchBinding bindings_[8];
  DisplayValue* knobs_[4] = {};
  uint8_t buttonBits_ = 0;
  uint8_t ledBits_ = 0;
};

}  // namespace xpov
