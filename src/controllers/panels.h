// The three panels of eight controls with one LED each: OV-B8 (push buttons), OV-S8
// (toggle switches) and OV-KB12 (push buttons and four knobs without displays).
#pragma once

#include <cstdint>

#include "bindings/display_value.h"
#include "bindings/switch_binding.h"
#include "controllers/controller.h"

namespace xpov {

// Finds every change of the eight bits of now against remembered (bit 0 first) and
// appends it as control firstControl + bit. Changes that do not fit stay unremembered.
// found: changes found before; returns the new total.
int DecodeBitChanges(uint8_t now, uint8_t& remembered, int firstControl, ControlChange* changes,
                     int capacity, int found);

// LED mask of eight bindings: bit i lit while binding i's state is 1.
inline uint8_t BindingLedMask(const SwitchBinding* bindings, int count) {
  uint8_t mask = 0;
  for (int i = 0; i < count && i < 8; ++i)
    if (bindings[i].state() == 1) mask = static_cast<uint8_t>(mask | (1u << i));
  return mask;
}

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
  // The binding a control acts on. What it does may change the binding's state behind
  // the states Update remembers having written.
  SwitchBinding& actOn(int control) {
    dirty_ = sharedBits_;
    return bindings_[control];
  }

  SwitchBinding bindings_[8];
  uint8_t bits_ = 0;  // remembered button or switch positions
  uint8_t ledBits_ = 0;

 private:
  // What Update needs of a binding, packed so that one pass over the panel stays on a
  // cache line or two instead of eight bindings' worth.
  struct TestedBinding {
    // The entry the sole condition shares, or the table's empty row, which never holds a
    // value, so that the binding refreshes itself.
    const sources_detail::Entry* entry;
    float onValue;
    // 1 << the binding's index, in the one of the two that names how it compares.
    uint8_t aboveBit;
    uint8_t equalBit;
    uint8_t index;
  };
  // A tested binding whose entry is a real one, in the list of its compare mode.
  struct SharedTest {
    const sources_detail::Entry* entry;
    float onValue;
    unsigned bit;
  };
  template <bool kAbove>
  static bool TestShared(const SharedTest* t, int count, uint32_t fresh, unsigned& mask);
  // After any binding of the panel was bound or cleared.
  void collectTested();
  // Update where an entry was not read yet in this pass: the mask, and above it the
  // bindings that refreshed themselves.
  unsigned refreshInOrder();
  void writeStates(unsigned stale, unsigned mask);
  void refreshEach();

  TestedBinding tested_[8] = {};
  // Bindings without a function stay dark and are left out. Until the first assignment
  // none has one, and none is tested.
  int testedCount_ = 0;
  SharedTest above_[8] = {};
  SharedTest equal_[8] = {};
  int aboveCount_ = 0;
  int equalCount_ = 0;
  bool allShared_ = true;  // every tested binding is in above_ or equal_
  uint32_t collectedGeneration_ = 0;
  uint8_t sharedBits_ = 0;     // bindings whose entry is a real one
  uint8_t writtenStates_ = 0;  // the states Update last wrote to those
  uint8_t dirty_ = 0;          // those whose state may differ from it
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
