// The per-model collections of controllers, one slot per unit index. Main thread, except
// FindController, which the input callback also calls on reader threads.
#pragma once

#include <cstdint>

#include "bindings/sources.h"
#include "device/ovdev.h"
#include "controllers/controller.h"
#include "controllers/model_table.h"

namespace xpov {

// Size of that model's collection; 0 for codes without controllers.
int ControllerCount(int modelCode);
// The controller of that unit, or null. Any thread.
ModuleController* FindController(int modelCode, int unitIndex);

// Resizes every collection to the units the device layer holds (at enable, before the
// input callback is registered). Kept controllers keep their assignments; events still
// queued from before are discarded.
void BuildControllers();
// Resizes one model's collection to count the way BuildControllers does (also for rigs
// built without devices, in tests and benchmarks).
void ResizeControllers(int modelCode, int count);

// Empties every model's collection and discards queued events: the state before the first
// enable, for rigs built without devices and for tests.
void ClearControllers();

// Every frame: units the device layer placed since the last look (plugged in while the
// plugin runs) get their controller, and, when configure is set, their configuration
// from the settings file, drawn with the current state. A unit back in its slot after an
// unplug is configured and drawn again in the same way. Returns the number of units
// taken on.
int AddArrivedUnits(bool configure);

namespace collections_detail {
extern uint32_t gArrivalsSeen;  // main thread only
extern uint32_t gRemovalsSeen;
}  // namespace collections_detail

// Every frame: the controllers of units unplugged since the last look let go of the
// commands their controls held down. Returns the number of units.
int ReleaseGoneUnits();

// Main thread: AddArrivedUnits or ReleaseGoneUnits has units to look at.
inline bool UnitsArrived() {
  return OVDev_UnitArrivals() != collections_detail::gArrivalsSeen ||
         OVDev_UnitRemovals() != collections_detail::gRemovalsSeen;
}

// Calls f(row) for every row of the controller table that has a controller, in code order.
template <typename F>
void ForEachControllerModel(F&& f) {
  const ControllerModel* rows = ControllerModels();
  for (int r = 0; r < ControllerModelCount(); ++r)
    if (rows[r].create != nullptr) f(rows[r]);
}

// Calls f(controller) for every controller, models in code order, units in index order.
template <typename F>
void ForEachController(F&& f) {
  ForEachControllerModel([&](const ControllerModel& row) {
    const int n = ControllerCount(row.code);
    for (int unit = 0; unit < n; ++unit)
      if (ModuleController* c = FindController(row.code, unit)) f(*c);
  });
}

// Update (respectively Blank) of every controller, models 1 to 9, units in index order.
// Blanking also lets go of every command a control holds down (engine starters).
void RefreshAllControllers();
void BlankAllControllers();

}  // namespace xpov
