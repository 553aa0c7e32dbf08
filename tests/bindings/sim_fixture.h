// A fresh simulated X-Plane per test, with this plugin's autopilot datarefs registered
// as plugin start would, small readers of what it recorded, and a check that nothing
// misused the SDK.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bindings/autopilot_datarefs.h"
#include "bindings/power.h"
#include "guard_watch.h"
#include "xpsim/sim.h"

namespace xpov::testing {

class SimTest : public ::testing::Test {
 protected:
  void StartSim(const std::string& profile) {
    xpsim::Reset(profile);
    forgetPowerDatarefs();
    registerAutopilotDatarefs();
  }
  void SetUp() override { StartSim(Profile()); }
  void TearDown() override {
    unregisterAutopilotDatarefs();
    forgetPowerDatarefs();
    for (const std::string& warning : xpsim::Warnings()) ADD_FAILURE() << warning;
    guards_.Check();
  }
  // The simulator version every test of a suite starts with.
  virtual std::string Profile() const { return "xp12"; }

  // Switches simulator version within a test.
  void UseProfile(const std::string& profile) {
    unregisterAutopilotDatarefs();
    StartSim(profile);
  }

  GuardWatch guards_;

  static void Set(const std::string& path, double value, int index = 0) {
    ASSERT_TRUE(xpsim::HasDataref(path)) << path;
    xpsim::SetValue(path, value, index);
  }
  static double Get(const std::string& path, int index = 0) { return xpsim::GetValue(path, index); }
  // Every element of an array dataref.
  static void Fill(const std::string& path, double value) {
    for (int i = 0; i < xpsim::DatarefSize(path); ++i) xpsim::SetValue(path, value, i);
  }
  static long Writes(const std::string& path) { return xpsim::DatarefWriteCount(path); }

  // (button, pressed) of every command button event since Reset or ClearRecords.
  static std::vector<std::pair<int, bool>> Buttons() {
    std::vector<std::pair<int, bool>> out;
    for (const xpsim::ButtonEvent& e : xpsim::ButtonEvents()) out.emplace_back(e.button, e.pressed);
    return out;
  }
  static std::vector<int> Keys() {
    std::vector<int> out;
    for (const xpsim::KeyStroke& k : xpsim::KeyStrokes()) out.push_back(k.key);
    return out;
  }
};

}  // namespace xpov::testing
