// The Windows backend against the system's own HID devices (under Wine: its mouse and
// keyboard, vendor 0x845E), which are never offered but can be opened by path.
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/hid/hid_windows.h"

namespace xpov::hid {
namespace {

constexpr uint16_t kOurs = static_cast<uint16_t>(XPOV_VENDOR_ID);

// Every HID interface path, straight from SetupAPI.
std::vector<std::string> SystemPaths() {
  std::vector<std::string> paths;
  GUID guid;
  HidD_GetHidGuid(&guid);
  HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
    std::vector<DWORD> buffer(1024);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof *detail;
    if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 4000, nullptr, nullptr))
      paths.push_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

std::vector<std::string> gLines;
void Keep(const char* line) { gLines.push_back(line); }

class WindowsHidSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    gLines.clear();
    SetWindowsHidLog(&Keep);
  }
  void TearDown() override { SetWindowsHidLog(nullptr); }
  std::unique_ptr<Backend> backend_ = MakeWindowsHidBackend();
};

TEST_F(WindowsHidSystem, OffersOnlyOurModules) {
  const std::vector<std::string> all = SystemPaths();
  const std::vector<DeviceInfo> offered = backend_->enumerate();
  EXPECT_LE(offered.size(), all.size());
  for (const DeviceInfo& d : offered) {
    EXPECT_EQ(d.vendorId, kOurs) << d.path;
    EXPECT_EQ(d.path, win::Upper(d.path));
    EXPECT_FALSE(d.identity.empty()) << d.path;
  }
  EXPECT_TRUE(gLines.empty()) << gLines.front();
}

TEST_F(WindowsHidSystem, MonitorStartsAndStopsAgain) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(backend_->startMonitor([](bool, const DeviceInfo&) {}));
    backend_->stopMonitor();
  }
  EXPECT_FALSE(backend_->startMonitor(nullptr));
  backend_->stopMonitor();  // nothing running: returns at once
}

// A read of a device that sends nothing times out with a limit and stays pending (the
// next read takes it up again) until cancel(), which ends it and every later read.
TEST_F(WindowsHidSystem, PendingReadTimesOutAndEndsAtCancel) {
  int opened = 0;
  for (const std::string& path : SystemPaths()) {
    std::unique_ptr<Device> device = backend_->open(path);
    if (!device) continue;
    ++opened;
    uint16_t vendor = 0, product = 0;
    ASSERT_TRUE(device->ids(vendor, product)) << path;
    EXPECT_NE(vendor, 0) << path;
    ASSERT_GT(device->inputReportLength(), 0) << path;
    uint8_t early[256];
    for (int limit : {kReadPoll, 20, kReadPoll})
      EXPECT_EQ(device->read(early, device->inputReportLength(), limit), kReadTimeout) << path << ", " << limit;
    std::atomic<int> result{1};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
      uint8_t buffer[256];
      reading = true;
      result = device->read(buffer, device->inputReportLength(), kReadBlock);
    });
    while (!reading) std::this_thread::yield();
    device->cancel();  // just before the wait or in it: either way the read ends woken
    reader.join();
    EXPECT_EQ(result.load(), kReadWoken) << path;
    uint8_t buffer[256];
    EXPECT_EQ(device->read(buffer, sizeof buffer, kReadBlock), kReadWoken) << path;
  }
  if (opened == 0) GTEST_SKIP() << "no HID device here opens for reading";
}

// What a device-interface notice carries, as the system sends it.
LRESULT SendNotice(WPARAM event, DWORD deviceType, const std::string& path) {
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"OVHIDDev Notify Window", L"DevNotify");
  if (window == nullptr) return -1;
  const std::u16string name = win::Utf16(path);
  const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2;
  std::vector<DWORD> buffer(size / sizeof(DWORD) + 1, 0);
  auto* notice = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(buffer.data());
  notice->dbcc_size = static_cast<DWORD>(size);
  notice->dbcc_devicetype = deviceType;
  std::copy(name.begin(), name.end(), reinterpret_cast<char16_t*>(notice->dbcc_name));
  // Sent, not posted: handled on the backend's thread before this returns.
  return SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(notice));
}

