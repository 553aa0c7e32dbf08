#include <dlfcn.h>

#include <atomic>

#include "base/os/module_pin.h"

namespace xpov {

bool PinOwnModule() {
  static std::atomic<bool> pinned{false};
  if (pinned.load(std::memory_order_acquire)) return true;
  // The file this function was loaded from; opened again, never closed, and marked so
  // that no dlclose unmaps it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PinOwnModule), &info) == 0 || info.dli_fname == nullptr)
    return false;
  if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) return false;
  pinned.store(true, std::memory_order_release);
  return true;
}

}  // namespace xpov
