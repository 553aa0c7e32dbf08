// The event ring and a controller's input state with a real producer thread.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/gear_throttle.h"
#include "controllers/unit_config.h"
#include "controllers/panels.h"
#include "device/ovdev.h"
#include "xpsim/sim.h"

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
      if (q.push(ControlEvent{OVDEV_MODEL_B8, i & 0xFFFF, i, ~i})) ++accepted;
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
               e.modelCode == OVDEV_MODEL_B8;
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

// The quadrant's reader thread publishing reports while the main thread applies them:
// every report has all six levers at one position, so an apply that mixed two reports
// would leave the levers with different positions.
TEST(ControllerThreads, QuadrantAppliesNeverMixTwoReports) {
  xpsim::Reset();
  OVTL6Controller tl6(0);
  const int functions[] = {FLAPS, ENG_1_THROTTLE, ENG_2_MIXTURE, ENG_3_PROP_PITCH, SPEED_BRAKE,
                           ENG_4_THROTTLE};
  for (int i = 0; i < OVTL6Controller::kLevers; ++i)
    tl6.AssignFunction(static_cast<char>('A' + i), functions[i], -1, -1);
  std::atomic<bool> stop{false};
  std::atomic<int> reports{0};
  std::thread reader([&] {
    ControlChange changes[kMaxChangesPerReport];
    uint8_t position = 0;
    while (!stop.load(std::memory_order_acquire)) {
      position = static_cast<uint8_t>(position + 7);
      const OVDev_TL6Input record{
          {position, position, position, position, position, position}, 0};
      EXPECT_EQ(tl6.DecodeReport(record.levers, changes, kMaxChangesPerReport), 1);
      reports.fetch_add(1, std::memory_order_release);
    }
  });
  while (reports.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  bool whole = true;
  for (int i = 0; i < 20000 && whole; ++i) {
    const OVTL6Controller::LeverInput in = tl6.LatestInput();
    for (int l = 1; l < OVTL6Controller::kLevers; ++l)
      whole = whole && in.positions[l] == in.positions[0];
    whole = whole && in.switches == 0;
    tl6.HandleControl(0, 0);
    for (int l = 1; l < OVTL6Controller::kLevers; ++l)
      whole = whole && tl6.lever(l).lastRaw() == tl6.lever(0).lastRaw();
  }
  stop.store(true, std::memory_order_release);
  reader.join();
  EXPECT_TRUE(whole);
  EXPECT_GT(reports.load(), 0);
  EXPECT_TRUE(xpsim::Warnings().empty());
}
