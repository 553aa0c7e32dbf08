// Which OS HID backend the device layer uses, and a hook for tests to supply their own.
#pragma once

#include "device/hid/hid.h"

namespace xpov::hid {

// While set (not null), ActiveBackend() returns this backend. The caller keeps it alive.
void SetBackendForTesting(Backend* backend);

}  // namespace xpov::hid
