// The Windows backend: HID interfaces listed through SetupAPI, opened with CreateFileW
// and read with overlapped ReadFile; feature reports through hid.dll; arrivals and
// removals from device-interface notifications to a message-only window on a thread of
// the backend's own (CM_Register_Notification would do without the window, but Wine
// does not have it and crashes).
#ifdef _WIN32

// clang-format off: windows.h first, the others depend on it
#include <windows.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>
extern "C" {  // mingw's hid headers declare C functions without saying so
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>
#include <utility>

#include "base/guard.h"
#include "device/hid/hid_windows.h"

namespace xpov::hid {

namespace {

using win::Interface;
using win::Probe;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16 here");

constexpr wchar_t kWindowClass[] = L"OVHIDDev Notify Window";
constexpr wchar_t kWindowTitle[] = L"DevNotify";
constexpr UINT kStopMessage = WM_APP + 1;

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::string Narrow(const wchar_t* text, size_t length) {
  return win::Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// Shared both ways, as the system's own HID users open devices; existing devices only.
HANDLE OpenPath(const std::string& path, DWORD access, DWORD flags) {
  const std::u16string wide = win::Utf16(path);
  return ::CreateFileW(Wide(wide), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

bool ReadCaps(HANDLE h, HIDP_CAPS& caps) {
  PHIDP_PREPARSED_DATA data = nullptr;
  if (!::HidD_GetPreparsedData(h, &data)) return false;
  const bool ok = ::HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
  ::HidD_FreePreparsedData(data);
  return ok;
}

// First string of a string or multi-string device property; "" when there is none.
std::string DevProperty(DEVINST dev, ULONG property) {
  wchar_t buffer[1024] = {};
  ULONG type = 0;
  ULONG size = sizeof buffer - sizeof(wchar_t);  // keeps a terminator
  if (::CM_Get_DevNode_Registry_PropertyW(dev, property, &type, buffer, &size, 0) != CR_SUCCESS ||
      (type != REG_SZ && type != REG_MULTI_SZ))
    return {};
  return Narrow(buffer, ::wcsnlen(buffer, size / sizeof(wchar_t)));
}

// Where the USB device behind a HID interface is plugged in.
void LocateParent(Interface& found) {
  const std::u16string id = win::Utf16(win::InstanceIdOfPath(found.path));
  DEVINST hid = 0, parent = 0;
  if (id.empty() ||
      ::CM_Locate_DevNodeW(&hid, const_cast<wchar_t*>(Wide(id)), CM_LOCATE_DEVNODE_NORMAL) !=
          CR_SUCCESS ||
      ::CM_Get_Parent(&parent, hid, 0) != CR_SUCCESS)
    return;
  found.parentLocation = DevProperty(parent, CM_DRP_LOCATION_PATHS);
  found.parentPort = DevProperty(parent, CM_DRP_LOCATION_INFORMATION);
}

// A query handle (no access asked) is enough for attributes and capabilities, and is
// given even for devices another program holds exclusively (keyboards, mice).
Interface Describe(const std::string& path, uint16_t vendorId) {
  Interface found;
  found.path = path;
  Handle h(OpenPath(path, 0, 0));
  if (!h.valid()) {
    const DWORD error = ::GetLastError();
    found.probe = error == ERROR_ACCESS_DENIED ? Probe::kAccessDenied
                  : win::ErrorMeansGone(error) ? Probe::kVanished
                                               : Probe::kFailed;
    return found;
  }
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  if (!::HidD_GetAttributes(h.get(), &attributes)) {
    found.probe = win::ErrorMeansGone(::GetLastError()) ? Probe::kVanished : Probe::kFailed;
    return found;
  }
  found.vendorId = attributes.VendorID;
  found.productId = attributes.ProductID;
  if (found.vendorId != vendorId) return found;  // not ours: nothing more to learn
  HIDP_CAPS caps{};
  found.capsRead = ReadCaps(h.get(), caps);
  found.inputLength = found.capsRead ? caps.InputReportByteLength : 0;
  LocateParent(found);
  return found;
}

// The paths of every HID interface present now.
std::vector<std::string> ListPaths() {
  std::vector<std::string> paths;
  GUID guid;
  ::HidD_GetHidGuid(&guid);
  HDEVINFO set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  std::vector<DWORD> buffer;  // DWORD-aligned, as the detail record needs
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data)) break;
    DWORD size = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    // No size: it went away after being listed; there is no path to name it by.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    buffer.assign(size / sizeof(DWORD) + 2, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;
    const size_t room = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    paths.push_back(Narrow(detail->DevicePath, ::wcsnlen(detail->DevicePath, room)));
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return paths;
}

class WindowsDevice final : public Device {
 public:
  // sync: the handle opened without overlapping, for the synchronous hid.dll calls, which
  // wait on the handle itself and so must never share it with a pending read.
  WindowsDevice(std::string path, Handle&& sync, const HIDP_CAPS& caps, Handle&& readEvent,
                Handle&& cancelEvent)
      : path_(std::move(path)),
        sync_(std::move(sync)),
        readEvent_(std::move(readEvent)),
        cancelEvent_(std::move(cancelEvent)),
        inputLength_(caps.InputReportByteLength),
        featureLength_(caps.FeatureReportByteLength),
        report_(inputLength_ > 0 ? inputLength_ : 1, 0) {}

  ~WindowsDevice() override {
    if (pending_) {
      // The read must be over before its buffer and block go.
      DWORD n = 0;
      ::CancelIoEx(async_.get(), &overlapped_);
      ::GetOverlappedResult(async_.get(), &overlapped_, &n, TRUE);
    }
  }

  bool ids(uint16_t& vendorId, uint16_t& productId) override {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!::HidD_GetAttributes(sync_.get(), &attributes)) return false;
    vendorId = attributes.VendorID;
    productId = attributes.ProductID;
    return true;
  }

  int inputReportLength() override { return inputLength_; }

  int read(uint8_t* buffer, int length, int timeoutMs) override {
    return Read(buffer, length, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  }

  void cancel() override {
    cancelled_.store(true);
    ::SetEvent(cancelEvent_.get());  // manual reset: every later wait returns at once
  }

  bool sendFeature(const uint8_t* report, int length) override {
    if (!report || length <= 0 || length >= (1 << 14)) return false;
    // hid.dll wants a buffer of the device's feature report length.
    return WithFeatureBuffer(report, length, [&](uint8_t* buffer, int size) {
      return ::HidD_SetFeature(sync_.get(), buffer, static_cast<ULONG>(size)) != FALSE;
    });
  }

  int getFeature(uint8_t* report, int length) override {
    if (!report || length <= 0 || length >= (1 << 14)) return -1;
    bool ok = WithFeatureBuffer(report, length, [&](uint8_t* buffer, int size) {
      if (!::HidD_GetFeature(sync_.get(), buffer, static_cast<ULONG>(size))) return false;
      std::memcpy(report, buffer, static_cast<size_t>(std::min(size, length)));
      return true;
    });
    return ok ? length : -1;
  }

 private:
  // The report copied into a zeroed buffer of at least the feature report length.
  template <class F>
  bool WithFeatureBuffer(const uint8_t* report, int length, F&& use) {
    const int size = std::max(length, featureLength_);
    uint8_t local[256];
    std::vector<uint8_t> large;
    uint8_t* buffer = local;
    if (size > static_cast<int>(sizeof local)) {
      large.resize(static_cast<size_t>(size));
      buffer = large.data();
    }
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, report, static_cast<size_t>(length));
    return use(buffer, size);
  }

  int Read(uint8_t* buffer, int length, DWORD timeout) {
    if (!buffer || length <= 0) return kReadError;
    if (cancelled_.load()) return kReadWoken;
    if (gone_) {
      // As on Linux: a removed device waits for cancel() instead of failing at once.
      const DWORD r = ::WaitForSingleObject(cancelEvent_.get(), timeout);
      return r == WAIT_OBJECT_0 ? kReadWoken : r == WAIT_TIMEOUT ? kReadTimeout : kReadError;
    }
    if (!pending_) {
      const int started = StartRead();
      if (started != 0) return started;
    }
    // The wake-up first: after cancel() nothing more is delivered.
    HANDLE waits[2] = {cancelEvent_.get(), readEvent_.get()};
    const DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, timeout);
    if (r == WAIT_OBJECT_0) return kReadWoken;
    // Either way the read stays pending for the next call: nothing is lost.
    if (r == WAIT_TIMEOUT) return kReadTimeout;
    if (r != WAIT_OBJECT_0 + 1) return kReadError;
    return Finish(buffer, length);
  }

  // 0 with a read pending or done (the event set either way), else the outcome.
  int StartRead() {
    if (!async_.valid()) {
      // The overlapped handle is only for reads, so a writer's own handle never has one.
      async_.reset(OpenPath(path_, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED));
      if (!async_.valid()) return Failed(::GetLastError());
    }
    ::ResetEvent(readEvent_.get());
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = readEvent_.get();
    pending_ = true;
    if (::ReadFile(async_.get(), report_.data(), static_cast<DWORD>(report_.size()), nullptr,
                   &overlapped_))
      return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING) return 0;
    pending_ = false;
    return Failed(error);
  }

  int Finish(uint8_t* buffer, int length) {
    DWORD n = 0;
    const BOOL ok = ::GetOverlappedResult(async_.get(), &overlapped_, &n, FALSE);
    pending_ = false;
    if (!ok) return Failed(::GetLastError());
    if (n == 0) return kReadError;
    const int count = std::min(static_cast<int>(n), length);
    std::memcpy(buffer, report_.data(), static_cast<size_t>(count));
    return count;
  }

  int Failed(DWORD error) {
    if (!win::ErrorMeansGone(error)) return kReadError;
    // An aborted read of a device that still answers was not a removal.
    uint16_t vendor = 0, product = 0;
    if (error == ERROR_OPERATION_ABORTED && ids(vendor, product)) return kReadError;
    gone_ = true;
    return kReadGone;
  }

  const std::string path_;
  Handle sync_;
  Handle async_;  // the reader's only
  Handle readEvent_;
  Handle cancelEvent_;
  const int inputLength_;
  const int featureLength_;
  std::vector<uint8_t> report_;  // what a pending read writes into
  OVERLAPPED overlapped_{};
  bool pending_ = false;  // only the reading thread touches these two
  bool gone_ = false;
  std::atomic<bool> cancelled_{false};
};

class WindowsBackend final : public Backend {
 public:
  explicit WindowsBackend(uint16_t vendorId) : vendorId_(vendorId), tracker_(vendorId) {}
  ~WindowsBackend() override { stopMonitor(); }

  const char* name() const override { return "windows"; }

  std::vector<DeviceInfo> enumerate() override {
    std::vector<Interface> found;
    for (const std::string& path : ListPaths()) found.push_back(Describe(path, vendorId_));
    std::vector<DeviceInfo> out;
    std::vector<std::string> lines;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      out = tracker_.listed(found, monitorThread_.joinable());
      lines = tracker_.takeLines();
    }
    win::LogLines(lines);
    return out;
  }

  std::unique_ptr<Device> open(const std::string& path) override {
    if (!Usable(path)) return nullptr;
    Handle sync(OpenPath(path, GENERIC_READ | GENERIC_WRITE, 0));
    if (!sync.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) WarnHeld(path);
      return nullptr;
    }
    HIDP_CAPS caps{};
    if (!ReadCaps(sync.get(), caps)) return nullptr;
    Handle readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle cancelEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readEvent.valid() || !cancelEvent.valid()) return nullptr;
    return std::make_unique<WindowsDevice>(path, std::move(sync), caps, std::move(readEvent),
                                           std::move(cancelEvent));
  }

  bool startMonitor(Notify notify) override {
    stopMonitor();
    if (!notify) return false;
    notify_ = std::move(notify);
    const std::vector<std::string> present = ListPaths();
    {
      // Removals from before this point will never be told: forget those devices.
      std::lock_guard<std::mutex> lock(mutex_);
      tracker_.keepOnly(present);
    }
    {
      std::lock_guard<std::mutex> lock(startMutex_);
      window_ = nullptr;
      startState_ = 0;
    }
    monitorThread_ = std::thread([this] {
      Guarded("the hot-plug listener", [&] { MonitorLoop(); });
      std::lock_guard<std::mutex> lock(startMutex_);
      if (startState_ == 0) startState_ = -1;  // it failed before it could say so
      started_.notify_all();
    });
    std::unique_lock<std::mutex> lock(startMutex_);
    started_.wait(lock, [this] { return startState_ != 0; });
    if (startState_ > 0) return true;
    lock.unlock();
    monitorThread_.join();
    notify_ = nullptr;
    win::LogLines({"XPOV: no hot-plug notices (cannot subscribe to device notifications); "
                   "modules plugged in later are found at the next start"});
    return false;
  }

  void stopMonitor() override {
    if (!monitorThread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(startMutex_);
      if (window_) ::PostMessageW(window_, kStopMessage, 0, 0);
    }
    if (monitorThread_.get_id() == std::this_thread::get_id()) {
      // Called from a notice: the loop ends when that notice returns.
      monitorThread_.detach();
      return;
    }
    monitorThread_.join();
    notify_ = nullptr;
  }

 private:
  bool Usable(const std::string& path) {
    std::vector<std::string> lines;
    bool usable;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      usable = tracker_.pathUsable(path);
      lines = tracker_.takeLines();
    }
    win::LogLines(lines);
    return usable;
  }

  void WarnHeld(const std::string& path) {
    const Interface found = Describe(path, vendorId_);
    if (found.probe != Probe::kOk) return;
    std::string line;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      line = tracker_.accessDenied(path, found.vendorId, found.productId);
    }
    if (!line.empty()) win::LogLines({line});
  }

  void SetStarted(HWND window, int state) {
    std::lock_guard<std::mutex> lock(startMutex_);
    window_ = window;
    startState_ = state;
    started_.notify_all();
  }

  void MonitorLoop() {
    HMODULE module = nullptr;
    // The class belongs to this plugin's DLL, not to the simulator's executable.
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&WindowProc), &module);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    const bool registered = ::RegisterClassExW(&wc) != 0;
    if (!registered && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      SetStarted(nullptr, -1);
      return;
    }
    HWND window = ::CreateWindowExW(0, kWindowClass, kWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, module, nullptr);
    HDEVNOTIFY subscription = nullptr;
    if (window) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      DEV_BROADCAST_DEVICEINTERFACE_W filter{};
      filter.dbcc_size = sizeof filter;
      filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
      ::HidD_GetHidGuid(&filter.dbcc_classguid);
      subscription = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    if (subscription) {
      SetStarted(window, 1);
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
      ::UnregisterDeviceNotification(subscription);
    } else {
      SetStarted(nullptr, -1);
    }
    if (window) ::DestroyWindow(window);
    if (registered) ::UnregisterClassW(kWindowClass, module);
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kStopMessage) {
      ::PostQuitMessage(0);
      return 0;
    }
    if (message != WM_DEVICECHANGE) return ::DefWindowProcW(window, message, wParam, lParam);
    auto* self = reinterpret_cast<WindowsBackend*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Only these two carry a broadcast header.
    if (self && lParam && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
      const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
      const win::Notice notice = win::NoticeOf(wParam, header->dbch_devicetype);
      if (notice != win::Notice::kNone) {
        const auto* di = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        const size_t room =
            di->dbcc_size > offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)
                ? (di->dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(wchar_t)
                : 0;
        // Whatever one notice costs, the listener goes on with the next.
        Guarded("the hot-plug listener",
                [&] { self->Notified(notice, Narrow(di->dbcc_name, ::wcsnlen(di->dbcc_name, room))); });
      }
    }
    return TRUE;
  }

  void Notified(win::Notice notice, const std::string& path) {
    DeviceInfo info;
    bool tell;
    std::vector<std::string> lines;
    const Interface found = notice == win::Notice::kArrival ? Describe(path, vendorId_) : Interface{};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tell = notice == win::Notice::kArrival ? tracker_.arrived(found, info)
                                             : tracker_.removed(path, info);
      lines = tracker_.takeLines();
    }
    win::LogLines(lines);
    if (tell) notify_(notice == win::Notice::kArrival, info);
  }

  const uint16_t vendorId_;
  std::mutex mutex_;  // tracker_: the caller's thread and the monitor's
  win::Tracker tracker_;

  Notify notify_;
  std::thread monitorThread_;
  std::mutex startMutex_;
  std::condition_variable started_;
  HWND window_ = nullptr;
  int startState_ = 0;  // 0 starting, 1 listening, -1 failed
};

}  // namespace

std::unique_ptr<Backend> MakeWindowsHidBackend() {
  return MakeWindowsHidBackend(static_cast<uint16_t>(XPOV_VENDOR_ID));
}

std::unique_ptr<Backend> MakeWindowsHidBackend(uint16_t vendorId) {
  return std::make_unique<WindowsBackend>(vendorId);
}

}  // namespace xpov::hid

#endif  // _WIN32
