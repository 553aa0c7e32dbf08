// Unit tables, the input callback and every OVDev_ operation.
#include "device/registry.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/guard.h"
#include "base/log.h"
#include "base/os/module_pin.h"
#include "device/codecs.h"
#include "device/hid/backend_select.h"
#include "device/ovdev.h"

namespace xpov::device {
namespace {

// A lock that can be waited for with a time limit (a plain mutex and condition variable,
// which every thread checker understands).
class TimedLock {
 public:
  // Returns false when the lock is still held after the limit, true once this caller owns it. mu_
  // guards only the flag and is released while waiting, so a long-running owner blocks nobody on
  // mu_ itself.
  bool tryLockFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!free_.wait_for(lock, limit, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }
  // Waits without limit and is not recursive: a thread that already owns the lock would wait for
  // itself.
  void lock() {
    std::unique_lock<std::mutex> lock(mu_);
    free_.wait(lock, [this] { return !held_; });
    held_ = true;
  }
  void unlock() {
    {
      // The inner scope releases mu_ before the notify, so the woken thread does not run straight
      // into a mutex that is still taken.
      std::lock_guard<std::mutex> lock(mu_);
      held_ = false;
    }
    // One waiter is enough, since only one of them can take the lock.
    free_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable free_;
  // This flag is the lock itself; it is read and written only under mu_.
  bool held_ = false;
};

struct InputCallbackLock {
  // "OVDev_MtxInputCallback", a system-wide named mutex where the platform has them; one
  // in-process lock serialises the readers here. Made once and never destroyed, so no
  // reader ever waits on a lock that goes away; the callback changes only while it is held.
  TimedLock mutex;
  // Atomic so that DispatchInput can look for a listener without taking the mutex.
  std::atomic<OVDev_InputCallback> callback{nullptr};
};

// How long a reader waits for another thread's turn at the callback before it gives up its own
// event.
constexpr auto kCallbackWait = std::chrono::milliseconds(1000);
constexpr auto kStopBudget = std::chrono::milliseconds(1000);  // all units together

void LogDroppedAtStop(int dropped, int units) {
  char line[200];
  std::snprintf(line, sizeof line,
                "XPOV: %d report(s) to the modules not sent at shutdown: %d module(s) did "
                "not take them within %d ms",
                dropped, units, static_cast<int>(kStopBudget.count()));
  QueueLogLine(line);
}

InputCallbackLock& Callback() {
  static InputCallbackLock* lock = new InputCallbackLock;
  return *lock;
}

// The acquire load pairs with the release store in PlaceUnit, so a non-null driver is seen fully
// built and already marked present. Neither index is checked here; callers stay within the row's
// slots.
UnitDriver* SlotDriver(int row, int slot) {
  return TheLayer().tables[row][slot].load(std::memory_order_acquire);
}

// Index check (1), then the slot (3), then the driver.
template <class F>
int32_t WithUnit(int row, int32_t unit, F&& f) {
  // The range test must come before the table lookup, because the unit index comes straight from
  // the caller. It also decides the answer: an index outside the table is OVDEV_BAD_INDEX, a valid
  // but empty slot OVDEV_NOT_PRESENT.
  if (unit < 0 || unit >= kModels[row].slots) return OVDEV_BAD_INDEX;
  UnitDriver* driver = SlotDriver(row, unit);
  if (driver == nullptr) return OVDEV_NOT_PRESENT;
  return f(*driver);
}

// Counts present units only, so the result is not an upper bound for unit indexes. With units in
// slots 0, 1 and 2 and the one in slot 1 unplugged this gives 2, while index 2 is still valid;
// OVDev_UnitSlots gives 3.
int32_t Count(int row) {
  int32_t count = 0;
  for (int slot = 0; slot < kModels[row].slots; ++slot) {
    UnitDriver* driver = SlotDriver(row, slot);
    if (driver != nullptr && driver->present()) ++count;
  }
  return count;
}

// A report the driver refuses to queue is reported as OVDEV_NOT_PRESENT, the same answer as for an
// empty slot.
int32_t Send(int row, int32_t unit, const Report& report) {
  return WithUnit(row, unit, [&](UnitDriver& d) {
    return d.queue(report) ? OVDEV_OK : OVDEV_NOT_PRESENT;
  });
}

// Queued only when the unit is present; an unplugged one keeps it for its return.
bool QueueBrightness(int row, UnitDriver& d, int32_t level) {
  return d.queue(BrightnessReport(kModels[row].brightness.id, level));
}

// Slot of the row's first present unit, or -1.
int FirstPresentSlot(int row) {
  for (int slot = 0; slot < kModels[row].slots; ++slot) {
    UnitDriver* driver = SlotDriver(row, slot);
    if (driver != nullptr && driver->present()) return slot;
  }
  return -1;
}

// Record must be the record type of that row's model, since the cast from the driver's untyped
// state is unchecked. f gets the driver's own record and not a copy, which is what lets TakeDelta
// clear the counts in place.
template <class Record, class F>
int32_t ReadState(int row, int32_t unit, F&& f) {
  return WithUnit(row, unit, [&](UnitDriver& d) {
    const bool present = d.withState([&](void* state) { f(*static_cast<Record*>(state)); });
    return present ? OVDEV_OK : OVDEV_NOT_PRESENT;
  });
}

// Rotary counts are cleared by the read that takes them; a skipped output keeps its count.
void TakeDelta(int16_t& field, int16_t* out) {
  if (out == nullptr) return;
  *out = field;
  field = 0;
}

// For buttons and switches, which are states and not movements: reading them leaves the record as
// it was.
template <class T>
void Copy(T value, T* out) {
  if (out != nullptr) *out = value;
}

}  // namespace

// Neither counter is reset by OVDev_CloseAll, and both may wrap around, so callers compare with
// the value they saw last and test for a difference, not for greater.
constinit std::atomic<uint32_t> gUnitArrivals{0};
constinit std::atomic<uint32_t> gUnitRemovals{0};

Layer& TheLayer() {
  static Layer* layer = new Layer;  // outlives every thread that could still look at it
  return *layer;
}

// Given to every driver that PlaceUnit builds. The first look at the callback takes no lock, so
// without a listener no reader waits. With one, callbacks run one at a time under the mutex, and a
// reader that cannot get it within kCallbackWait drops the event.
void DispatchInput(int32_t model, int32_t unit, const void* record) {
  InputCallbackLock& cb = Callback();
  if (cb.callback.load(std::memory_order_acquire) == nullptr) return;  // nobody listens
  if (!cb.mutex.tryLockFor(kCallbackWait)) return;                   // this event is lost
  // Let go whatever the callback does, or every reader would wait on it from now on.
  std::lock_guard<TimedLock> held(cb.mutex, std::adopt_lock);
  // Loaded again under the lock, because the callback may have been replaced or cleared between
  // the first look and getting the mutex.
  if (OVDev_InputCallback f = cb.callback.load(std::memory_order_acquire))
    Guarded("the input callback", [&] { f(model, unit, record); });
}

// Converts ASCII letters only and does not depend on the locale. OVDev_Open passes identities
// through it before comparing them, as SlotOfIdentity compares exactly.
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Ids that are both zero count as not filled in by the enumeration, so the device is opened
// briefly and asked; the probe closes when it goes out of scope. A device that cannot be opened or
// does not tell its ids gives -1, as does a foreign vendor.
int ModelRowOf(hid::Backend& backend, const hid::DeviceInfo& device) {
  uint16_t vendor = device.vendorId, product = device.productId;
  if (vendor == 0 && product == 0) {
    std::unique_ptr<hid::Device> probe = backend.open(device.path);
    if (!probe || !probe->ids(vendor, product)) return -1;
  }
  if (vendor != OVDEV_VENDOR_ID) return -1;
  return ModelRowOfProduct(product);
}

// Finds unplugged units as well, since it does not ask for presence. The identity must already be
// in the form the driver stores.
int SlotOfIdentity(int row, const std::string& identity) {
  for (int slot = 0; slot < kModels[row].slots; ++slot) {
    UnitDriver* driver = SlotDriver(row, slot);
    if (driver != nullptr && driver->identity() == identity) return slot;
  }
  return -1;
}

// Gives the lowest empty slot below limit, or -1. An unplugged unit still fills its slot, so its
// index is not handed to another unit. The limit must not exceed the row's slots.
int FirstFreeSlot(int row, int limit) {
  for (int slot = 0; slot < limit; ++slot)
    if (SlotDriver(row, slot) == nullptr) return slot;
  return -1;
}

// The store does not look whether the slot is taken, so the caller must have picked an empty one;
// OVDev_Open does both steps under the lifecycle mutex. If the driver cannot be built, the tables,
// bits and counter stay as they were.
bool PlaceUnit(int row, int slot, const hid::DeviceInfo& device) {
  Layer& layer = TheLayer();
  UnitDriver* driver = Guarded("placing a unit", static_cast<UnitDriver*>(nullptr), [&] {
    return new UnitDriver(kModels[row], *layer.backend, device, slot, &DispatchInput);
  });
  if (driver == nullptr) return false;
  // Set before the driver is published, so no other thread can find it in the table marked as
  // unplugged.
  driver->setPresent(true);
  layer.tables[row][slot].store(driver, std::memory_order_release);
  // One bit per slot in 32 bits: slot 5 sets 0x20. The largest tables have 32 slots, which just
  // fits; a larger one would need a wider mask.
  layer.newUnits[row].fetch_or(1u << slot, std::memory_order_acq_rel);
  // Raised last, so a caller that sees the new count also finds the slot's bit and the driver.
  gUnitArrivals.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

// Uses the row's LED entry without checking that the model has one. OVDev_SetLeds tests that
// first; the per-model functions pass a fixed row.
int32_t SendLeds(int row, int32_t unit, uint8_t bits) {
  return Send(row, unit, LedReport(kModels[row].leds, bits));
}

// Displays count from 1 and the array from 0, so display 1 is displays[0]. The number is not
// checked here; OVDev_SetDisplay does that for numbers from outside.
int32_t SendDisplay(int row, int32_t unit, int display, const char* text) {
  return Send(row, unit, DisplayReport(kModels[row].displays[display - 1], text));
}

// An unplugged unit answers 0 here and is sent nothing (until it comes back).
int32_t SendBrightness(int row, int32_t unit, int32_t level) {
  return WithUnit(row, unit, [&](UnitDriver& d) {
    QueueBrightness(row, d, level);
    return OVDEV_OK;
  });
}

// Asks the unit itself and does not go through the report queue. A null output still tells whether
// the unit is present, without any read.
int32_t ReadBrightness(int row, int32_t unit, uint16_t* level) {
  return WithUnit(row, unit, [&](UnitDriver& d) {
    if (!d.present()) return OVDEV_NOT_PRESENT;
    if (level == nullptr) return OVDEV_OK;
    // Byte 0 carries the report id and byte 1 receives the level, so fewer than two bytes back
    // means no level arrived, and the output stays untouched.
    uint8_t report[2] = {kModels[row].brightness.id, 0};
    if (d.readFeature(report, 2) < 2) return OVDEV_READ_FAILED;
    *level = report[1];
    return OVDEV_OK;
  });
}

}  // namespace xpov::device

using namespace xpov::device;

// ---------------------------------------------------------------------------------------
// Lifecycle.

int32_t OVDev_Open(void* /*moduleInstance: no window handle is needed here*/) {
  // Must come before the backend is replaced, because the running monitor has to be stopped on the
  // backend that started it. It also clears the callback, so OVDev_SetInputCallback has to be
  // called after opening, not before.
  OVDev_CloseAll();
  Layer& layer = TheLayer();
  // Chosen afresh every time: the simulated host may have started or stopped its bus.
  layer.backend = &xpov::hid::ActiveBackend();
  // Started before the monitor and the enumeration, as either may place units whose writers use
  // it.
  StartWriterRelay();
  // Monitoring starts before the enumeration, so a unit plugged in between the two is not missed.
  // It may then turn up twice, which the identity check below catches.
  layer.monitoring = layer.backend->startMonitor(&HandleDeviceNotice);

  // Held over the whole enumeration, so the identity check, the choice of a slot and the placing
  // form one step for everyone who takes this mutex.
  std::lock_guard<std::mutex> lock(layer.lifecycle);
  for (const xpov::hid::DeviceInfo& device : layer.backend->enumerate()) {
    const int row = ModelRowOf(*layer.backend, device);
    if (row < 0) continue;
    // An arrival notice may have placed it already.
    if (SlotOfIdentity(row, UpperCase(device.identity.empty() ? device.path : device.identity)) >= 0)
      continue;
    const int slot = FirstFreeSlot(row, kModels[row].slots);
    if (slot >= 0) PlaceUnit(row, slot, device);  // a full table: not opened, not counted
  }
  return 0;
}

// Order matters: first the notices, then the units, then the writer relay, and the callback last.
// It may be called with nothing open, as OVDev_Open does: the tables are then empty and no monitor
// is stopped.
int32_t OVDev_CloseAll() {
  Layer& layer = TheLayer();
  // Notices first: when stopMonitor returns no Arrival or Removal runs or will run.
  if (layer.monitoring) layer.backend->stopMonitor();
  layer.monitoring = false;
  {
    // Taken only after stopMonitor has returned, so a notice still running is never kept waiting
    // for this mutex by the thread that waits for the notice.
    std::lock_guard<std::mutex> lock(layer.lifecycle);
    // Every unit stops at once and its writer sends what is still queued, all within one
    // budget: a module that stalls its writes cannot hold the simulator beyond it.
    const auto deadline = UnitDriver::Clock::now() + kStopBudget;
    // Room for every slot of every model, so count cannot run past the end and shutdown needs no
    // allocation here.
    std::array<UnitDriver*, kModelCount * kMaxSlots> stopping{};
    int count = 0;
    for (int row = 0; row < kModelCount; ++row) {
      for (int slot = 0; slot < kModels[row].slots; ++slot) {
        // Empty the slot first: nothing reaches the driver through it from now on.
        if (UnitDriver* d = layer.tables[row][slot].exchange(nullptr, std::memory_order_acq_rel)) {
          // All units are told to stop before any is waited for, so they drain side by side: three
          // units needing 300 ms each take about 300 ms together, not 900.
          d->beginStop(deadline);
          stopping[count++] = d;
        }
      }
      // Cleared so that slots from this session are not reported as new or gone after the next
      // open.
      layer.newUnits[row].store(0, std::memory_order_release);
      layer.goneUnits[row].store(0, std::memory_order_release);
    }
    int dropped = 0;
    int slowUnits = 0;
    bool leftBehind = false;
    for (int i = 0; i < count; ++i) {
      // dropped adds up over all units, so the difference shows whether this one lost anything:
      // from 3 to 5 marks it as slow, 5 staying 5 does not.
      const int before = dropped;
      // True hands the driver back to be deleted here. After false it belongs to its writer and
      // must not be touched again, since it may be gone at any moment.
      if (stopping[i]->finishStop(deadline, dropped))
        delete stopping[i];
      else
        leftBehind = true;  // its writer deletes it when its send returns
      if (dropped > before) ++slowUnits;
    }
    // The plugin's code must stay mapped while such a writer runs, even once unloaded.
    if (leftBehind) xpov::PinOwnModule();
    if (dropped > 0) LogDroppedAtStop(dropped, slowUnits);
    StopWriterRelay();  // no writer of ours waits for a ring any more
  }
  // Every reader has ended: nobody can be inside the callback now.
  InputCallbackLock& cb = Callback();
  // Taken after the lifecycle mutex has been released, so this function never holds both locks at
  // once.
  std::lock_guard<TimedLock> lock(cb.mutex);
  cb.callback.store(nullptr, std::memory_order_release);
  return 0;
}

uint32_t OVDev_UnitArrivals() { return gUnitArrivals.load(std::memory_order_acquire); }

uint32_t OVDev_UnitRemovals() { return gUnitRemovals.load(std::memory_order_acquire); }

// Reading and clearing are one atomic step, so a bit set at the same moment is returned either now
// or by the next call, never lost. Slots 0 and 3 give 0x9, and a second call 0. Each bit reaches
// one caller only.
uint32_t OVDev_TakeGoneUnits(int32_t model) {
  const int row = ModelRowOfCode(model);
  if (row < 0) return 0;
  return TheLayer().goneUnits[row].exchange(0, std::memory_order_acq_rel);
}

uint32_t OVDev_TakeNewUnits(int32_t model) {
  const int row = ModelRowOfCode(model);
  if (row < 0) return 0;
  return TheLayer().newUnits[row].exchange(0, std::memory_order_acq_rel);
}

// Searches from the top down, so gaps do not matter: units in slots 0 and 4 give 5. Callers can
// loop below this value, but must expect OVDEV_NOT_PRESENT in between.
int32_t OVDev_UnitSlots(int32_t model) {
  const int row = ModelRowOfCode(model);
  if (row < 0) return 0;
  for (int slot = kModels[row].slots; slot > 0; --slot)
    if (SlotDriver(row, slot - 1) != nullptr) return slot;
  return 0;
}

void OVDev_BeginBatch() { BeginWriterBatch(); }
void OVDev_EndBatch() { EndWriterBatch(); }

// Null is refused, so only OVDev_CloseAll removes a callback. Taking the lock waits for a callback
// in progress: once this returns, the earlier one is no longer running. For the same reason it
// must not be called from inside the callback.
int32_t OVDev_SetInputCallback(OVDev_InputCallback callback) {
  if (callback == nullptr) return 0;
  InputCallbackLock& cb = Callback();
  std::lock_guard<TimedLock> lock(cb.mutex);
  cb.callback.store(callback, std::memory_order_release);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Per-model operations.

int32_t OVDev_R1_Count() { return Count(kRowR1); }
// The display number is the position in the model's row: 1 is the alpha display, 2 the numeric
// one. OVDev_SetDisplay reaches the same displays by these numbers.
int32_t OVDev_R1_SetAlphaDisplay(int32_t unit, const char* text) {
  return SendDisplay(kRowR1, unit, 1, text);
}
int32_t OVDev_R1_SetNumericDisplay(int32_t unit, const char* text) {
  return SendDisplay(kRowR1, unit, 2, text);
}
int32_t OVDev_R1_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowR1, unit, level);
}

int32_t OVDev_R8_Count() { return Count(kRowR8); }
int32_t OVDev_R8_SetAlphaDisplay(int32_t unit, const char* text) {
  return SendDisplay(kRowR8, unit, 1, text);
}
int32_t OVDev_R8_SetNumericDisplay(int32_t unit, const char* text) {
  return SendDisplay(kRowR8, unit, 2, text);
}
int32_t OVDev_R8_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowR8, unit, level);
}

