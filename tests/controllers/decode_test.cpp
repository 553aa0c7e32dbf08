// Turning one input record into control changes, and the event ring, without devices.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "controllers/autopilot_panel.h"
#include "controllers/gear_throttle.h"
#include "controllers/panels.h"
#include "controllers/radios.h"
#include "decode_steps.h"
#include "device/ovdev.h"

using namespace xpov;

namespace {

using xpov::testing::Changes;
using xpov::testing::Decode;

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

// What does not fit stays unremembered and comes with the next report; a knob or wheel
// count that finds no room is gone: it is movement of that report only.
TEST(DecodeReport, ChangesBeyondCapacityComeWithTheNextReport) {
  struct Step {
    std::vector<uint8_t> record;  // the model's input record
    int capacity;
    Changes expected;
    int found = -1;  // -1: not looked at
    int bits = -1;   // the buttons remembered after it; -1: not looked at
  };
  OVB8Controller b8(0);
  OVKB12Controller kb12(0);
  OVGTWController gtw(0);
  OVRDUController rdu(0);
  OVR8Controller r8(0);
  OVAPCController apc(0);
  constexpr int kAll = kMaxChangesPerReport;
  const struct {
    const char* what;
    ModuleController& unit;
    int (*bits)(ModuleController&);
    std::vector<Step> steps;
  } cases[] = {
      {"B8: only what was taken is remembered", b8,
       [](ModuleController& c) { return int{static_cast<OVB8Controller&>(c).buttonBits()}; },
       {{{0x16}, 1, {{1, 1}}, 3, 0x02}, {{0x16}, 0, {}, 2}, {{0x16}, kAll, {{2, 1}, {4, 1}}}}},
      {"KB12: a knob count without room is gone", kb12, nullptr,
       {{{0, 0, 4, 0, 0, 0, 0, 0, 0x01}, 1, {{9, 4}}, 2}, {{0, 0, 0, 0, 0, 0, 0, 0, 0x01}, kAll, {{0, 1}}}}},
      // Wheel -2 bytes little-endian, then the switches: lever bit 0, flap switch bits 1-2.
      {"GTW: the lever and a let-go are not forgotten", gtw, nullptr,
       {{{0, 0, 0x00}, kAll, {{0, -1}}},  // the lever is known to be down
        {{5, 0, 0x03}, 1, {{2, 5}}, 3},
        // The lever was not taken, so it is still news; a held flap switch simply comes again.
        {{0, 0, 0x03}, 1, {{0, +1}}, 2},
        {{0, 0, 0x03}, kAll, {{1, -1}}},
        {{0, 0, 0x01}, 0, {}, 1},
        {{0, 0, 0x01}, kAll, {{1, 0}}},
        {{0, 0, 0x01}, kAll, {}}}},
      {"RDU buttons", rdu,
       [](ModuleController& c) { return int{static_cast<OVRDUController&>(c).buttonBits()}; },
       {{{0x01, 0x00, 0x00, 0x00, 0x07}, 2, {{3, 1}, {0, 1}}, 4, 0x01},
        {{0x00, 0x00, 0x00, 0x00, 0x07}, kAll, {{1, 1}, {2, 1}}}}},
      {"R8 counts first, a button later", r8, nullptr,
       {{{0x02, 0x00, 0x03, 0x00, 0x01}, 2, {{0, 2}, {1, 3}}, 3},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, kAll, {{2, 1}}}}},
      // Five knob counts, then the buttons and the switch bytes.
      {"APC: the switch comes next time, the count is gone", apc, nullptr,
       {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00}, kAll, {{1, 1}}},
        {{0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x03, 0x01}, 2, {{11, 4}, {0, 1}}, 3},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x01}, kAll, {{8, 1}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int step = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(step++));
      int found = 0;
      EXPECT_EQ(Decode(c.unit, s.record, s.capacity, &found), s.expected);
      if (s.found >= 0) {
        EXPECT_EQ(found, s.found);
      }
      if (s.bits >= 0) {
        EXPECT_EQ(c.bits(c.unit), s.bits);
      }
    }
  }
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
