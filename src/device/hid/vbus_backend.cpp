#include "device/hid/vbus_backend.h"

#include <utility>

namespace xpov::hid {
namespace {

// The bus answers reads in the interface's own numbers.
static_assert(int{XPOV_VBUS_GONE} == int{kReadGone} && int{XPOV_VBUS_ERROR} == int{kReadError} &&
              int{XPOV_VBUS_WOKEN} == int{kReadWoken} && int{XPOV_VBUS_TIMEOUT} == int{kReadTimeout});

// Constructing a std::string from a null pointer is undefined, so null becomes empty text.
std::string Text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

DeviceInfo InfoOf(const XPOVVbusDeviceInfo* info) {
  DeviceInfo d;
  if (info == nullptr) return d;
  d.path = Text(info->path);
  d.identity = Text(info->identity);
  d.vendorId = info->vendor_id;
  d.productId = info->product_id;
  return d;
}

class VirtualBusDevice : public Device {
 public:
  VirtualBusDevice(const XPOVVbusApi* api, void* handle) : api_(api), handle_(handle) {}
  ~VirtualBusDevice() override { api_->close(api_->ctx, handle_); }

  bool ids(uint16_t& vendorId, uint16_t& productId) override {
    return api_->get_ids(api_->ctx, handle_, &vendorId, &productId) != 0;
  }
  int inputReportLength() override { return api_->input_report_length(api_->ctx, handle_); }
  int read(uint8_t* buffer, int length, int timeoutMs) override {
    return api_->read(api_->ctx, handle_, buffer, length, timeoutMs);
  }
  void cancel() override { api_->cancel(api_->ctx, handle_); }
  bool sendFeature(const uint8_t* report, int length) override {
    return api_->send_feature(api_->ctx, handle_, report, length) == 1;
  }
  int getFeature(uint8_t* report, int length) override {
    return api_->get_feature(api_->ctx, handle_, report, length);
  }

 private:
  const XPOVVbusApi* api_;
  void* handle_;
};

class VirtualBusBackend : public Backend {
 public:
  explicit VirtualBusBackend(const XPOVVbusApi* api) : api_(api) {}
  // The host holds this object's address as the notice argument, so notices must end before the
  // members go.
  ~VirtualBusBackend() override { stopMonitor(); }

  const char* name() const override { return "virtual bus"; }

  std::vector<DeviceInfo> enumerate() override {
    std::vector<DeviceInfo> devices;
    // A lambda without captures converts to the plain C function pointer; the vector travels
    // through user. It is a local, so the callback may run only during this call.
    api_->enumerate(
        api_->ctx,
        [](void* user, const XPOVVbusDeviceInfo* info) {
          static_cast<std::vector<DeviceInfo>*>(user)->push_back(InfoOf(info));
        },
        &devices);
    return devices;
  }

  std::unique_ptr<Device> open(const std::string& path) override {
    void* handle = api_->open(api_->ctx, path.c_str());
    if (handle == nullptr) return nullptr;
    try {
      return std::make_unique<VirtualBusDevice>(api_, handle);
    } catch (...) {  // no memory: the bus must not keep the handle open
      api_->close(api_->ctx, handle);
      throw;
    }
  }

  bool startMonitor(Notify notify) override {
    // Ends any earlier monitoring first, so that notify_ is not replaced while a host thread is
    // calling it.
    stopMonitor();
    notify_ = std::move(notify);
    monitoring_ = true;
    // A notice may arrive before this call returns, so notify_ is already in place.
    api_->set_monitor(
        api_->ctx,
        [](void* user, int arrived, const XPOVVbusDeviceInfo* info) {
          auto* self = static_cast<VirtualBusBackend*>(user);
          if (self->notify_) self->notify_(arrived != 0, InfoOf(info));
        },
        this);
    return true;
  }

  void stopMonitor() override {
    if (!monitoring_) return;
    api_->set_monitor(api_->ctx, nullptr, nullptr);  // no notice runs after this returns
    monitoring_ = false;
    notify_ = nullptr;
  }

 private:
  const XPOVVbusApi* api_;
  Notify notify_;
  bool monitoring_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeVirtualBusBackend(const XPOVVbusApi* api) {
  return std::make_unique<VirtualBusBackend>(api);
}

}  // namespace xpov::hid
