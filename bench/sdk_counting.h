// Counting what a benchmark's plugin code costs the host: the SDK calls it makes (reads,
// writes, commands) and heap allocations, split into the plugin's own on the main thread,
// those made inside the host (which journals and records what the plugin does) and those of
// other threads (device threads, the modules on the virtual bus). While a log is set,
// every call is also written down (which function, handle, offset, count, and how deep in
// other calls: a plugin accessor's own reads come one deeper), so it can be replayed.
//
// Defines operator new/delete and SDK forwarders: include it in one source file of a
// benchmark program only. Calls from the plugin code linked into the program reach the
// forwarders first, and they hand on to the simulated X-Plane.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "sdk/xplm.h"
#include "xpsim/host_function.h"

namespace xpov::bench {
inline std::atomic<long> gHostReads{0};     // GetData*, FindDataRef, GetDataRefTypes
inline std::atomic<long> gHostWrites{0};    // SetData*
inline std::atomic<long> gHostCommands{0};  // key strokes and command buttons
inline std::atomic<long> gPluginAllocs{0};
inline std::atomic<long> gHostAllocs{0};
inline std::atomic<long> gThreadAllocs{0};  // on threads other than the program's first
inline thread_local int tInHost = 0;
// The thread that ran the program's start-up: the simulator's main thread in a benchmark.
inline const std::thread::id gMainThread = std::this_thread::get_id();

inline long HostCalls() { return gHostReads + gHostWrites + gHostCommands; }

enum class Sdk : unsigned char {
  GetDatai, GetDataf, GetDatad, GetDatavi, GetDatavf, GetDataRefTypes, FindDataRef,  // reads
  SetDatai, SetDataf, SetDatad, SetDatavi, SetDatavf, Command,
};
inline bool IsRead(Sdk fn) { return fn <= Sdk::FindDataRef; }

struct SdkCall {
  Sdk fn;
  bool noBuffer;       // an array call asking for the size
  int depth;           // 0: made by the plugin; 1: inside an accessor the host called...
  const void* target;  // the handle (the name's address for FindDataRef)
  int offset, count;
  // The same read: what one read per distinct source would do once a pass.
  bool SameSource(const SdkCall& o) const {
    return fn == o.fn && noBuffer == o.noBuffer && target == o.target && offset == o.offset &&
           count == o.count;
  }
};
inline std::vector<SdkCall>* gCallLog = nullptr;  // set while recording (main thread only)

struct InHost {
  InHost() { ++tInHost; }
  ~InHost() { --tInHost; }
};
}  // namespace xpov::bench

// The replaced operators pair malloc with free; GCC cannot see that once they inline.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  using namespace xpov::bench;
  (tInHost                                        ? gHostAllocs
   : std::this_thread::get_id() == gMainThread ? gPluginAllocs
                                                  : gThreadAllocs)
      .fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// log: (function, target, offset, count, noBuffer) of the call as written down.
#define XPOV_FORWARD(counter, log, ret, name, params, args)               \
  extern "C" ret name params {                                            \
    static auto real = xpsim::HostFunction<ret(*) params>(#name);      \
    xpov::bench::Count(xpov::bench::counter);                             \
    if (xpov::bench::gCallLog) xpov::bench::LogCall log;                  \
    xpov::bench::InHost scope;                                            \
    return real args;                                                     \
  }
namespace xpov::bench {
// SDK calls come from the main thread only (the host warns otherwise): a plain increment,
// not a locked one, keeps the counting from costing more than the calls it counts.
inline void Count(std::atomic<long>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
inline void LogCall(Sdk fn, const void* target, int offset = 0, int count = 0,
                    bool noBuffer = false) {
  InHost scope;  // the log's own growth is no plugin allocation
  gCallLog->push_back({fn, noBuffer, tInHost - 1, target, offset, count});
}
}  // namespace xpov::bench
using xpov::bench::Sdk;
XPOV_FORWARD(gHostReads, (Sdk::GetDatai, r), int, XPLMGetDatai, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, (Sdk::GetDataf, r), float, XPLMGetDataf, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, (Sdk::GetDatad, r), double, XPLMGetDatad, (XPLMDataRef r), (r))
XPOV_FORWARD(gHostReads, (Sdk::GetDatavi, r, o, n, !v), int, XPLMGetDatavi,
             (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostReads, (Sdk::GetDatavf, r, o, n, !v), int, XPLMGetDatavf,
             (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostReads, (Sdk::FindDataRef, p), XPLMDataRef, XPLMFindDataRef, (const char* p), (p))
XPOV_FORWARD(gHostReads, (Sdk::GetDataRefTypes, r), XPLMDataTypeID, XPLMGetDataRefTypes,
             (XPLMDataRef r), (r))
XPOV_FORWARD(gHostWrites, (Sdk::SetDatai, r), void, XPLMSetDatai, (XPLMDataRef r, int v), (r, v))
XPOV_FORWARD(gHostWrites, (Sdk::SetDataf, r), void, XPLMSetDataf, (XPLMDataRef r, float v), (r, v))
XPOV_FORWARD(gHostWrites, (Sdk::SetDatad, r), void, XPLMSetDatad, (XPLMDataRef r, double v), (r, v))
XPOV_FORWARD(gHostWrites, (Sdk::SetDatavi, r, o, n), void, XPLMSetDatavi,
             (XPLMDataRef r, int* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostWrites, (Sdk::SetDatavf, r, o, n), void, XPLMSetDatavf,
             (XPLMDataRef r, float* v, int o, int n), (r, v, o, n))
XPOV_FORWARD(gHostCommands, (Sdk::Command, nullptr, k), void, XPLMCommandKeyStroke,
             (XPLMCommandKeyID k), (k))
XPOV_FORWARD(gHostCommands, (Sdk::Command, nullptr, b), void, XPLMCommandButtonPress,
             (XPLMCommandButtonID b), (b))
XPOV_FORWARD(gHostCommands, (Sdk::Command, nullptr, -1 - b), void, XPLMCommandButtonRelease,
             (XPLMCommandButtonID b), (b))
#undef XPOV_FORWARD
