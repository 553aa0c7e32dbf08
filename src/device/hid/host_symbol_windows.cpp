#include "device/hid/host_symbol.h"

#include <windows.h>

#include <psapi.h>

#include <vector>

namespace xpov::hid {

// A DLL exports its names on its own (there is no process-wide scope as with dlsym), so
// every module loaded now is asked, the program first.
void* FindProcessSymbol(const char* name) {
  const HANDLE self = GetCurrentProcess();
  std::vector<HMODULE> modules(256);
  DWORD bytes = 0;
  for (;;) {
    const DWORD room = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!K32EnumProcessModules(self, modules.data(), room, &bytes)) return nullptr;
    if (bytes <= room) break;
    modules.resize(bytes / sizeof(HMODULE));
  }
  modules.resize(bytes / sizeof(HMODULE));
  for (HMODULE m : modules)
    if (FARPROC f = GetProcAddress(m, name)) return reinterpret_cast<void*>(f);
  return nullptr;
}

}  // namespace xpov::hid
