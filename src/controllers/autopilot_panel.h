// The OV-APC autopilot mode control panel: eight push buttons with LEDs, a two-position
// switch, and five knobs, each with the display above it (three of three positions, two
// of six). By default the buttons select autopilot modes, the switch disengages the
// autopilot and the knobs set course, heading, speed, vertical speed and altitude.
#pragma once

#include <cstddef>

#include "bindings/display_value.h"
#include "bindings/switch_binding.h"
#include "controllers/controller.h"

namespace xpov {

// Room for what APCDisplayText writes: a display value text behind one blank.
constexpr size_t kAPCDisplayTextSize = kDisplayTextSize + 1;

// What display 1 to 5 shows for a display value's text. Displays 1 and 2: the three
// characters from the second on; display 3: the four from the third (a Mach number's point
// shares a position with its digit); displays 4 and 5: the text behind one blank. A text
// shorter than its cut shows what is left of it, possibly nothing. A text that fills six
// positions by itself goes without the blank, so a wide value keeps its last digit.
// Reads at most kDisplayTextSize bytes of text; out always ends in a NUL.
void APCDisplayText(int display, const char* text, char* out, size_t size);

class OVAPCController : public ModuleController {
 public:
  static constexpr int kButtons = 8;
  static constexpr int kSwitchControl = 8;  // also its binding's index, key "9"
  static constexpr int kFirstKnobControl = 9;
  static constexpr int kKnobs = 5;

  explicit OVAPCController(uint16_t unitIndex) : ModuleController(unitIndex) {}

  // Attach, the assignments, then the switch brought in line with its binding when that
  // is new (the unit's first configuration, or another function for key "9").
  void Configure(const UnitConfiguration& config) override;
  void Refresh() override;
  // Knob counts first to fifth, then buttons 0 to 7, then the switch.
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;
  void AssignCustom(char key, const char* value, const char* where) override;
  void ReleaseHeldCommands() override {
    for (SwitchBinding& b : bindings_) b.releaseHeldCommand();
  }

  const SwitchBinding& binding(int i) const { return bindings_[i]; }
  const DisplayValue* knob(int k) const { return knobs_[k]; }
  uint8_t buttonBits() const { return buttonBits_; }
  uint8_t switchBits() const { return switchBits_; }
  uint8_t ledBits() const { return ledBits_; }

 protected:
  void readRestingState() override;  // buttons and switch; they act on nothing

 private:
  void SyncSwitch();

  SwitchBinding bindings_[kButtons + 1];
  DisplayValue* knobs_[kKnobs] = {};
  CustomDisplays<kKnobs> customKnobs_;  // what knobs_ points at for custom targets
  // The display value text last sent to each display, before its cut; empty after Blank.
  char shownTexts_[kKnobs][kDisplayTextSize] = {};
  // The textVersion each shown text was compared with or made from; 0 after Blank.
  uint64_t shownVersions_[kKnobs] = {};
  uint8_t buttonBits_ = 0;
  uint8_t switchBits_ = 0;  // bit 0
  uint8_t ledBits_ = 0;
  bool dark_ = false;  // every output blank as last sent
};

}  // namespace xpov
