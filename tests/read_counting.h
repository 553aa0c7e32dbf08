// Counts the dataref reads the plugin code linked into a test program makes of the
// simulated X-Plane: the four GetData calls are defined here and hand on to the host.
// Include it in one source file of a test program only.
#pragma once

#include <atomic>

#include "sdk/xplm.h"
#include "xpsim/host_function.h"

namespace xpov::testing {
inline std::atomic<long> gHostReads{0};
}  // namespace xpov::testing

#define XPOV_COUNT_READ(ret, name, params, args)                                \
  extern "C" ret name params {                                                 \
    static auto real = xpsim::HostFunction<ret(*) params>(#name);         \
    xpov::testing::gHostReads.fetch_add(1, std::memory_order_relaxed);         \
    return real args;                                                          \
  }
XPOV_COUNT_READ(int, XPLMGetDatai, (XPLMDataRef r), (r))
XPOV_COUNT_READ(float, XPLMGetDataf, (XPLMDataRef r), (r))
XPOV_COUNT_READ(int, XPLMGetDatavi, (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_COUNT_READ(int, XPLMGetDatavf, (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
#undef XPOV_COUNT_READ
