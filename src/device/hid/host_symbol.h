// A function the process offers by name, wherever it is defined (the simulated host's
// virtual bus entry point); null when no loaded module has it.
#pragma once

namespace xpov::hid {

void* FindProcessSymbol(const char* name);

}  // namespace xpov::hid
