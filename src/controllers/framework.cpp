/*
 * Owns the controllers, one vector per model, and runs them: looks them up by model code and unit
 * index, passes input changes to them through an event ring, and refreshes or blanks them in bulk.
 * BuildControllers sets the vectors to the device counts before input starts. From then on
 * ModuleInputCallback decodes into the ring, DrainControlEvents empties it on the main thread, and
 * RefreshAllControllers updates the outputs with one shared set of power answers per pass.
 */
#include "controllers/framework.h"

#include <cstdio>
#include <vector>

#include "controllers/autopilot_panel.h"
#include "controllers/gear_throttle.h"
#include "controllers/panels.h"
#include "controllers/radios.h"
#include "bindings/power.h"
#include "bindings/switch_binding.h"
#include "device/ovdev.h"
#include "plugin/shell.h"

namespace xpov {

void ModuleController::Attach(uint16_t unitIndex) {
  unitIndex_ = unitIndex;
  // The index is stored first because a Blank such as the OV-GTW's addresses the device by it.
  Blank();
}

// ---- Collections ------------------------------------------------------------------

namespace {

template <typename T>
struct Collection {
  std::vector<T> units;

  void resize(int count) {
    if (count < 0) count = 0;
    // Trimming from the end keeps the lower units with their index and settings: going from 3 to 1
    // leaves unit 0 untouched.
    if (static_cast<int>(units.size()) > count) units.erase(units.begin() + count, units.end());
    // Growing may move the controllers to new storage, so pointers from find do not outlast a
    // resize, and no callback may run meanwhile.
    units.reserve(count);
    while (static_cast<int>(units.size()) < count)
      units.push_back(T(static_cast<uint16_t>(units.size())));
  }
  ModuleController* find(int unitIndex) {
    if (unitIndex < 0 || unitIndex >= static_cast<int>(units.size())) return nullptr;
    return &units[unitIndex];
  }
  int count() const { return static_cast<int>(units.size()); }
};

struct Collections {
  Collection<OVR1Controller> r1;
  Collection<OVB8Controller> b8;
  Collection<OVS8Controller> s8;
  Collection<OVGTWController> gtw;
  Collection<OVRDUController> rdu;
  Collection<OVAPCController> apc;
  Collection<OVKB12Controller> kb12;
  Collection<OVR8Controller> r8;
  Collection<OVTL6Controller> tl6;
};

Collections& All() {
  static Collections collections;
  return collections;
}

ControlEventQueue& Queue() {
  static ControlEventQueue queue;
  return queue;
}

unsigned g_reportedDrops = 0;  // main thread only

void TraceDroppedEvents() {
  const unsigned dropped = Queue().dropped();
  if (dropped == g_reportedDrops) return;
  // Stored even when nothing is printed, so drops counted at another debug level are not announced
  // later as new.
  g_reportedDrops = dropped;
  if (Shell().debugLevel != 1) return;
  char line[120];
  snprintf(line, sizeof line, "XPOV: control event queue full, %u events dropped so far",
           dropped);
  LogLine(line, true);
}

}  // namespace

int ControllerCount(int modelCode) {
  Collections& c = All();
  switch (modelCode) {
    case kModelR1: return c.r1.count();
    case kModelB8: return c.b8.count();
    case kModelS8: return c.s8.count();
    case kModelGTW: return c.gtw.count();
    case kModelRDU: return c.rdu.count();
    case kModelAPC: return c.apc.count();
    case kModelKB12: return c.kb12.count();
    case kModelR8: return c.r8.count();
    case kModelTL6: return c.tl6.count();
    default: return 0;
  }
}

// Null covers both an unknown model and an index outside the collection, such as an event for a
// unit that has since gone.
ModuleController* FindController(int modelCode, int unitIndex) {
  Collections& c = All();
  switch (modelCode) {
    case kModelR1: return c.r1.find(unitIndex);
    case kModelB8: return c.b8.find(unitIndex);
    case kModelS8: return c.s8.find(unitIndex);
    case kModelGTW: return c.gtw.find(unitIndex);
    case kModelRDU: return c.rdu.find(unitIndex);
    case kModelAPC: return c.apc.find(unitIndex);
    case kModelKB12: return c.kb12.find(unitIndex);
    case kModelR8: return c.r8.find(unitIndex);
    case kModelTL6: return c.tl6.find(unitIndex);
    default: return nullptr;
  }
}

void ResizeControllers(int modelCode, int count) {
  Collections& c = All();
  switch (modelCode) {
    case kModelR1: c.r1.resize(count); break;
    case kModelB8: c.b8.resize(count); break;
    case kModelS8: c.s8.resize(count); break;
    case kModelGTW: c.gtw.resize(count); break;
    case kModelRDU: c.rdu.resize(count); break;
    case kModelAPC: c.apc.resize(count); break;
    case kModelKB12: c.kb12.resize(count); break;
    case kModelR8: c.r8.resize(count); break;
    case kModelTL6: c.tl6.resize(count); break;
    default: break;
  }
}

void BuildControllers() {
  ResizeControllers(kModelR1, OVDev_R1_Count());
  ResizeControllers(kModelR8, OVDev_R8_Count());
  ResizeControllers(kModelB8, OVDev_B8_Count());
  ResizeControllers(kModelS8, OVDev_S8_Count());
  ResizeControllers(kModelGTW, OVDev_GTW_Count());
  ResizeControllers(kModelAPC, OVDev_APC_Count());
  ResizeControllers(kModelRDU, OVDev_RDU_Count());
  ResizeControllers(kModelKB12, OVDev_KB12_Count());
  ResizeControllers(kModelTL6, OVDev_TL6_Count());
  // Events of the previous enable name units as they were then; the index may now belong
  // to another module.
  Queue().discardAll();
  // Runs after every resize, and for kept controllers too: resizing does not touch their
  // remembered switch positions, which may have gone stale since the last enable.
  for (int model = kFirstControllerModel; model <= kLastControllerModel; ++model)
    for (int unit = 0; unit < ControllerCount(model); ++unit)
      FindController(model, unit)->ReadInputState();
}

// ---- Event ring -------------------------------------------------------------------

bool ControlEventQueue::push(const ControlEvent& event) {
  if (count_.load(std::memory_order_acquire) >= kCapacity) {
    countDropped(1);
    return false;
  }
  entries_[writeIndex_] = event;
  writeIndex_ = (writeIndex_ + 1) % kCapacity;
  // Release publishes the entry written above: a consumer that sees the new count also sees the
  // whole event.
  count_.fetch_add(1, std::memory_order_release);
  return true;
}

bool ControlEventQueue::pop(ControlEvent& event) {
  if (count_.load(std::memory_order_acquire) <= 0) return false;
  event = entries_[readIndex_];
  readIndex_ = (readIndex_ + 1) % kCapacity;
  // Only now may the producer reuse the entry.
  count_.fetch_sub(1, std::memory_order_release);
  return true;
}

int ControlEventQueue::freeSlots() const {
  return kCapacity - count_.load(std::memory_order_acquire);
}

void ControlEventQueue::discardAll() {
  readIndex_ = writeIndex_;
  count_.store(0, std::memory_order_release);
}

ControlEventQueue& EventQueue() { return Queue(); }

int32_t ModuleInputCallback(int32_t modelCode, int32_t unitIndex, const void* record) {
  if (record == nullptr) return 1;
  const int unit = unitIndex & 0xFFFF;
  ModuleController* controller = FindController(modelCode, unit);
  if (controller == nullptr) return 1;

  ControlEventQueue& queue = Queue();
  int capacity = queue.freeSlots();
  // The smaller of ring room and array size. With a full ring it is 0, and the record is still
  // decoded so that its changes can be counted.
  if (capacity > kMaxChangesPerReport) capacity = kMaxChangesPerReport;
  ControlChange changes[kMaxChangesPerReport];
  const int found =
      controller->DecodeReport(static_cast<const uint8_t*>(record), changes, capacity);
  const int taken = found < capacity ? found : capacity;
  for (int i = 0; i < taken; ++i)
    queue.push(ControlEvent{modelCode, unit, changes[i].control, changes[i].value});
  // A button or switch change that did not fit is found again in the unit's next report, so the
  // dropped total can include changes that still arrive later.
  if (found > taken) queue.countDropped(found - taken);
  return 1;
}

int DrainControlEvents() {
  ControlEventQueue& queue = Queue();
  int handled = 0;
  ControlEvent event;
  // Bounded, so a producer that never pauses cannot hold the frame.
  for (int i = 0; i < ControlEventQueue::kCapacity && queue.pop(event); ++i) {
    if (ModuleController* c = FindController(event.modelCode, event.unitIndex))
      c->HandleControl(event.control, event.value);
    ++handled;
  }
  TraceDroppedEvents();
  return handled;
}

namespace {

template <typename F>
void ForEachController(F&& f) {
  for (int model = kFirstControllerModel; model <= kLastControllerModel; ++model) {
    const int n = ControllerCount(model);
    for (int unit = 0; unit < n; ++unit)
      if (ModuleController* c = FindController(model, unit)) f(*c);
  }
}

}  // namespace

namespace {

// Remembers the power answers during one refresh pass, one slot for each value of requireAvionics.
struct PowerPass {
  bool active = false;
  int known[2] = {-1, -1};  // per requireAvionics: -1 not asked yet, else 0/1
};
PowerPass g_powerPass;  // main thread only

}  // namespace

bool PanelPowered(bool requireAvionics) {
  // Outside a pass, as when Configure calls Refresh, nothing is remembered and the question is
  // asked afresh.
  if (!g_powerPass.active) return isPanelPowered(requireAvionics);
  // A reference, so the answer stored below stays for the pass: the first OV-GTW to ask with false
  // fills known[0], and later ones read it.
  int& known = g_powerPass.known[requireAvionics ? 1 : 0];
  if (known < 0) known = isPanelPowered(requireAvionics) ? 1 : 0;
  return known == 1;
}

void RefreshAllControllers() {
  // Both answers start as not asked, so a power change since the last pass is noticed.
  g_powerPass = PowerPass{true, {-1, -1}};
  ForEachController([](ModuleController& c) { c.Update(); });
  // Ended after the last controller, or later single refreshes would get this pass's answers.
  g_powerPass.active = false;
}

void BlankAllControllers() {
  ReleaseAllHeldCommands();
  ForEachController([](ModuleController& c) { c.Blank(); });
}

void ReapplyAllLeverFunctions() {
  Collections& c = All();
  // Goes through the typed vector because ReapplyLeverFunctions is not part of ModuleController.
  for (OVTL6Controller& quadrant : c.tl6.units) quadrant.ReapplyLeverFunctions();
}

}  // namespace xpov