int32_t OVDev_B8_Count() { return Count(kRowB8); }
int32_t OVDev_B8_GetButtons(int32_t unit, uint8_t* buttons) {
  return ReadState<OVDev_B8Input>(kRowB8, unit, [&](OVDev_B8Input& s) { Copy(s.buttons, buttons); });
}
int32_t OVDev_B8_SetLeds(int32_t unit, uint8_t leds) { return SendLeds(kRowB8, unit, leds); }
int32_t OVDev_B8_GetBrightness(int32_t unit, uint16_t* level) {
  return ReadBrightness(kRowB8, unit, level);
}
int32_t OVDev_B8_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowB8, unit, level);
}

int32_t OVDev_KB12_Count() { return Count(kRowKB12); }
// If knob A holds 3, the first call gives 3 and the next 0, unless a report came in between. Two
// callers polling the same unit would therefore split the movement between them.
int32_t OVDev_KB12_GetState(int32_t unit, int16_t* deltaA, int16_t* deltaB, int16_t* deltaC,
                            int16_t* deltaD, uint8_t* buttons) {
  return ReadState<OVDev_KB12Input>(kRowKB12, unit, [&](OVDev_KB12Input& s) {
    TakeDelta(s.knobs[0], deltaA);
    TakeDelta(s.knobs[1], deltaB);
    TakeDelta(s.knobs[2], deltaC);
    TakeDelta(s.knobs[3], deltaD);
    Copy(s.buttons, buttons);
  });
}
int32_t OVDev_KB12_SetLeds(int32_t unit, uint8_t leds) { return SendLeds(kRowKB12, unit, leds); }

