// Client side of the simulated host's virtual HID bus (vbus_abi.h).
#pragma once

#include <memory>

#include "device/hid/hid.h"
#include "device/hid/vbus_abi.h"

namespace xpov::hid {

// api must stay valid for as long as the backend and its devices are used.
std::unique_ptr<Backend> MakeVirtualBusBackend(const XPOVVbusApi* api);

}  // namespace xpov::hid
