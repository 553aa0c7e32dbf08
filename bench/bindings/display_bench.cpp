// What every controller update costs per shown value: refresh of every display function
// (one host read, one formatted print), a knob step (read, write, refresh) and the power
// test, against the simulated X-Plane. Also reports heap allocations per iteration, which
// must stay 0 for refresh and the power test once the values are bound.
#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "bindings/autopilot_datarefs.h"
#include "bindings/display_value.h"
#include "bindings/power.h"
#include "xpsim/sim.h"

namespace {
std::atomic<long> gAllocs{0};
}  // namespace

// The replacements below pair malloc and free themselves; GCC cannot see that once it
// inlines them into a new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace xpov;

DisplayValue gValues[kDisplayFunctionCount];

void Setup() {
  xpsim::Reset("xp12");
  forgetPowerDatarefs();
  unregisterAutopilotDatarefs();
  registerAutopilotDatarefs();
  for (int i = 0; i < kDisplayFunctionCount; ++i) {
    bindDisplayFunction(gValues[i], kDisplayFunctions[i].id);
  }
}

void ReportAllocs(benchmark::State& state, long before) {
  state.counters["allocs/iter"] = benchmark::Counter(
      static_cast<double>(gAllocs.load() - before) / static_cast<double>(state.iterations()));
}

void BM_RefreshEveryDisplayValue(benchmark::State& state) {
  Setup();
  const long before = gAllocs.load();
  for (auto _ : state) {
    for (DisplayValue& value : gValues) value.refresh();
    benchmark::DoNotOptimize(gValues[0].text());
  }
  ReportAllocs(state, before);
  state.SetItemsProcessed(state.iterations() * kDisplayFunctionCount);
}
BENCHMARK(BM_RefreshEveryDisplayValue);

void BM_TuneComFrequency(benchmark::State& state) {
  Setup();
  DisplayValue& com = gValues[displayFunctionIndex(COM1_STANDBY)];
  const long before = gAllocs.load();
  for (auto _ : state) com.tune(0, 1);
  ReportAllocs(state, before);  // neither the tuning nor the host's write journal allocates
}
BENCHMARK(BM_TuneComFrequency);

void BM_PanelPowered(benchmark::State& state) {
  Setup();
  isPanelPowered(true);  // first use looks the datarefs up
  const long before = gAllocs.load();
  for (auto _ : state) benchmark::DoNotOptimize(isPanelPowered(state.range(0) != 0));
  ReportAllocs(state, before);
}
BENCHMARK(BM_PanelPowered)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
