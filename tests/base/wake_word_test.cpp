// The doorbell word: a ring reaches every sleeper at once, is never lost when it comes
// before the sleep, and (on Linux) leaves other channels' sleepers asleep.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/wake_word.h"

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace xpov::os;
using Clock = std::chrono::steady_clock;

TEST(WakeWord, OneRingWakesEverySleeperAndNoneIsLostBeforeItSleeps) {
  WakeWord word;
  // Rung before the sleep: the word has moved on, so the wait returns at once.
  uint32_t seen = word.value();
  word.ring(0);
  word.wait(seen, 1, -1);
  EXPECT_NE(word.value(), seen);

  // Twenty sleepers on several channels, whatever moment each falls asleep: one ring of
  // all of them ends every wait.
  seen = word.value();
  std::atomic<int> woken{0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 20; ++i)
    sleepers.emplace_back([&, i] {
      word.wait(seen, 1u << (i % 4), -1);
      woken.fetch_add(1);
    });
  word.ring(0xF);
  for (std::thread& t : sleepers) t.join();
  EXPECT_EQ(woken.load(), 20);
}

TEST(WakeWord, AWaitEndsAtItsTimeWithoutARing) {
  WakeWord word;
  const Clock::time_point start = Clock::now();
  word.wait(word.value(), 1, 30);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(29));
}

#ifdef __linux__
namespace {

// The scheduler's state letter of one of our threads ('S': asleep in a wait).
char ThreadState(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

}  // namespace

TEST(WakeWord, RingsOfOtherChannelsLeaveASleeperAsleep) {
  WakeWord word;
  const uint32_t seen = word.value();
  std::atomic<long> tid{0};
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    tid.store(syscall(SYS_gettid));
    word.wait(seen, 1u << 3, -1);
    done.store(true);
  });
  // Until it sleeps in the wait: its only blocking call.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
  while ((tid.load() == 0 || ThreadState(tid.load()) != 'S') && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  word.ring(~(1u << 3));
  // A wrong wake would end the wait at once; a busy machine only makes this look longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  word.ring(1u << 3);
  sleeper.join();
  EXPECT_TRUE(done.load());
}
#endif
