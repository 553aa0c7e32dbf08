// libudev, loaded at run time so that the plugin has no hard dependency on it: where it
// is missing the backend scans sysfs and listens to the kernel's uevents itself.
#pragma once

namespace xpov::hid {

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_list_entry;
struct udev_monitor;

struct Libudev {
  udev* (*new_)(void);
  udev* (*unref)(udev*);
  udev_enumerate* (*enumerate_new)(udev*);
  int (*enumerate_add_match_subsystem)(udev_enumerate*, const char*);
  int (*enumerate_scan_devices)(udev_enumerate*);
  udev_list_entry* (*enumerate_get_list_entry)(udev_enumerate*);
  udev_enumerate* (*enumerate_unref)(udev_enumerate*);
  udev_list_entry* (*list_entry_get_next)(udev_list_entry*);
  const char* (*list_entry_get_name)(udev_list_entry*);
  udev_device* (*device_new_from_syspath)(udev*, const char*);
  udev_device* (*device_unref)(udev_device*);
  const char* (*device_get_devnode)(udev_device*);
  const char* (*device_get_syspath)(udev_device*);
  const char* (*device_get_sysname)(udev_device*);
  const char* (*device_get_action)(udev_device*);
  const char* (*device_get_property_value)(udev_device*, const char*);
  udev_device* (*device_get_parent_with_subsystem_devtype)(udev_device*, const char*, const char*);
  udev_monitor* (*monitor_new_from_netlink)(udev*, const char*);
  int (*monitor_filter_add_match_subsystem_devtype)(udev_monitor*, const char*, const char*);
  int (*monitor_enable_receiving)(udev_monitor*);
  int (*monitor_get_fd)(udev_monitor*);
  udev_device* (*monitor_receive_device)(udev_monitor*);
  udev_monitor* (*monitor_unref)(udev_monitor*);
};

// The library's functions, or null when libudev.so.1 (or one of them) is not there.
// Loaded once per process and never unloaded.
const Libudev* LoadLibudev();

}  // namespace xpov::hid
