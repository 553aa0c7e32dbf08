// Waiting in the rig's tests: on a condition, never for a fixed time. The guest runs under
// software emulation, often on a busy machine, so the limit is only a safety net for a
// fault that never comes right; a slow machine must not reach it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace xpov::testing {

inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// Polls done() until it holds; false once the limit has passed.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = kPatience) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace xpov::testing
