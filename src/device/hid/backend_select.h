// Which OS HID backend the device layer uses, and a hook for tests to supply their own.
#pragma once

#include "device/hid/hid.h"

namespace xpov::hid {

// While set (not null), ActiveBackend() returns this backend. The caller keeps it alive.
void SetBackendForTesting(Backend* backend);

// Where the platform backend's few messages go (a module that cannot be opened, a hot-plug
// source that cannot be had). Default: standard error. Null restores the default.
using BackendLog = void (*)(const char* line);
void SetBackendLog(BackendLog log);

}  // namespace xpov::hid
