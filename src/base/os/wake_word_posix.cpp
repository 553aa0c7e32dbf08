// Linux: a futex with a bit set per sleeper, so one wake reaches only the channels rung.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "base/os/wake_word.h"

namespace xpov::os {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

namespace {

uint32_t* Address(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

void WakeWord::Sleep(std::atomic<uint32_t>& word, uint32_t seen, uint32_t channels,
                     int timeoutMs) {
  // The bit-set wait takes an absolute time on the monotonic clock.
  timespec until{};
  if (timeoutMs >= 0) {
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_nsec -= 1000000000L;
      ++until.tv_sec;
    }
  }
  syscall(SYS_futex, Address(word), FUTEX_WAIT_BITSET_PRIVATE, seen,
          timeoutMs >= 0 ? &until : nullptr, nullptr, channels);
}

void WakeWord::Wake(std::atomic<uint32_t>& word, uint32_t channels) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, nullptr, nullptr,
          channels);
}

}  // namespace xpov::os
