// One controller object per connected unit: the bridge between the device layer (raw
// input records in, LED masks and display texts out) and the simulator bindings.
//
// Threads: the device layer's reader threads run DecodeReport (through the input
// callback), which only decodes into the controller's remembered input state. The
// simulator's main thread runs everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "bindings/custom_target.h"
#include "bindings/display_value.h"
#include "device/ovdev.h"

namespace xpov {

// A controller's own display values for its knobs' custom targets, made at the first use:
// as plain members their constructors would keep the abstract bases' vtables, and a C++
// runtime symbol with them, in the plugin.
template <int N>
class CustomDisplays {
 public:
  DisplayValue& operator[](int i) {
    if (!values_) values_ = std::make_unique<DisplayValue[]>(N);
    return values_[i];
  }
  bool holds(const DisplayValue* v) const {
    return values_ && v >= &values_[0] && v < &values_[0] + N;
  }

 private:
  std::unique_ptr<DisplayValue[]> values_;
};

// One change of one control found in an input record: a signed knob count, or 1/0 for a
// button or switch that went down/on or up/off.
struct ControlChange {
  int control;
  int value;
};

// Enough for the largest panel: five knobs, eight buttons and a switch.
constexpr int kMaxChangesPerReport = 16;

struct UnitConfiguration;

class ModuleController {
 public:
  explicit ModuleController(uint16_t unitIndex) : unitIndex_(unitIndex) {}
  virtual ~ModuleController() = default;
  ModuleController(const ModuleController&) = delete;
  ModuleController& operator=(const ModuleController&) = delete;

  // Stores the index, blanks the outputs and reads the unit's present input state, so the
  // first report is compared with real positions.
  void Attach(uint16_t unitIndex);

  // Takes a unit's section as read: attach, assign every key, refresh. Models whose
  // section holds more than assignments add their part.
  virtual void Configure(const UnitConfiguration& config);

  // Brings LEDs and displays in line with the bindings; sends only what changed, and
  // blanks everything while the aircraft has no power.
  virtual void Refresh() = 0;

  // Reader thread. Compares the model's decoded input record with the remembered input
  // state and writes every change into changes, in the model's fixed order (knob counts
  // first, then bits from the lowest up). At most capacity changes are written and
  // remembered; a bit change beyond capacity stays different from the remembered state
  // and comes again with the unit's next report. Returns the number of changes found,
  // which exceeds capacity when some did not fit. (A throttle quadrant reports all its
  // levers as one change per report.)
  virtual int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) = 0;

  // Sends blanks and LED mask 0 and forgets what was last sent.
  virtual void Blank() = 0;

  // Main thread: performs what the control is bound to.
  virtual void HandleControl(int control, int value) = 0;

  // Re-reads the simulator state behind the bindings, then Refresh.
  virtual void Update() = 0;

  // Lets go of every command a control of this unit holds down (the unit was unplugged:
  // its release will not come).
  virtual void ReleaseHeldCommands() {}

  // Reads the unit's present input state (button and switch positions) into the
  // remembered state, under the input lock. Attach does it; so does every enable, since
  // what a unit did while the plugin was disabled never reached it.
  void ReadInputState();

  // Binds functionId to the control named by key ('\0' for the OV-R1's single key).
  // targetUnit/targetModel name a radio unit (RadioModel numbering), or are -1.
  virtual void AssignFunction(char key, int functionId, int targetUnit, int targetModel) = 0;

  // Binds a custom target (custom_target.h) to the control named by key. where names the
  // key in the settings ("OVB8_1 Function3") for the one log line a target that cannot be
  // bound now gives. Controls without custom targets log that and get no function.
  virtual void AssignCustom(char key, const char* value, const char* where);

  uint16_t unitIndex() const { return unitIndex_; }
  // Set once its section has been loaded (LoadUnitConfiguration); false before the first.
  bool configured() const { return configured_; }
  void markConfigured() { configured_ = true; }

 protected:
  // ReadInputState's part for models whose controls have a resting position: with the
  // input lock held, the device's present positions into the remembered state (left as
  // they are when the unit cannot be read). Knob counts reach the controller through the
  // callback alone.
  virtual void readRestingState() {}

  // Every assignment of the section, in its order.
  void AssignAll(const UnitConfiguration& config);
  // AssignCustom of assignment i, naming its key as the settings do.
  void AssignCustomOf(const UnitConfiguration& config, int i);
  // What AssignCustom overrides build with: a button's or switch's binding, or the knob's
  // own display value (returned, or null when it cannot be bound now). Each gives the one
  // log line of a target that cannot be bound.
  static void BindCustomSwitch(SwitchBinding& b, CustomControl control, const char* value,
                               const char* where);
  static DisplayValue* BindCustomKnob(DisplayValue& own, CustomControl control,
                                      const char* value, const char* where);

  uint16_t unitIndex_;
  bool configured_ = false;
  // Guards the remembered input state between a reader thread (DecodeReport) and the
  // main thread (Attach, ReadInputState).
  std::mutex inputLock_;
};

class RadioController : public ModuleController {
 public:
  using ModuleController::ModuleController;
  // The function the main display shows now; 0 when none.
  virtual int CurrentFunction() const = 0;
  // Makes the radio show functionId (or a function group) from now on; no redraw.
  virtual void SelectFunction(int functionId) = 0;
};

}  // namespace xpov
