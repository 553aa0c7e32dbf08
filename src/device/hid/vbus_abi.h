// C interface through which the simulated host (xpov-sim) offers its virtual HID bus to
// the plugin. The plugin looks the entry point up by name at OVDev_Open; real X-Plane
// has no such symbol, so the plugin then uses the platform backend. Plain C so that the
// plugin's static C++ runtime and the host's never exchange C++ objects.
#pragma once

#include <stdint.h>

extern "C" {

#define XPOV_VBUS_ABI_VERSION 2
#define XPOV_VBUS_ENTRY "XPOVSim_VirtualHidBus"

typedef struct XPOVVbusDeviceInfo {
  const char* path;
  const char* identity;
  uint16_t vendor_id;
  uint16_t product_id;
} XPOVVbusDeviceInfo;

// Return values of read() besides a byte count; the same numbers as xpov::hid::ReadOutcome.
enum { XPOV_VBUS_GONE = -1, XPOV_VBUS_ERROR = -2, XPOV_VBUS_WOKEN = -3, XPOV_VBUS_TIMEOUT = -4 };

typedef struct XPOVVbusApi {
  int abi_version;
  void* ctx;
  // Calls each() once per present device; returns how many.
  int (*enumerate)(void* ctx, void (*each)(void* user, const XPOVVbusDeviceInfo* info),
                   void* user);
  void* (*open)(void* ctx, const char* path);  // null when it cannot be opened
  void (*close)(void* ctx, void* device);
  int (*get_ids)(void* ctx, void* device, uint16_t* vendor_id, uint16_t* product_id);
  int (*input_report_length)(void* ctx, void* device);
  // Waits at most timeout_ms for a report (negative: no limit, 0: only one waiting already).
  int (*read)(void* ctx, void* device, uint8_t* buffer, int length, int timeout_ms);
  void (*cancel)(void* ctx, void* device);
  int (*send_feature)(void* ctx, void* device, const uint8_t* report, int length);  // 1 ok
  int (*get_feature)(void* ctx, void* device, uint8_t* report, int length);  // bytes or -1
  // A non-null notify starts arrival (1) and removal (0) notices on a host thread; null
  // stops them, and when that call returns no notice runs any more.
  void (*set_monitor)(void* ctx,
                      void (*notify)(void* user, int arrived, const XPOVVbusDeviceInfo* info),
                      void* user);
} XPOVVbusApi;

typedef const XPOVVbusApi* (*XPOVVbusEntry_f)(void);

}  // extern "C"
