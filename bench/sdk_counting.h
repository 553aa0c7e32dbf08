// Counting what a benchmark's plugin code costs the host: the SDK calls it makes (reads,
// writes, commands) and heap allocations, split into the plugin's own and those made
// inside the host (which journals and records what the plugin does).
//
// Defines operator new/delete and SDK forwarders: include it in one source file of a
// benchmark program only. Calls from the plugin code linked into the program reach the
// forwarders first, and they hand on to the simulated X-Plane.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sdk/xplm.h"

namespace xpov::bench {
inline std::atomic<long> gHostReads{0};     // GetData*, FindDataRef, GetDataRefTypes
inline std::atomic<long> gHostWrites{0};    // SetData*
inline std::atomic<long> gHostCommands{0};  // key strokes and command buttons
inline std::atomic<long> gPluginAllocs{0};
inline std::atomic<long> gHostAllocs{0};
inline thread_local int tInHost = 0;

inline long HostCalls() { return gHostReads + gHostWrites + gHostCommands; }

struct InHost {
  InHost() { ++tInHost; }
  ~InHost() { --tInHost; }
};

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace xpov::bench

// The replaced operators pair malloc with free; GCC cannot see that once they inline.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  (xpov::bench::tInHost ? xpov::bench::gHostAllocs : xpov::bench::gPluginAllocs)
      .fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#define XPOV_FORWARD(counter, ret, name, params, args)                    \
  extern "C" ret name params {                                            \
    static auto real = xpov::bench::Next<ret(*) params>(#name);           \
    xpov::bench::counter.fetch_add(1, std::memory_order_relaxed);         \
    xpov::bench::InHost scope;                                            \
    return real args;                                                     \
  }
XPOV_FORWARD(gHostReads, int, XPLMGetDatai, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, float, XPLMGetDataf, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, int, XPLMGetDatavi, (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostReads, int, XPLMGetDatavf, (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostReads, XPLMDataRef, XPLMFindDataRef, (const char* p), (p))
XPOV_FORWARD(gHostReads, XPLMDataTypeID, XPLMGetDataRefTypes, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostWrites, void, XPLMSetDatai, (XPLMDataRef r, int v), (r, v))
XPOV_FORWARD(gHostWrites, void, XPLMSetDataf, (XPLMDataRef r, float v), (r, v))
XPOV_FORWARD(gHostWrites, void, XPLMSetDatavi, (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostWrites, void, XPLMSetDatavf, (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostCommands, void, XPLMCommandKeyStroke, (XPLMCommandKeyID k), (k))
XPOV_FORWARD(gHostCommands, void, XPLMCommandButtonPress, (XPLMCommandButtonID b), (b))
XPOV_FORWARD(gHostCommands, void, XPLMCommandButtonRelease, (XPLMCommandButtonID b), (b))
#undef XPOV_FORWARD