int32_t OVDev_S8_Count() { return Count(kRowS8); }
int32_t OVDev_S8_GetSwitches(int32_t unit, uint8_t* switches) {
  return ReadState<OVDev_S8Input>(kRowS8, unit, [&](OVDev_S8Input& s) { Copy(s.switches, switches); });
}
int32_t OVDev_S8_SetLeds(int32_t unit, uint8_t leds) { return SendLeds(kRowS8, unit, leds); }
int32_t OVDev_S8_GetBrightness(int32_t unit, uint16_t* level) {
  return ReadBrightness(kRowS8, unit, level);
}
int32_t OVDev_S8_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowS8, unit, level);
}

int32_t OVDev_GTW_Count() { return Count(kRowGTW); }
// The wheel movement is taken and cleared, while the switches are only copied and read the same
// next time.
int32_t OVDev_GTW_GetState(int32_t unit, int16_t* wheelDelta, uint8_t* switches) {
  return ReadState<OVDev_GTWInput>(kRowGTW, unit, [&](OVDev_GTWInput& s) {
    TakeDelta(s.wheel, wheelDelta);
    Copy(s.switches, switches);
  });
}
int32_t OVDev_GTW_SetLeds(int32_t unit, uint8_t leds) { return SendLeds(kRowGTW, unit, leds); }
int32_t OVDev_GTW_GetBrightness(int32_t unit, uint16_t* level) {
  return ReadBrightness(kRowGTW, unit, level);
}
int32_t OVDev_GTW_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowGTW, unit, level);
}

