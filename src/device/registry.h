// The layer's process-wide state, shared by the public operations and hot-plug handling.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "device/hid/hid.h"
#include "device/models.h"
#include "device/unit_driver.h"

namespace xpov::device {

struct Layer {
  // Serialises Open, the teardown of CloseAll, Arrival and Removal. The per-model
  // operations do not take it: slots are published atomically and a driver stays in its
  // slot until CloseAll, so they never wait behind a driver being stopped.
  std::mutex lifecycle;
  std::atomic<UnitDriver*> tables[kModelCount][kMaxSlots] = {};
  std::atomic<uint32_t> newUnits[kModelCount] = {};  // slots placed since the last look
  std::atomic<uint32_t> goneUnits[kModelCount] = {};  // slots unplugged since the last look
  hid::Backend* backend = nullptr;
  bool monitoring = false;
};

Layer& TheLayer();

// Units placed since start, counted apart from the layer so that the every-frame look
// reads one constant-initialized atomic.
extern std::atomic<uint32_t> gUnitArrivals;
extern std::atomic<uint32_t> gUnitRemovals;

// Hands one decoded record to the registered input callback (reader threads).
void DispatchInput(int32_t model, int32_t unit, const void* record);

// Hot-plug notice from the backend's monitor thread.
void HandleDeviceNotice(bool arrived, const hid::DeviceInfo& device);

// The table-driven operations behind the per-model ones, with their result codes, for a
// row that has the output (its id is not 0). Displays count from 1.
int32_t SendLeds(int row, int32_t unit, uint8_t bits);
int32_t SendDisplay(int row, int32_t unit, int display, const char* text);
int32_t SendBrightness(int row, int32_t unit, int32_t level);
int32_t ReadBrightness(int row, int32_t unit, uint16_t* level);

// The rest need the lifecycle lock.

std::string UpperCase(std::string text);
// Model row of a device of ours, from the ids it was listed with or, when those are not
// known, by opening it and asking; -1 for a device of another maker or model.
int ModelRowOf(hid::Backend& backend, const hid::DeviceInfo& device);
// Slot of the driver with this upper-cased identity in the row's table, or -1.
int SlotOfIdentity(int row, const std::string& identity);
// First empty slot among slots 0 .. limit-1, or -1.
int FirstFreeSlot(int row, int limit);
// Creates the unit's driver (it opens the device and starts) and publishes it in the slot.
// A unit that cannot be placed (no thread to be had) leaves the slot empty: false.
bool PlaceUnit(int row, int slot, const hid::DeviceInfo& device);

}  // namespace xpov::device
