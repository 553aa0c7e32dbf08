// The OV-TL6 on the simulated host's virtual HID bus: a real device driver with its reader
// thread, the controller configured from XPOV.ini, each frame's events drained by hand.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/bus_fixture.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/gear_throttle.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "xpsim/vbus.h"

XPOV_PLUGIN_ENTRY void XPluginReceiveMessage(XPLMPluginID from, int message, void* param);

namespace xpov {
namespace {

constexpr const char* kFlaps = "sim/flightmodel/controls/flaprqst";
constexpr const char* kSpeedBrake = "sim/flightmodel/controls/sbrkrqst";
constexpr const char* kThrottle = "sim/flightmodel/engine/ENGN_thro";
constexpr const char* kMixture = "sim/flightmodel/engine/ENGN_mixt";
constexpr const char* kProp = "sim/flightmodel/engine/ENGN_prop";
constexpr const char* kPropMode = "sim/flightmodel/engine/ENGN_propmode";
constexpr const char* kMaxReverse = "sim/aircraft/engine/acf_throtmax_REV";
constexpr const char* kHasReverse = "sim/aircraft/prop/acf_revthrust_eq";
constexpr const char* kGovernorMin = "sim/aircraft/controls/acf_RSC_mingreen_prp";
constexpr const char* kGovernorMax = "sim/aircraft/controls/acf_RSC_redline_prp";

constexpr const char* kSixLevers =
    "FunctionA=FLAPS\nFunctionB=ENG_1_THROTTLE\nFunctionC=ENG_2_THROTTLE\n"
    "FunctionD=ENG_1_MIXTURE\nFunctionE=ENG_1_PROP_PITCH\nFunctionF=SPEED_BRAKE\n";

class QuadrantUnits : public testing::BusTest {
 public:
  void Start(const std::string& section, int units = 1) {
    std::ofstream ini(SettingsFilePath("XPOV.ini"), std::ios::binary);
    for (int u = 1; u <= units; ++u) {
      units_.push_back(xpsim::Plug("OV-TL6"));
      ini << "[OVTL6_" << u << "]\n" << section;
    }
    ini.close();
    OpenAndLoad(OVDEV_MODEL_TL6, units);
  }
  // One frame's work after an input: its events.
  void Input(const std::function<void()>& send, int unit = 0) {
    send();
    ASSERT_TRUE(xpsim::WaitInputConsumed(units_[unit]));
    DrainControlEvents();
  }
  void Lever(char lever, int position, int unit = 0) {
    Input([&] { xpsim::SetLever(units_[unit], lever, position); }, unit);
  }
  // Every lever to both stops, so each binding's travel is 0 to 255 (lo 3, hi 252).
  void Calibrate(int unit = 0) {
    for (char l = 'A'; l <= 'F'; ++l) Lever(l, 0, unit);
    for (char l = 'A'; l <= 'F'; ++l) Lever(l, 255, unit);
  }
  OVTL6Controller& Quadrant(int unit = 0) {
    return *static_cast<OVTL6Controller*>(FindController(OVDEV_MODEL_TL6, unit));
  }