int32_t OVDev_RDU_Count() { return Count(kRowRDU); }
int32_t OVDev_RDU_GetState(int32_t unit, int16_t* outerDelta, int16_t* innerDelta,
                           uint8_t* buttons) {
  return ReadState<OVDev_RDUInput>(kRowRDU, unit, [&](OVDev_RDUInput& s) {
    TakeDelta(s.outer, outerDelta);
    TakeDelta(s.inner, innerDelta);
    Copy(s.buttons, buttons);
  });
}
int32_t OVDev_RDU_SetLeds(int32_t unit, uint8_t leds) { return SendLeds(kRowRDU, unit, leds); }
int32_t OVDev_RDU_SetDisplay1(int32_t unit, const char* text) {
  return SendDisplay(kRowRDU, unit, 1, text);
}
int32_t OVDev_RDU_SetDisplay2(int32_t unit, const char* text) {
  return SendDisplay(kRowRDU, unit, 2, text);
}
int32_t OVDev_RDU_GetBrightness(int32_t unit, uint16_t* level) {
  return ReadBrightness(kRowRDU, unit, level);
}
int32_t OVDev_RDU_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowRDU, unit, level);
}

int32_t OVDev_APC_Count() { return Count(kRowAPC); }
int32_t OVDev_APC_GetState(int32_t unit, int16_t* delta1, int16_t* delta2, int16_t* delta3,
                           int16_t* delta4, int16_t* delta5, uint8_t* buttons1,
                           uint8_t* buttons2) {
  return ReadState<OVDev_APCInput>(kRowAPC, unit, [&](OVDev_APCInput& s) {
    // The order must match knobs[], as outs[k] receives knob k + 1. Null entries are allowed;
    // TakeDelta skips them and keeps their counts.
    int16_t* outs[5] = {delta1, delta2, delta3, delta4, delta5};
    for (int k = 0; k < 5; ++k) TakeDelta(s.knobs[k], outs[k]);
    Copy(s.buttons1, buttons1);
    Copy(s.buttons2, buttons2);
  });
}
int32_t OVDev_APC_SetLeds(int32_t unit, uint8_t leds) { return SendLeds(kRowAPC, unit, leds); }
int32_t OVDev_APC_SetDisplay1(int32_t unit, const char* text) {
  return SendDisplay(kRowAPC, unit, 1, text);
}
int32_t OVDev_APC_SetDisplay2(int32_t unit, const char* text) {
  return SendDisplay(kRowAPC, unit, 2, text);
}
int32_t OVDev_APC_SetDisplay3(int32_t unit, const char* text) {
  return SendDisplay(kRowAPC, unit, 3, text);
}
int32_t OVDev_APC_SetDisplay4(int32_t unit, const char* text) {
  return SendDisplay(kRowAPC, unit, 4, text);
}
int32_t OVDev_APC_SetDisplay5(int32_t unit, const char* text) {
  return SendDisplay(kRowAPC, unit, 5, text);
}
int32_t OVDev_APC_GetBrightness(int32_t unit, uint16_t* level) {
  return ReadBrightness(kRowAPC, unit, level);
}
int32_t OVDev_APC_SetBrightness(int32_t unit, int32_t level) {
  return SendBrightness(kRowAPC, unit, level);
}

