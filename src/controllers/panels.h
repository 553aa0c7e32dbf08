// The three panels of eight controls with one LED each: OV-B8 (push buttons), OV-S8
// (toggle switches) and OV-KB12 (push buttons and four knobs without displays).
#pragma once

#include <cstdint>

#include "bindings/display_value.h"
#include "bindings/switch_set.h"
#include "controllers/controller.h"

namespace xpov {

// Finds every change of the eight bits of now against remembered (bit 0 first) and
// appends it as control firstControl + bit. Changes that do not fit stay unremembered.
// found: changes found before; returns the new total.
int DecodeBitChanges(uint8_t now, uint8_t& remembered, int firstControl, ControlChange* changes,
                     int capacity, int found);

// Eight buttons or switches with one LED each. The models differ only in the device
// operations that read the bits and light the LEDs, and in what a press does.
class LedPanelController : public ModuleController {
 public:
  using ModuleController::ModuleController;
  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;
  void AssignCustom(char key, const char* value, const char* where) override;
  void ReleaseHeldCommands() override;

  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  uint8_t ledBits() const { return ledBits_; }

 protected:
  void readRestingState() override;
  // Reads the unit's present bits into bits (left as they are when it cannot).
  virtual void readBits(uint8_t& bits) = 0;
  virtual void sendLeds(uint8_t mask) = 0;
  // Toggle switches (On and Off) rather than push buttons (Toggle and Release).
  virtual bool hasSwitches() const { return false; }
  void showLeds(uint8_t mask);
  // The binding a control acts on.
  SwitchBinding& actOn(int control) {
    bindings_.touch();
    return bindings_[control];
  }

  SwitchBindingSet bindings_;
  uint8_t bits_ = 0;  // remembered button or switch positions
  uint8_t ledBits_ = 0;
};

class OVB8Controller : public LedPanelController {
 public:
  explicit OVB8Controller(uint16_t unitIndex) : LedPanelController(unitIndex) {}
  void HandleControl(int control, int value) override;
  uint8_t buttonBits() const { return bits_; }

 protected:
  void readBits(uint8_t& bits) override;
  void sendLeds(uint8_t mask) override;
};

class OVS8Controller : public LedPanelController {
 public:
  explicit OVS8Controller(uint16_t unitIndex) : LedPanelController(unitIndex) {}
  void HandleControl(int control, int value) override;
  uint8_t switchBits() const { return bits_; }

 protected:
  bool hasSwitches() const override { return true; }
  void readBits(uint8_t& bits) override;
  void sendLeds(uint8_t mask) override;
};

class OVKB12Controller : public LedPanelController {
 public:
  explicit OVKB12Controller(uint16_t unitIndex) : LedPanelController(unitIndex) {}
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void HandleControl(int control, int value) override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;
  void AssignCustom(char key, const char* value, const char* where) override;

  const DisplayValue* knob(int i) const { return knobs_[i]; }
  uint8_t buttonBits() const { return bits_; }

  static constexpr int kFirstKnobControl = 8;

 protected:
  void readBits(uint8_t& bits) override;
  void sendLeds(uint8_t mask) override;

 private:
  DisplayValue* knobs_[4] = {};
  CustomDisplays<4> customKnobs_;  // what knobs_ points at for custom targets
};

}  // namespace xpov
