// A fresh simulated X-Plane per test, with this plugin's autopilot datarefs registered
// as plugin start would, and a check that nothing misused the SDK.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bindings/autopilot_datarefs.h"
#include "bindings/power.h"
#include "xpsim/sim.h"

namespace xpov::testing {

class SimTest : public ::testing::Test {
 protected:
  void StartSim(const std::string& profile) {
    xpsim::Reset(profile);
    forgetPowerDatarefs();
    RegisterAutopilotDatarefs();
  }
  void SetUp() override { StartSim("xp12"); }
  void TearDown() override {
    UnregisterAutopilotDatarefs();
    forgetPowerDatarefs();
    for (const std::string& warning : xpsim::Warnings()) ADD_FAILURE() << warning;
  }

  // Switches simulator version within a test.
  void UseProfile(const std::string& profile) {
    UnregisterAutopilotDatarefs();
    StartSim(profile);
  }

  static void Set(const char* path, double value, int index = 0) {
    ASSERT_TRUE(xpsim::HasDataref(path)) << path;
    xpsim::SetValue(path, value, index);
  }
  static double Get(const char* path, int index = 0) { return xpsim::GetValue(path, index); }
  // Every element of an array dataref.
  static void Fill(const char* path, double value) {
    for (int i = 0; i < xpsim::DatarefSize(path); ++i) xpsim::SetValue(path, value, i);
  }
};

}  // namespace xpov::testing
