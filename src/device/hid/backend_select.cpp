// The simulated host offers its virtual bus through an exported entry point; real X-Plane
// has none, and then the platform backend serves.
#include <dlfcn.h>

#include "device/hid/backend_select.h"
#include "device/hid/hidraw.h"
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

Backend* g_testBackend = nullptr;

// Backends live as long as the process: a device or a monitor thread may still refer to
// one while the plugin is being unloaded.
Backend* g_platform = nullptr;
Backend* g_virtualBus = nullptr;
const XPOVVbusApi* g_virtualBusApi = nullptr;

const XPOVVbusApi* HostBus() {
  void* symbol = dlsym(RTLD_DEFAULT, XPOV_VBUS_ENTRY);
  if (symbol == nullptr) return nullptr;
  const XPOVVbusApi* api = reinterpret_cast<XPOVVbusEntry_f>(symbol)();
  if (api == nullptr || api->abi_version != XPOV_VBUS_ABI_VERSION) return nullptr;
  return api;
}

}  // namespace

void SetBackendForTesting(Backend* backend) { g_testBackend = backend; }

Backend& ActiveBackend() {
  if (g_testBackend != nullptr) return *g_testBackend;
  if (const XPOVVbusApi* api = HostBus()) {
    // Only called while the layer is closed, so no device of an older bus is still open.
    if (g_virtualBus == nullptr || g_virtualBusApi != api) {
      g_virtualBus = MakeVirtualBusBackend(api).release();
      g_virtualBusApi = api;
    }
    return *g_virtualBus;
  }
  if (g_platform == nullptr) {
    g_platform = MakeHidrawBackend().release();
    if (g_platform == nullptr) g_platform = new NoDevices;
  }
  return *g_platform;
}

}  // namespace xpov::hid
