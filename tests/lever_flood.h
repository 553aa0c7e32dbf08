// An OV-TL6 lever swept from idle to full in one second at a given report rate, with
// the whole plugin running in the simulated X-Plane, and how late the simulator shows
// where the lever stopped. Lever A must be bound to FLAPS. Shared by the virtual-bus test
// and the kernel rig, which differ only in how a report reaches the plugin.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "xpsim/sim.h"

namespace xpov::testing {

inline constexpr const char* kFlapsRequest = "sim/flightmodel/controls/flaprqst";

struct LeverFlood {
  double lagMs = -1;     // last report to the simulator showing its position; -1: never
  long writesAfter = 0;  // flap writes from the last report until then
};

// Frames until done() holds, with real time between them for the units' threads.
inline bool RunFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    xpsim::RunFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Where lever A at this position puts the flaps once the lever has been at 0 and 255
// (the travel then spans 3 to 252 counts), and the plugin's jitter band around it.
inline double FlapsAt(int position) { return (position - 3) / 249.0; }
inline constexpr double kJitterBand = 2.5 / 249.0;
inline constexpr int kFloodEnd = 100;

// lever(position) sends one report with lever A there. The lever is first shown its whole
// travel, then, in `rate` reports over one second of real time while the simulator runs
// frames, it comes down from full to kFloodEnd, a position it reaches only at the end.
inline LeverFlood FloodLever(int rate, const std::function<void(int position)>& lever,
                             std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  LeverFlood result;
  for (int position : {255, 0, 255}) {  // each seen to arrive: the flaps start at 0
    lever(position);
    const double want = position / 255.0;
    if (!RunFramesUntil([&] { return xpsim::GetValue(kFlapsRequest) == want; }, patience))
      return result;
  }

  std::atomic<bool> sent{false};
  Clock::time_point last;
  std::thread sender([&] {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < rate; ++i) {
      std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * i / rate));
      lever(255 - (255 - kFloodEnd) * i / (rate - 1));
    }
    last = Clock::now();
    sent.store(true);
  });
  auto stopped = [] {
    return std::abs(xpsim::GetValue(kFlapsRequest) - FlapsAt(kFloodEnd)) <= kJitterBand;
  };
  long writes = -1;
  bool shown = false;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(1) + patience;
  while (Clock::now() < until) {
    xpsim::RunFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!sent.load()) continue;
    if (writes < 0) writes = xpsim::DatarefWriteCount(kFlapsRequest);
    if ((shown = stopped())) break;
  }
  sender.join();
  if (writes >= 0) result.writesAfter = xpsim::DatarefWriteCount(kFlapsRequest) - writes;
  if (shown)
    result.lagMs = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
  std::printf("lever flood at %d reports/s: the simulator showed the final position %.0f ms "
              "after the last report, %ld flap writes later\n",
              rate, result.lagMs, result.writesAfter);
  return result;
}

}  // namespace xpov::testing
