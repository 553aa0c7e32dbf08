// What the device layer costs the simulator: a Set operation while the module does not
// answer (it must never wait for it), and eleven idle units.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "device/hid/backend_select.h"
#include "device/models.h"
#include "device/ovdev.h"
#include "fake_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Per-call latency percentiles of op, timed one call at a time.
template <class Op>
void TimeCalls(benchmark::State& state, Op op) {
  std::vector<double> ns;
  ns.reserve(1 << 20);
  int i = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(op(i++));
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) { return ns[static_cast<size_t>(q * static_cast<double>(ns.size() - 1))]; };
  state.counters["p50_ns"] = at(0.50);
  state.counters["p99_ns"] = at(0.99);
  state.counters["max_ns"] = ns.back();
}

// One unit whose feature reports hang in the device: the writer is stuck on its first
// send, the queue fills to its limit, and every further call drops (keeping the newest).
void StalledSet(benchmark::State& state, uint16_t product) {
  xpov::testing::FakeBackend fake;
  xpov::hid::SetBackendForTesting(&fake);
  auto unit = fake.add("/dev/hidraw0", product);
  unit->setStall(true);
  OVDev_Open(nullptr);
  if (product == OVDEV_PRODUCT_B8)
    TimeCalls(state, [](int i) { return OVDev_B8_SetLeds(0, static_cast<uint8_t>(i)); });
  else
    TimeCalls(state, [](int) { return OVDev_R8_SetNumericDisplay(0, "118.00"); });
  unit->setStall(false);  // lets CloseAll drain
  OVDev_CloseAll();
  xpov::hid::SetBackendForTesting(nullptr);
}

void BM_SetLedsStalledSharedHandle(benchmark::State& state) { StalledSet(state, OVDEV_PRODUCT_B8); }
void BM_SetDisplayStalledOwnHandle(benchmark::State& state) { StalledSet(state, OVDEV_PRODUCT_R8); }
BENCHMARK(BM_SetLedsStalledSharedHandle);
BENCHMARK(BM_SetDisplayStalledOwnHandle);

// A healthy unit for comparison: the writer takes reports as fast as they come.
void BM_SetLedsHealthy(benchmark::State& state) {
  xpov::testing::FakeBackend fake;
  xpov::hid::SetBackendForTesting(&fake);
  fake.add("/dev/hidraw0", OVDEV_PRODUCT_B8);
  OVDev_Open(nullptr);
  TimeCalls(state, [](int i) { return OVDev_B8_SetLeds(0, static_cast<uint8_t>(i)); });
  OVDev_CloseAll();
  xpov::hid::SetBackendForTesting(nullptr);
}
BENCHMARK(BM_SetLedsHealthy);

// One unit of every model connected, nobody touching them, for 10 s of wall time.
int32_t Ignore(int32_t, int32_t, const void*) { return 0; }
void BM_ElevenIdleUnitsFor10s(benchmark::State& state) {
  xpov::testing::FakeBackend fake;
  xpov::hid::SetBackendForTesting(&fake);
  for (const auto& m : xpov::device::kModels)
    fake.add("/dev/hidraw" + std::to_string(m.code), m.productId);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&Ignore);
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    cpu = ProcessCpuSeconds() - before;
  }
  state.counters["process_cpu_ms"] = cpu * 1000.0;
  state.counters["threads"] = xpov::testing::ThreadCount();
  OVDev_CloseAll();
  xpov::hid::SetBackendForTesting(nullptr);
}
BENCHMARK(BM_ElevenIdleUnitsFor10s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
