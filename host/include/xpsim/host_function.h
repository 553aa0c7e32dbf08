// For test and benchmark programs that define an SDK function themselves to count the
// calls the plugin code linked into them makes: the simulated X-Plane's own definition,
// to hand each call on to. On Linux the next definition after the program's (RTLD_NEXT);
// on Windows the one XPLM_64.dll exports.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace xpsim {

template <typename F>
F HostFunction(const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("XPLM_64.dll"), name)));
#else
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
#endif
}

}  // namespace xpsim
