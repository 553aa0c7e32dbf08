// A fresh simulated X-Plane per test, and small readers of what it recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "xpsim/sim.h"

namespace xpov::testing {

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { xpsim::Reset(profile()); }
  virtual std::string profile() const { return "xp12"; }

  static double value(const std::string& path, int index = 0) {
    return xpsim::GetValue(path, index);
  }
  static void set(const std::string& path, double v, int index = 0) {
    xpsim::SetValue(path, v, index);
  }
  static long writes(const std::string& path) { return xpsim::DatarefWriteCount(path); }

  // (button, pressed) of every command button event since Reset or ClearRecords.
  static std::vector<std::pair<int, bool>> buttons() {
    std::vector<std::pair<int, bool>> out;
    for (const xpsim::ButtonEvent& e : xpsim::ButtonEvents()) out.emplace_back(e.button, e.pressed);
    return out;
  }
  static std::vector<int> keys() {
    std::vector<int> out;
    for (const xpsim::KeyStroke& k : xpsim::KeyStrokes()) out.push_back(k.key);
    return out;
  }
};

}  // namespace xpov::testing