// The only operation named for this model; its levers and switches come through the input callback
// or OVDev_GetInput.
int32_t OVDev_TL6_Count() { return Count(kRowTL6); }

// ---------------------------------------------------------------------------------------
// Any model by its code.

int32_t OVDev_SetLeds(int32_t model, int32_t unit, uint8_t leds) {
  const int row = ModelRowOfCode(model);
  // A report id of 0 marks a model without LEDs. The row is tested first, since a negative one
  // must not index kModels.
  if (row < 0 || kModels[row].leds.id == 0) return OVDEV_BAD_INDEX;
  return SendLeds(row, unit, leds);
}

int32_t OVDev_SetDisplay(int32_t model, int32_t unit, int32_t display, const char* text) {
  const int row = ModelRowOfCode(model);
  // The display number is checked before it is used as an index: 0 would look at displays[-1]. An
  // id of 0 marks a display this model lacks.
  if (row < 0 || display < 1 || display > kMaxDisplays || kModels[row].displays[display - 1].id == 0)
    return OVDEV_BAD_INDEX;
  return SendDisplay(row, unit, display, text);
}

int32_t OVDev_SetBrightness(int32_t model, int32_t unit, int32_t level) {
  const int row = ModelRowOfCode(model);
  if (row < 0 || kModels[row].brightness.id == 0) return OVDEV_BAD_INDEX;
  return SendBrightness(row, unit, level);
}

