// The Windows backend against the system's own HID devices (under Wine: its mouse and
// keyboard, vendor 0x845E), which are never offered but can be opened by path.
#include <gtest/gtest.h>

#include <windows.h>

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <atomic>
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

// A read of a device that sends nothing stays pending until cancel(), which ends it and
// every later read; a device dropped with its read pending waits for the cancellation.
TEST_F(WindowsHidSystem, PendingReadEndsAtCancel) {
  int opened = 0;
  for (const std::string& path : SystemPaths()) {
    std::unique_ptr<Device> device = backend_->open(path);
    if (!device) continue;
    ++opened;
    uint16_t vendor = 0, product = 0;
    ASSERT_TRUE(device->ids(vendor, product)) << path;
    EXPECT_NE(vendor, 0) << path;
    ASSERT_GT(device->inputReportLength(), 0) << path;
    std::atomic<int> result{1};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
      uint8_t buffer[256];
      reading = true;
      result = device->read(buffer, device->inputReportLength());
    });
    while (!reading) std::this_thread::yield();
    device->cancel();  // just before the wait or in it: either way the read ends woken
    reader.join();
    EXPECT_EQ(result.load(), kReadWoken) << path;
    uint8_t buffer[256];
    EXPECT_EQ(device->read(buffer, sizeof buffer), kReadWoken) << path;
  }
  if (opened == 0) GTEST_SKIP() << "no HID device here opens for reading";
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
