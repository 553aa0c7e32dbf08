// The simulated host offers its virtual bus through an exported entry point; real X-Plane
// has none, and then the platform backend serves.
#include "device/hid/backend_select.h"
#ifdef _WIN32
#include "device/hid/hid_windows.h"
#else
#include "device/hid/hidraw.h"
#endif
#include "device/hid/host_symbol.h"
#include "device/hid/vbus_abi.h"
#include "device/hid/vbus_backend.h"

namespace xpov::hid {
namespace {

// Stands in when the platform backend cannot be made: no devices, no notices.
class NoDevices : public Backend {
 public:
  const char* name() const override { return "none"; }
  std::vector<DeviceInfo> enumerate() override { return {}; }
  std::unique_ptr<Device> open(const std::string&) override { return nullptr; }
  bool startMonitor(Notify) override { return false; }
  void stopMonitor() override {}
};

Backend* gTestBackend = nullptr;

// Backends live as long as the process: a device or a monitor thread may still refer to
// one while the plugin is being unloaded.
Backend* gPlatform = nullptr;
Backend* gVirtualBus = nullptr;
const XPOVVbusApi* gVirtualBusApi = nullptr;

const XPOVVbusApi* HostBus() {
  void* symbol = FindProcessSymbol(XPOV_VBUS_ENTRY);
  if (symbol == nullptr) return nullptr;
  const XPOVVbusApi* api = reinterpret_cast<XPOVVbusEntry_f>(symbol)();
  if (api == nullptr || api->abi_version != XPOV_VBUS_ABI_VERSION) return nullptr;
  return api;
}

}  // namespace

void SetBackendForTesting(Backend* backend) { gTestBackend = backend; }

void SetBackendLog(BackendLog log) {
#ifdef _WIN32
  SetWindowsHidLog(log);
#else
  SetHidrawLog(log);
#endif
}

Backend& ActiveBackend() {
  if (gTestBackend != nullptr) return *gTestBackend;
  if (const XPOVVbusApi* api = HostBus()) {
    // Only called while the layer is closed, so no device of an older bus is still open.
    if (gVirtualBus == nullptr || gVirtualBusApi != api) {
      gVirtualBus = MakeVirtualBusBackend(api).release();
      gVirtualBusApi = api;
    }
    return *gVirtualBus;
  }
  if (gPlatform == nullptr) {
#ifdef _WIN32
    gPlatform = MakeWindowsHidBackend().release();
#else
    gPlatform = MakeHidrawBackend().release();
#endif
    if (gPlatform == nullptr) gPlatform = new NoDevices;
  }
  return *gPlatform;
}

}  // namespace xpov::hid