int32_t OVDev_GetInput(int32_t model, int32_t unit, void* record, int32_t size) {
  const int row = ModelRowOfCode(model);
  // A larger buffer is fine, a smaller one is refused whole: for OV-APC, with its 12-byte record,
  // size 10 copies nothing and size 20 fills the first 12 bytes.
  if (row < 0 || record == nullptr || size < kModels[row].recordSize) return OVDEV_BAD_INDEX;
  return WithUnit(row, unit, [&](UnitDriver& d) {
    const bool present =
        d.withState([&](void* state) { std::memcpy(record, state, kModels[row].recordSize); });
    return present ? OVDEV_OK : OVDEV_NOT_PRESENT;
  });
}

// ---------------------------------------------------------------------------------------
// Every model with a brightness setting at once.

int32_t OVDev_SetBrightnessAll(int32_t level) {
  // Opens no batch itself, so a caller that wants a single wake-up for all units wraps the call in
  // an OVDev_Batch.
  int32_t queued = 0;
  for (int row = 0; row < kModelCount; ++row) {
    if (kModels[row].brightness.id == 0) continue;
    for (int slot = 0; slot < kModels[row].slots; ++slot) {
      UnitDriver* driver = SlotDriver(row, slot);
      // An unplugged unit is passed the level too but not counted, because its queue call answers
      // false.
      if (driver != nullptr && QueueBrightness(row, *driver, level)) ++queued;
    }
  }
  return queued;
}

int32_t OVDev_GetFirstBrightness(uint16_t* level) {
  // readOrder ranks the models from 1, apart from their row order, so each place is looked up
  // among all rows. A row with readOrder 0 matches no place and is never asked.
  for (int place = 1; place <= kModelCount; ++place) {
    for (int row = 0; row < kModelCount; ++row) {
      if (kModels[row].brightness.readOrder != place) continue;
      // Unplugged units are passed over: with slot 0 unplugged and slot 2 present, slot 2 is read.
      // A model without any present unit leaves the turn to the next place.
      const int slot = FirstPresentSlot(row);
      // The first model with a unit answers, even when its read fails.
      if (slot >= 0) return ReadBrightness(row, slot, level);
    }
  }
  return OVDEV_NOT_PRESENT;
}
