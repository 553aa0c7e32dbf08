// The plugin's own parts in a test without devices: a fresh simulated X-Plane and the
// plugin's state as a fresh load has it, and a failure when a guard caught an exception.
#pragma once

#include <gtest/gtest.h>

#include "controllers/collections.h"
#include "guard_watch.h"
#include "plugin_state.h"
#include "xpsim/sim.h"

namespace xpov::testing {

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xpsim::Reset();
    ResetPluginState();
  }
  void TearDown() override {
    ClearControllers();
    guards_.Check();
  }

  GuardWatch guards_;
};

}  // namespace xpov::testing
