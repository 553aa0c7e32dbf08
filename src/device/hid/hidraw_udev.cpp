/*
 * Resolves libudev's functions by name at run time and hands them out as one table of function
 * pointers. LoadLibudev calls Load on first use, Load passes each symbol name with its table field
 * to Bind, and the result stays in function-local statics. A caller therefore gets either a table
 * with every pointer set or null, never a partly filled one.
 */
#include "device/hid/hidraw_udev.h"

#include <dlfcn.h>

#include <mutex>

namespace xpov::hid {

namespace {

// F is deduced from the table field, so the field's declared signature is what the raw symbol
// address is cast to. No compiler check ties it to the library's real signature.
template <typename F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

bool Load(Libudev& u) {
  void* lib = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  // The && chain stops at the first missing symbol and leaves the later fields null.
  bool ok = Bind(lib, "udev_new", u.new_) && Bind(lib, "udev_unref", u.unref) &&
            Bind(lib, "udev_enumerate_new", u.enumerate_new) &&
            Bind(lib, "udev_enumerate_add_match_subsystem", u.enumerate_add_match_subsystem) &&
            Bind(lib, "udev_enumerate_scan_devices", u.enumerate_scan_devices) &&
            Bind(lib, "udev_enumerate_get_list_entry", u.enumerate_get_list_entry) &&
            Bind(lib, "udev_enumerate_unref", u.enumerate_unref) &&
            Bind(lib, "udev_list_entry_get_next", u.list_entry_get_next) &&
            Bind(lib, "udev_list_entry_get_name", u.list_entry_get_name) &&
            Bind(lib, "udev_device_new_from_syspath", u.device_new_from_syspath) &&
            Bind(lib, "udev_device_unref", u.device_unref) &&
            Bind(lib, "udev_device_get_devnode", u.device_get_devnode) &&
            Bind(lib, "udev_device_get_syspath", u.device_get_syspath) &&
            Bind(lib, "udev_device_get_sysname", u.device_get_sysname) &&
            Bind(lib, "udev_device_get_action", u.device_get_action) &&
            Bind(lib, "udev_device_get_property_value", u.device_get_property_value) &&
            Bind(lib, "udev_device_get_parent_with_subsystem_devtype",
                 u.device_get_parent_with_subsystem_devtype) &&
            Bind(lib, "udev_monitor_new_from_netlink", u.monitor_new_from_netlink) &&
            Bind(lib, "udev_monitor_filter_add_match_subsystem_devtype",
                 u.monitor_filter_add_match_subsystem_devtype) &&
            Bind(lib, "udev_monitor_enable_receiving", u.monitor_enable_receiving) &&
            Bind(lib, "udev_monitor_get_fd", u.monitor_get_fd) &&
            Bind(lib, "udev_monitor_receive_device", u.monitor_receive_device) &&
            Bind(lib, "udev_monitor_unref", u.monitor_unref);
  // Pointers bound before the failure dangle after this, so the table must not be used once Load
  // returns false. On success the handle stays open to keep the code mapped.
  if (!ok) dlclose(lib);
  return ok;
}

}  // namespace

const Libudev* LoadLibudev() {
  static Libudev lib;
  static bool loaded = false;
  static std::once_flag once;
  // Threads racing on the first call wait here until Load has finished. A failed load is
  // remembered too and is not tried again.
  std::call_once(once, [] { loaded = Load(lib); });
  return loaded ? &lib : nullptr;
}

}  // namespace xpov::hid
