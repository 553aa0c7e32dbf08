// Turning one input record into control changes, and the event ring, without devices.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "controllers/panels.h"
#include "device/ovdev.h"

using namespace xpov;

namespace {

struct Change {
  int control;
  int value;
  bool operator==(const Change&) const = default;
};

template <typename C, typename Record>
std::vector<Change> Decode(C& controller, const Record& record, int capacity = kMaxChangesPerReport,
                           int* found = nullptr) {
  ControlChange out[kMaxChangesPerReport];
  const int n = controller.DecodeReport(reinterpret_cast<const uint8_t*>(&record), out, capacity);
  if (found) *found = n;
  std::vector<Change> v;
  for (int i = 0; i < n && i < capacity; ++i) v.push_back({out[i].control, out[i].value});
  return v;
}

using Changes = std::vector<Change>;

}  // namespace

TEST(DecodeReport, EveryButtonChangeOfOneReportIsItsOwnChangeLowestBitFirst) {
  OVB8Controller b8(0);
  // Buttons 2 and 5 go down together, then come up together.
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x24}), (Changes{{2, 1}, {5, 1}}));
  EXPECT_EQ(b8.buttonBits(), 0x24);
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x24}), Changes{});  // nothing new
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x00}), (Changes{{2, 0}, {5, 0}}));
  // One goes down while another comes up in the same report.
  Decode(b8, OVDev_B8Input{0x81});
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x03}), (Changes{{1, 1}, {7, 0}}));
}

TEST(DecodeReport, SwitchesFlippedTogetherAllStayInStep) {
  OVS8Controller s8(0);
  EXPECT_EQ(Decode(s8, OVDev_S8Input{0xFF}),
            (Changes{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
  EXPECT_EQ(Decode(s8, OVDev_S8Input{0x5A}), (Changes{{0, 0}, {2, 0}, {5, 0}, {7, 0}}));
  EXPECT_EQ(s8.switchBits(), 0x5A);
}

TEST(DecodeReport, KnobCountsComeFirstAndEachCountOnce) {
  OVKB12Controller kb(0);
  OVDev_KB12Input r{};
  r.knobs[0] = 2;
  r.knobs[2] = -3;
  r.buttons = 0x09;
  EXPECT_EQ(Decode(kb, r), (Changes{{8, 2}, {10, -3}, {0, 1}, {3, 1}}));
  // The same counts in a new report are new movement; the buttons are unchanged.
  EXPECT_EQ(Decode(kb, r), (Changes{{8, 2}, {10, -3}}));
  OVDev_KB12Input still{};
  still.buttons = 0x09;
  EXPECT_EQ(Decode(kb, still), Changes{});
  OVDev_KB12Input d{};
  d.knobs[3] = -32768;
  EXPECT_EQ(Decode(kb, d), (Changes{{11, -32768}, {0, 0}, {3, 0}}));
}

TEST(DecodeReport, ChangesBeyondCapacityStayPendingForTheNextReport) {
  OVB8Controller b8(0);
  int found = 0;
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x16}, 1, &found), (Changes{{1, 1}}));
  EXPECT_EQ(found, 3);
  EXPECT_EQ(b8.buttonBits(), 0x02);  // only what was taken is remembered
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x16}, 0, &found), Changes{});
  EXPECT_EQ(found, 2);
  EXPECT_EQ(Decode(b8, OVDev_B8Input{0x16}), (Changes{{2, 1}, {4, 1}}));

  // A knob count that finds no room is gone: it is movement of that report only.
  OVKB12Controller kb(0);
  OVDev_KB12Input r{};
  r.knobs[1] = 4;
  r.buttons = 0x01;
  EXPECT_EQ(Decode(kb, r, 1, &found), (Changes{{9, 4}}));
  EXPECT_EQ(found, 2);
  r.knobs[1] = 0;
  EXPECT_EQ(Decode(kb, r), (Changes{{0, 1}}));
}

TEST(EventQueue, FullRingDropsNewEventsAndKeepsQueuedOnes) {
  static ControlEventQueue q;  // large: keep it off the stack
  q.discardAll();
  const unsigned before = q.dropped();
  for (int i = 0; i < ControlEventQueue::kCapacity; ++i)
    ASSERT_TRUE(q.push(ControlEvent{OVDEV_MODEL_B8, 0, i, i * 7}));
  EXPECT_EQ(q.freeSlots(), 0);
  EXPECT_FALSE(q.push(ControlEvent{OVDEV_MODEL_B8, 0, 999, 999}));
  EXPECT_FALSE(q.push(ControlEvent{OVDEV_MODEL_B8, 0, 998, 998}));
  EXPECT_EQ(q.dropped() - before, 2u);

  ControlEvent e;
  for (int i = 0; i < ControlEventQueue::kCapacity; ++i) {
    ASSERT_TRUE(q.pop(e));
    EXPECT_EQ(e.control, i);
    EXPECT_EQ(e.value, i * 7);
  }
  EXPECT_FALSE(q.pop(e));
  EXPECT_EQ(q.size(), 0);

  // Wraps around cleanly after the full ring.
  ASSERT_TRUE(q.push(ControlEvent{OVDEV_MODEL_S8, 3, 1, 0}));
  ASSERT_TRUE(q.pop(e));
  EXPECT_EQ(e.modelCode, OVDEV_MODEL_S8);
  EXPECT_EQ(e.unitIndex, 3);
}

TEST(EventQueue, DiscardForgetsEverythingQueued) {
  static ControlEventQueue q;
  for (int i = 0; i < 5; ++i) q.push(ControlEvent{OVDEV_MODEL_B8, 0, i, 1});
  q.discardAll();
  ControlEvent e;
  EXPECT_FALSE(q.pop(e));
  EXPECT_EQ(q.freeSlots(), ControlEventQueue::kCapacity);
  q.push(ControlEvent{OVDEV_MODEL_B8, 1, 6, 1});
  ASSERT_TRUE(q.pop(e));
  EXPECT_EQ(e.control, 6);
}

TEST(ModuleInputCallback, ReportsWithoutControllerOrRecordAreDropped) {
  // No device layer is open, so every collection is empty.
  BuildControllers();
  const int before = EventQueue().size();
  const OVDev_B8Input b8{0xFF};
  const OVDev_TRXInput trx{5, 1};
  EXPECT_EQ(ModuleInputCallback(OVDEV_MODEL_B8, 0, &b8), 1);
  EXPECT_EQ(ModuleInputCallback(OVDEV_MODEL_TRX, 0, &trx), 1);
  EXPECT_EQ(ModuleInputCallback(OVDEV_MODEL_B8, 0, nullptr), 1);
  EXPECT_EQ(ModuleInputCallback(11, 0, &b8), 1);
  EXPECT_EQ(EventQueue().size(), before);
  EXPECT_EQ(DrainControlEvents(), 0);
  EXPECT_EQ(ControllerCount(0), 0);
  EXPECT_EQ(ControllerCount(10), 0);
  EXPECT_EQ(FindController(OVDEV_MODEL_TRX, 0), nullptr);
  EXPECT_EQ(FindController(OVDEV_MODEL_B8, -1), nullptr);
}
