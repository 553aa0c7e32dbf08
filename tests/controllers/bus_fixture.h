// Controllers against device drivers on the simulated host's virtual HID bus: a fresh
// simulator and bus per test, the device layer opened on the units a test plugs in, and
// everything closed again afterwards (no units, no queued events, no callback).
#pragma once

#include <fstream>
#include <string>

#include "bindings/sim_fixture.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "device/ovdev.h"
#include "settings/store.h"
#include "xpsim/vbus.h"

namespace xpov::testing {

class BusTest : public SimTest {
 public:
  void SetUp() override {
    SimTest::SetUp();
    xpsim::ResetBus();
    EventQueue().discardAll();
  }
  void TearDown() override {
    Stop();
    SimTest::TearDown();
  }
  // Closes the device layer and takes every unit away.
  static void Stop() {
    OVDev_SetInputCallback(nullptr);
    OVDev_CloseAll();
    xpsim::ResetBus();
    BuildControllers();  // back to no units
    EventQueue().discardAll();
  }

 protected:
  static void WriteSettings(const std::string& text) {
    std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary) << text;
  }
  // Opens the device layer on what is plugged in, as an enable does, and configures the
  // first `units` units of the model from the settings file.
  static void OpenAndLoad(int modelCode, int units) {
    OVDev_Open(nullptr);
    BuildControllers();
    ASSERT_EQ(ControllerCount(modelCode), units);
    OVDev_SetInputCallback(ModuleInputCallback);
    for (int u = 0; u < units; ++u) LoadUnitConfiguration(modelCode, u);
  }
};

}  // namespace xpov::testing
