// The event ring and a controller's input state with a real producer thread.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "controllers/panels.h"
#include "device/ovdev.h"

using namespace xpov;

TEST(EventQueueThreads, ConsumerNeverSeesAnOverwrittenOrTornEntry) {
  static ControlEventQueue q;
  q.discardAll();
  const unsigned droppedBefore = q.dropped();
  constexpr int kEvents = 200000;
  std::atomic<bool> done{false};
  int accepted = 0;

  std::thread producer([&] {
    for (int i = 0; i < kEvents; ++i)
      if (q.push(ControlEvent{kModelB8, i & 0xFFFF, i, ~i})) ++accepted;
    done.store(true, std::memory_order_release);
  });

  int received = 0;
  int last = -1;
  bool ordered = true, intact = true;
  ControlEvent e;
  for (;;) {
    if (q.pop(e)) {
      ++received;
      ordered = ordered && e.control > last;
      intact = intact && e.value == ~e.control && e.unitIndex == (e.control & 0xFFFF) &&
               e.modelCode == kModelB8;
      last = e.control;
    } else if (done.load(std::memory_order_acquire)) {
      if (!q.pop(e)) break;
      ++received;
      ordered = ordered && e.control > last;
      intact = intact && e.value == ~e.control;
      last = e.control;
    }
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(intact);
  EXPECT_EQ(received, accepted);
  EXPECT_EQ(static_cast<int>(q.dropped() - droppedBefore), kEvents - accepted);
}

// The main thread re-attaching a unit while its reader thread decodes reports: both
// write the remembered button bits, which the input lock keeps whole.
TEST(ControllerThreads, AttachAndDecodeOfOneUnitDoNotRace) {
  OVB8Controller b8(0);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    ControlChange changes[kMaxChangesPerReport];
    uint8_t bits = 0;
    while (!stop.load(std::memory_order_acquire)) {
      bits = static_cast<uint8_t>(bits * 5 + 1);
      const OVDev_B8Input record{bits};
      b8.DecodeReport(&record.buttons, changes, kMaxChangesPerReport);
    }
  });
  for (int i = 0; i < 2000; ++i) b8.Attach(0);  // no device: Attach keeps the bits it has
  stop.store(true, std::memory_order_release);
  reader.join();
  ControlChange changes[kMaxChangesPerReport];
  const OVDev_B8Input record{b8.buttonBits()};
  EXPECT_EQ(b8.DecodeReport(&record.buttons, changes, kMaxChangesPerReport), 0);
}
