#include "device/hid/host_symbol.h"

#include <dlfcn.h>

namespace xpov::hid {

void* FindProcessSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

}  // namespace xpov::hid