// The whole way with another maker's devices: listed, opened, and their notices.
TEST_F(WindowsHidSystem, AnotherMakersDevicesGoTheWholeWay) {
  std::vector<DeviceInfo> wine;
  for (const std::string& path : SystemPaths()) {
    if (path.find("vid_845e") != std::string::npos || path.find("VID_845E") != std::string::npos)
      wine.push_back(DeviceInfo{path, "", 0x845E, 0});
  }
  if (wine.empty()) GTEST_SKIP() << "not under Wine: no devices of vendor 845e";

  std::unique_ptr<Backend> backend = MakeWindowsHidBackend(0x845E);
  std::mutex mutex;
  std::vector<std::pair<bool, DeviceInfo>> notices;
  ASSERT_TRUE(backend->startMonitor([&](bool arrived, const DeviceInfo& d) {
    std::lock_guard<std::mutex> lock(mutex);
    notices.emplace_back(arrived, d);
  }));
  const std::vector<DeviceInfo> list = backend->enumerate();
  ASSERT_EQ(list.size(), wine.size());
  std::set<std::string> identities;
  for (const DeviceInfo& d : list) {
    EXPECT_EQ(d.vendorId, 0x845E);
    EXPECT_EQ(d.path, win::Upper(d.path));
    EXPECT_FALSE(d.identity.empty());
    identities.insert(d.identity);
    std::unique_ptr<Device> device = backend->open(d.path);
    ASSERT_NE(device, nullptr) << d.path;
    uint16_t vendor = 0, product = 0;
    ASSERT_TRUE(device->ids(vendor, product));
    EXPECT_EQ(vendor, d.vendorId);
    EXPECT_EQ(product, d.productId);
  }
  EXPECT_EQ(identities.size(), list.size());

  const DeviceInfo& unit = list[0];
  const std::string lower = wine[0].path;  // the spelling SetupAPI gives; notices may differ
  EXPECT_EQ(SendNotice(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, lower), TRUE);
  EXPECT_EQ(SendNotice(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, lower), TRUE);
  EXPECT_EQ(SendNotice(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, lower), TRUE);
  EXPECT_EQ(SendNotice(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, "\\\\?\\hid#nothing#1#{x}"), TRUE);
  EXPECT_EQ(SendNotice(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, lower), TRUE);
  EXPECT_EQ(SendNotice(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, lower), TRUE);
  backend->stopMonitor();

  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(notices.size(), 2u);  // one removal, one arrival: the rest said nothing new
  EXPECT_FALSE(notices[0].first);
  EXPECT_EQ(notices[0].second.path, unit.path);
  EXPECT_EQ(notices[0].second.identity, unit.identity);
  EXPECT_TRUE(notices[1].first);
  EXPECT_EQ(notices[1].second.path, unit.path);
  EXPECT_EQ(notices[1].second.identity, unit.identity);  // back in its place
  EXPECT_EQ(notices[1].second.productId, unit.productId);
}

TEST_F(WindowsHidSystem, UnusablePathsFailCleanly) {
  EXPECT_EQ(backend_->open("\\\\?\\hid#vid_3c6f&pid_0020#7&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}"),
            nullptr);
  EXPECT_EQ(backend_->open(""), nullptr);
  const std::string longPath = "\\\\?\\hid#vid_3c6f&pid_0020#" + std::string(300, 'a') + "#{x}";
  EXPECT_EQ(backend_->open(longPath), nullptr);
  EXPECT_EQ(backend_->open(longPath), nullptr);
  ASSERT_EQ(gLines.size(), 1u);  // the long one, told once
  EXPECT_NE(gLines[0].find("more than 259"), std::string::npos) << gLines[0];
}

}  // namespace
}  // namespace xpov::hid
