#include "controllers/collections.h"

#include <atomic>
#include <memory>

#include "base/guard.h"
#include "bindings/power.h"
#include "bindings/sources.h"
#include "bindings/switch_binding.h"
#include "controllers/event_queue.h"
#include "controllers/radio_select.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"

namespace xpov {

namespace {

// Slots are published one by one, so a reader thread looking up a unit while a unit that
// arrived is being added sees either no controller or a whole one. Only BuildControllers
// (no callback registered) and tests shrink a collection.
struct Collection {
  std::unique_ptr<ModuleController> owned[kMaxUnits];  // main thread only
  std::atomic<ModuleController*> slots[kMaxUnits] = {};
  std::atomic<int> count{0};
};

// Indexed by model code; a code without a controller keeps an empty collection.
Collection gCollections[kMaxModelCodes];

Collection* CollectionOf(int modelCode) {
  if (modelCode < 0 || modelCode >= kMaxModelCodes) return nullptr;
  return &gCollections[modelCode];
}

// Appends controllers up to count; false when one could not be made (it stays absent).
bool Grow(int modelCode, Collection& c, int count) {
  const ControllerModel* row = FindControllerModel(modelCode);
  if (row == nullptr) return true;
  for (int unit = c.count.load(std::memory_order_relaxed); unit < count; ++unit) {
    std::unique_ptr<ModuleController> made = Guarded(
        "adding a controller", std::unique_ptr<ModuleController>{},
        [&] { return row->create(static_cast<uint16_t>(unit)); });
    if (!made) return false;
    c.slots[unit].store(made.get(), std::memory_order_release);
    c.owned[unit] = std::move(made);
    c.count.store(unit + 1, std::memory_order_release);
  }
  return true;
}

}  // namespace

namespace collections_detail {
uint32_t gArrivalsSeen = 0;
uint32_t gRemovalsSeen = 0;
}  // namespace collections_detail

using collections_detail::gArrivalsSeen;
using collections_detail::gRemovalsSeen;

int ControllerCount(int modelCode) {
  Collection* c = CollectionOf(modelCode);
  return c ? c->count.load(std::memory_order_acquire) : 0;
}

ModuleController* FindController(int modelCode, int unitIndex) {
  Collection* c = CollectionOf(modelCode);
  if (c == nullptr || unitIndex < 0 || unitIndex >= c->count.load(std::memory_order_acquire))
    return nullptr;
  return c->slots[unitIndex].load(std::memory_order_acquire);
}

void ResizeControllers(int modelCode, int count) {
  // Buttons bound to a radio-selection value find the radios among these.
  HandRadiosToBindings();
  Collection* c = CollectionOf(modelCode);
  if (c == nullptr) return;
  if (count < 0) count = 0;
  if (count > kMaxUnits) count = kMaxUnits;
  int now = c->count.load(std::memory_order_relaxed);
  if (count < now) {
    c->count.store(count, std::memory_order_release);
    for (int unit = count; unit < now; ++unit) {
      c->slots[unit].store(nullptr, std::memory_order_release);
      c->owned[unit].reset();
    }
    return;
  }
  Grow(modelCode, *c, count);
}

void BuildControllers() {
  // What was placed before now is counted below; only later arrivals are news.
  ForEachControllerModel([](const ControllerModel& row) { OVDev_TakeNewUnits(row.code); });
  gArrivalsSeen = OVDev_UnitArrivals();
  ForEachControllerModel([](const ControllerModel& row) { OVDev_TakeGoneUnits(row.code); });
  gRemovalsSeen = OVDev_UnitRemovals();
  ForEachControllerModel(
      [](const ControllerModel& row) { ResizeControllers(row.code, OVDev_UnitSlots(row.code)); });
  // Events of the previous enable name units as they were then; the index may now belong
  // to another module.
  EventQueue().discardAll();
  ForEachController([](ModuleController& c) { c.ReadInputState(); });
}

void ClearControllers() {
  ForEachControllerModel([](const ControllerModel& row) { ResizeControllers(row.code, 0); });
  EventQueue().discardAll();
}

int AddArrivedUnits(bool configure) {
  const uint32_t arrivals = OVDev_UnitArrivals();
  if (arrivals == gArrivalsSeen) return 0;  // the every-frame case: one atomic load
  gArrivalsSeen = arrivals;
  int added = 0;
  ForEachControllerModel([&](const ControllerModel& row) {
    const uint32_t placed = OVDev_TakeNewUnits(row.code);
    Collection* c = CollectionOf(row.code);
    if (placed == 0 || c == nullptr) return;
    for (int unit = 0; unit < kMaxUnits; ++unit) {
      if ((placed & (1u << unit)) == 0) continue;
      if (!Grow(row.code, *c, unit + 1)) return;
      ModuleController* controller = FindController(row.code, unit);
      if (controller == nullptr) continue;
      if (configure) {
        LoadUnitConfiguration(row.code, unit);
        // Drawn with the current state also where the section leaves the unit as it was
        // (an OV-R1 without a function of its own, back from an unplug).
        controller->Update();
      } else {
        controller->ReadInputState();  // the first load configures it
      }
      ++added;
    }
  });
  return added;
}

int ReleaseGoneUnits() {
  const uint32_t removals = OVDev_UnitRemovals();
  if (removals == gRemovalsSeen) return 0;
  gRemovalsSeen = removals;
  int released = 0;
  ForEachControllerModel([&](const ControllerModel& row) {
    const uint32_t gone = OVDev_TakeGoneUnits(row.code);
    for (int unit = 0; unit < kMaxUnits; ++unit) {
      if ((gone & (1u << unit)) == 0) continue;
      if (ModuleController* c = FindController(row.code, unit)) {
        Guarded("releasing an unplugged unit", [&] { c->ReleaseHeldCommands(); });
        ++released;
      }
    }
  });
  return released;
}

void RefreshAllControllers() {
  // Every unit compares against one read of each variable, and what the pass queues for
  // the modules wakes their writers once, at its end.
  SourcePass pass;
  OVDev_Batch batch;
  // ForEachController's order, straight from the collections (this is the main thread,
  // which alone resizes them): the lookups cost more than many a unit's update.
  ForEachControllerModel([](const ControllerModel& row) {
    Collection* c = CollectionOf(row.code);
    if (c == nullptr) return;
    for (int unit = 0; unit < c->count.load(std::memory_order_relaxed); ++unit) {
      ModuleController* controller = c->owned[unit].get();
      // One unit that fails does not keep the others dark.
      if (controller) Guarded("refreshing a unit", [&] { controller->Update(); });
    }
  });
}

void BlankAllControllers() {
  releaseAllHeldCommands();
  ForEachController([](ModuleController& c) { Guarded("blanking a unit", [&] { c.Blank(); }); });
}

}  // namespace xpov
