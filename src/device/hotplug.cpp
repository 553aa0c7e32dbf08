// Units coming and going while the layer is open. Notices arrive on the backend's monitor
// thread and are serialised with Open and CloseAll by the lifecycle lock.
#include <mutex>

#include "base/guard.h"
#include "device/registry.h"

namespace xpov::device {
namespace {

void Arrival(Layer& layer, const hid::DeviceInfo& device) {
  const int row = ModelRowOf(*layer.backend, device);
  if (row < 0) return;  // not one of ours
  const std::string identity =
      UpperCase(device.identity.empty() ? device.path : device.identity);
  const int known = SlotOfIdentity(row, identity);
  if (known >= 0) {
    // Back in the same port: same slot, same index, on the new device node.
    UnitDriver* driver = layer.tables[row][known].load(std::memory_order_acquire);
    driver->stop();
    driver->setPath(device.path);
    // Without its threads the unit stays unplugged, in its slot, until it comes again.
    if (Guarded("restarting a unit", false, [&] {
          driver->start();
          return true;
        })) {
      driver->setPresent(true);
      // News like an arrival: what it shows again is what it was last sent, which the
      // simulator may have left behind.
      layer.newUnits[row].fetch_or(1u << known, std::memory_order_acq_rel);
      gUnitArrivals.fetch_add(1, std::memory_order_acq_rel);
    }
    return;
  }
  const int slot = FirstFreeSlot(row, kModels[row].hotplugSlots);
  if (slot >= 0) PlaceUnit(row, slot, device);
}

bool SameUnit(const UnitDriver& driver, const std::string& identity,
              const hid::DeviceInfo& device) {
  if (device.identity.empty()) return !device.path.empty() && driver.path() == device.path;
  if (driver.identity() != identity) return false;
  // A late notice about a node the unit has already left behind is not about it.
  return device.path.empty() || driver.path() == device.path;
}

void Removal(Layer& layer, const hid::DeviceInfo& device) {
  const std::string identity = UpperCase(device.identity);
  for (int row = 0; row < kModelCount; ++row) {
    for (int slot = 0; slot < kModels[row].slots; ++slot) {
      UnitDriver* driver = layer.tables[row][slot].load(std::memory_order_acquire);
      // A unit removed before may have left this port and node to the one going now.
      if (driver == nullptr || !driver->present() || !SameUnit(*driver, identity, device))
        continue;
      // Not present first, so no Set operation queues behind the final drain.
      driver->setPresent(false);
      driver->stop();
      // The controller lets go of what the unit held down: its release will not come.
      layer.goneUnits[row].fetch_or(1u << slot, std::memory_order_acq_rel);
      gUnitRemovals.fetch_add(1, std::memory_order_acq_rel);
      return;
    }
  }
}

}  // namespace

void HandleDeviceNotice(bool arrived, const hid::DeviceInfo& device) {
  // The backend's monitor thread: a failure costs this notice, not later ones.
  Guarded(arrived ? "a device arrival" : "a device removal", [&] {
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> lock(layer.lifecycle);
    if (layer.backend == nullptr) return;
    if (arrived)
      Arrival(layer, device);
    else
      Removal(layer, device);
  });
}

}  // namespace xpov::device
