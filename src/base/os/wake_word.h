// A word that many threads sleep on and one call wakes: the writers' doorbell. A sleeper
// passes the value it saw before it last looked for work and returns once the word moved
// on; a ring changes the word and wakes, in one system call, the sleepers of the channels
// it names (a platform without channels wakes them all). A ring with nobody asleep makes
// no system call. One implementation per platform (wake_word_posix.cpp, ...).
#pragma once

#include <atomic>
#include <cstdint>

namespace xpov::os {

class WakeWord {
 public:
  uint32_t value() const { return word_.load(std::memory_order_seq_cst); }

  // Sleeps while the word still holds `seen`, at most timeoutMs (negative: no limit), on
  // the channels of `channels` (bits; 0 is taken as every channel). It may return early:
  // callers look again at what they wait for.
  void wait(uint32_t seen, uint32_t channels, int timeoutMs) {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (word_.load(std::memory_order_seq_cst) == seen)
      Sleep(word_, seen, channels == 0 ? ~0u : channels, timeoutMs);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  }

  // Moves the word on and wakes the sleepers of any channel in `channels` (0: every one).
  void ring(uint32_t channels) {
    word_.fetch_add(1, std::memory_order_seq_cst);
    // A sleeper counted after this load reads the new word before it sleeps.
    if (sleepers_.load(std::memory_order_seq_cst) > 0) Wake(word_, channels == 0 ? ~0u : channels);
  }

 private:
  static void Sleep(std::atomic<uint32_t>& word, uint32_t seen, uint32_t channels, int timeoutMs);
  static void Wake(std::atomic<uint32_t>& word, uint32_t channels);

  std::atomic<uint32_t> word_{0};
  std::atomic<int> sleepers_{0};
};

}  // namespace xpov::os
