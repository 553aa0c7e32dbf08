// One controller object per connected unit: the bridge between the device layer (raw
// input records in, LED masks and display texts out) and the simulator bindings.
//
// Threads: the device layer's reader threads run ModuleInputCallback, which only decodes
// into the controller's remembered input state and pushes events into a fixed ring. The
// simulator's main thread runs everything else, DrainControlEvents included.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "device/ovdev.h"

namespace xpov {

// Model codes: the device layer's numbers, under the names the controllers use.
enum ModelCode : int {
  kModelR1 = OVDEV_MODEL_R1,
  kModelB8 = OVDEV_MODEL_B8,
  kModelS8 = OVDEV_MODEL_S8,
  kModelGTW = OVDEV_MODEL_GTW,
  kModelRDU = OVDEV_MODEL_RDU,
  kModelAPC = OVDEV_MODEL_APC,
  kModelKB12 = OVDEV_MODEL_KB12,
  kModelR8 = OVDEV_MODEL_R8,
  kModelTL6 = OVDEV_MODEL_TL6,
  kModelTRX = OVDEV_MODEL_TRX,
  kModelU100 = OVDEV_MODEL_U100,
};
constexpr int kFirstControllerModel = kModelR1;
constexpr int kLastControllerModel = kModelTL6;

// One change of one control found in an input record: a signed knob count, or 1/0 for a
// button or switch that went down/on or up/off.
struct ControlChange {
  int control;
  int value;
};

// Enough for the largest panel: five knobs, eight buttons and a switch.
constexpr int kMaxChangesPerReport = 16;

// Guards a controller's remembered input state between a reader thread (DecodeReport)
// and the main thread (Attach). Copies get a fresh, unlocked mutex: collections copy
// controllers only while no input callback is registered.
class InputLock {
 public:
  InputLock() = default;
  InputLock(const InputLock&) {}
  InputLock& operator=(const InputLock&) { return *this; }
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class ModuleController {
 public:
  explicit ModuleController(uint16_t unitIndex) : unitIndex_(unitIndex) {}
  virtual ~ModuleController() = default;

  // Stores the index and blanks the outputs; controls with a resting position also read
  // the unit's present input state, so the first report is compared with real positions.
  virtual void Attach(uint16_t unitIndex);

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

  // Reads the unit's present input state (button and switch positions) into the
  // remembered state, under the input lock. Attach does it; so does every enable, since
  // what a unit did while the plugin was disabled never reached it.
  virtual void ReadInputState() {}

  // Binds functionId to the control named by key ('\0' for the OV-R1's single key).
  // targetUnit/targetModel name a radio unit (RadioModel numbering), or are -1.
  virtual void AssignFunction(char key, int functionId, int targetUnit, int targetModel) = 0;

  uint16_t unitIndex() const { return unitIndex_; }

 protected:
  uint16_t unitIndex_;
  InputLock inputLock_;
};

class RadioController : public ModuleController {
 public:
  using ModuleController::ModuleController;
  // The function the main display shows now; 0 when none.
  virtual int CurrentFunction() const = 0;
  // Makes the radio show functionId (or a function group) from now on; no redraw.
  virtual void SelectFunction(int functionId) = 0;
};

// A controller of a model that is not driven yet: its units are counted and listed and
// keep what their settings hand them, but their controls do nothing and nothing is sent.
template <typename Base>
class InertController : public Base {
 public:
  using Base::Base;
  void Refresh() override {}
  int DecodeReport(const uint8_t*, ControlChange*, int) override { return 0; }
  void Blank() override {}
  void HandleControl(int, int) override {}
  void Update() override {}
  void AssignFunction(char, int, int, int) override {}
};

// ---- Collections ------------------------------------------------------------------

// Size of that model's collection; 0 for codes without controllers.
int ControllerCount(int modelCode);
// The controller of that unit, or null.
ModuleController* FindController(int modelCode, int unitIndex);
// Resizes every collection to the device layer's unit counts (at enable, before the
// input callback is registered). Kept controllers keep their assignments; events still
// queued from before are discarded.
void BuildControllers();
// Resizes one model's collection to count the way BuildControllers does (also for rigs
// built without devices, in tests and benchmarks).
void ResizeControllers(int modelCode, int count);

// ---- Event path -------------------------------------------------------------------

struct ControlEvent {
  int32_t modelCode;
  int32_t unitIndex;
  int32_t control;
  int32_t value;
};

// Single producer (reader threads, serialised by the device layer's callback mutex), single
// consumer (main thread). An entry is released only after the consumer has read it; when
// the ring is full a new event is dropped and counted, never written over a queued one.
class ControlEventQueue {
 public:
  static constexpr int kCapacity = 128;

  bool push(const ControlEvent& event);  // producer; false when full (counted)
  bool pop(ControlEvent& event);         // consumer; false when empty
  int freeSlots() const;                 // producer: room that is sure to be there
  int size() const { return count_.load(std::memory_order_acquire); }
  void countDropped(int n) { dropped_.fetch_add(n, std::memory_order_relaxed); }
  unsigned dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Forgets every queued event. Only while nothing produces (no callback registered).
  void discardAll();

 private:
  ControlEvent entries_[kCapacity] = {};
  int writeIndex_ = 0;  // producer only
  int readIndex_ = 0;   // consumer only
  std::atomic<int> count_{0};
  std::atomic<unsigned> dropped_{0};
};

ControlEventQueue& EventQueue();

// The device layer's input callback: decodes the record of that unit and queues one
// event per change. Always returns 1.
int32_t ModuleInputCallback(int32_t modelCode, int32_t unitIndex, const void* record);

// Main thread, every frame: hands each queued event, in arrival order, to its
// controller. Returns the number of events handled.
int DrainControlEvents();

// Update (respectively Blank) of every controller, models 1 to 9, units in index order.
// Blanking also lets go of every command a control holds down (engine starters).
void RefreshAllControllers();
void BlankAllControllers();

// isPanelPowered for controllers' Refresh. Within one RefreshAllControllers pass the
// answer is computed once per argument: nothing in a pass changes the aircraft's power.
bool PanelPowered(bool requireAvionics);

// Rebinds every throttle-quadrant lever after the user's aircraft was loaded.
void ReapplyAllLeverFunctions();

// Every unit's configuration from the settings file (settings/unit_config.cpp).
void LoadAllUnits();

}  // namespace xpov