  std::vector<std::string> units_;
};

TEST_F(QuadrantUnits, ConfiguredLeversAndZones) {
  Start(std::string(kSixLevers) + "THROTTLE_REVERSE=0.1\nTHROTTLE_BETA=0.3\nREVERSER_POWER=0.5\n");
  const int expected[] = {FLAPS,         ENG_1_THROTTLE,   ENG_2_THROTTLE,
                          ENG_1_MIXTURE, ENG_1_PROP_PITCH, SPEED_BRAKE};
  for (int i = 0; i < OVTL6Controller::kLevers; ++i) {
    SCOPED_TRACE(i);
    const AxisBinding& lever = Quadrant().lever(i);
    EXPECT_EQ(lever.functionId(), expected[i]);
    EXPECT_FLOAT_EQ(lever.reversePoint(), 0.1f);
    EXPECT_FLOAT_EQ(lever.betaPoint(), 0.3f);
    EXPECT_FLOAT_EQ(lever.reverserPower(), 0.5f);
  }
}

// A report that moves one lever is applied to all six, each with its own byte of that
// report: the five at rest stay quiet, the moved one writes.
TEST_F(QuadrantUnits, OneLeverMovingAppliesTheOthersWithTheirOwnBytes) {
  Set(kMaxReverse, 0.6);
  Set(kHasReverse, 1);
  Start(kSixLevers);
  Calibrate();
  const int positions[] = {66, 129, 192, 33, 96, 222};
  for (int i = 0; i < 6; ++i) Lever(static_cast<char>('A' + i), positions[i]);
  auto lever = [](int raw) { return (raw - 3) / 249.0; };  // t on the travel 0..255
  struct Seen {
    const char* path;
    int index;
    double value;
  };
  const Seen before[] = {{kFlaps, 0, lever(66)},           {kThrottle, 0, 1 - lever(129)},
                         {kThrottle, 1, 1 - lever(192)},   {kMixture, 0, 1 - lever(33)},
                         {kProp, 0, 52.36 + (282.74 - 52.36) * (1 - lever(96))},
                         {kSpeedBrake, 0, lever(222)}};
  for (const Seen& s : before) EXPECT_NEAR(Get(s.path, s.index), s.value, 1e-3) << s.path;
  const long writes[] = {Writes(kFlaps), Writes(kThrottle), Writes(kMixture), Writes(kProp),
                         Writes(kSpeedBrake), Writes(kPropMode)};

  // Lever C to its back stop with its switch set, the others where they were: engine 2
  // goes to full reverse by the switch; nothing else is written.
  Input([&] { xpsim::SendRaw(units_[0], {0x01, 66, 129, 255, 33, 96, 222, 0x04}); });
  const OVTL6Controller::LeverInput in = Quadrant().LatestInput();
  EXPECT_EQ(in.positions[2], 255);
  EXPECT_EQ(in.switches, 0x04);  // record bit 2, lever C
  EXPECT_NEAR(Get(kThrottle, 1), 0.6, 1e-6);
  EXPECT_EQ(Get(kPropMode, 1), 3);
  for (const Seen& s : before) {
    if (s.path == kThrottle && s.index == 1) continue;
    EXPECT_NEAR(Get(s.path, s.index), s.value, 1e-3) << s.path << "[" << s.index << "]";
  }
  EXPECT_EQ(Get(kPropMode, 0), 1);
  EXPECT_EQ(Writes(kFlaps), writes[0]);
  EXPECT_EQ(Writes(kThrottle), writes[1] + 1);
  EXPECT_EQ(Writes(kMixture), writes[2]);
  EXPECT_EQ(Writes(kProp), writes[3]);
  EXPECT_EQ(Writes(kSpeedBrake), writes[4]);
  EXPECT_EQ(Writes(kPropMode), writes[5] + 1);
}

// Only levers B to E have a switch: record bits 1 to 4, from report bits 3 to 0.
TEST_F(QuadrantUnits, SwitchesOfLeversBToE) {
  Set(kMaxReverse, 0.5);
  Set(kHasReverse, 1);
  Start("FunctionA=ENG_1_THROTTLE\nFunctionB=ENG_2_THROTTLE\nFunctionC=ENG_3_THROTTLE\n"
        "FunctionD=ENG_4_THROTTLE\nFunctionE=ENG_5_THROTTLE\nFunctionF=ENG_6_THROTTLE\n");
  Calibrate();  // ends with every lever at 255: idle, lever value 0
  for (int e = 0; e < 6; ++e) ASSERT_EQ(Get(kPropMode, e), 1) << e;
  struct Case {
    char lever;
    int reportBit;
    int engine;
  };
  const Case cases[] = {{'B', 3, 1}, {'C', 2, 2}, {'D', 1, 3}, {'E', 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lever);
    Input([&] { xpsim::SetLeverSwitch(units_[0], c.reportBit, true); });
    for (int e = 0; e < 6; ++e) {
      EXPECT_EQ(Get(kPropMode, e), e >= 1 && e <= c.engine ? 3 : 1) << e;
      EXPECT_NEAR(Get(kThrottle, e), e >= 1 && e <= c.engine ? 0.5 : 0.0, 1e-6) << e;
    }
  }
}

// The user's aircraft loaded: every lever of every unit is bound again and reads the new
// aircraft. Other aircraft and other senders change nothing.
TEST_F(QuadrantUnits, AircraftLoadedRebindsEveryUnit) {
  struct Case {
    const char* what;
    int from;
    int message;
    intptr_t param;
    bool rebinds;
  };
  const Case cases[] = {
      {"the user's aircraft", XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, 0, true},
      {"another aircraft", XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, 1, false},
      {"another sender", 7, XPLM_MSG_PLANE_LOADED, 0, false},
      {"another message", XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED + 1, 0, false},
  };
  Set(kGovernorMin, 100);
  Set(kGovernorMax, 250);
  Start("FunctionE=ENG_1_PROP_PITCH\nFunctionA=ENG_2_PROP_PITCH\n", 2);
  for (int u = 0; u < 2; ++u) Calibrate(u);
  int mid = 126;  // about half way on 0..255; every case moves 4 counts, past the jitter band
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mid = mid == 126 ? 130 : 126;
    Set(kGovernorMin, 100);
    Set(kGovernorMax, 250);
    XPluginReceiveMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, nullptr);
    Set(kGovernorMin, 50);
    Set(kGovernorMax, 150);
    XPluginReceiveMessage(c.from, c.message, reinterpret_cast<void*>(c.param));
    for (int u = 0; u < 2; ++u) {
      Lever('E', mid, u);
      Lever('A', mid, u);
      const double t = 1 - (Quadrant(u).lever(4).lastRaw() - 3) / 249.0;
      const double expected = c.rebinds ? 50 + 100 * t : 100 + 150 * t;
      EXPECT_NEAR(Get(kProp, 0), expected, 1e-3) << "unit " << u;
      EXPECT_NEAR(Get(kProp, 1), expected, 1e-3) << "unit " << u;
      EXPECT_EQ(Quadrant(u).lever(4).functionId(), ENG_1_PROP_PITCH);
      EXPECT_EQ(Quadrant(u).lever(0).functionId(), ENG_2_PROP_PITCH);
    }
  }
}

// Reconfiguring the unit (the window changed a key) binds again but keeps the travel the
// levers have learnt.
TEST_F(QuadrantUnits, ReconfiguringKeepsTheCalibration) {
  Start(kSixLevers);
  Calibrate();
  LoadUnitConfiguration(OVDEV_MODEL_TL6, 0);
  for (int i = 0; i < OVTL6Controller::kLevers; ++i) {
    EXPECT_EQ(Quadrant().lever(i).rawMin(), 0) << i;
    EXPECT_EQ(Quadrant().lever(i).rawMax(), 255) << i;
  }
  Lever('A', 127);
  EXPECT_NEAR(Get(kFlaps), (127 - 3) / 249.0, 1e-5);
}

}  // namespace
}  // namespace xpov
