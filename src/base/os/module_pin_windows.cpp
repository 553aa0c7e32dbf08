#include <windows.h>

#include <atomic>

#include "base/os/module_pin.h"

namespace xpov {

bool PinOwnModule() {
  static std::atomic<bool> pinned{false};
  if (pinned.load(std::memory_order_acquire)) return true;
  // The module this function lives in, pinned: FreeLibrary no longer unloads it.
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&PinOwnModule), &module))
    return false;
  pinned.store(true, std::memory_order_release);
  return true;
}

}  // namespace xpov
