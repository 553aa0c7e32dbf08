// The radio controllers without modules: how their input records become control changes,
// and what a reload or a selection keeps. What the displays and LEDs show through
// virtual modules is in tests/scenarios/radios_*.scn.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "bindings/power.h"
#include "bindings/radio_select.h"
#include "controllers/collections.h"
#include "controllers/radios.h"
#include "controllers/unit_config.h"
#include "settings/store.h"
#include "xpsim/sim.h"
#include "decode_steps.h"
#include "plugin_fixture.h"

using namespace xpov;

namespace {

using xpov::testing::Changes;
using xpov::testing::Decode;

class Radios : public xpov::testing::PluginTest {
 protected:
  static void Write(const std::string& text) {
    std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary) << text;
  }
  template <typename T>
  static T& Unit(int model, int unit) {
    return *static_cast<T*>(FindController(model, unit));
  }
};

}  // namespace

// Knob counts first (outer, inner), then the buttons from bit 0 up; every change of one
// report is its own change. Records are the device layer's: i16 counts, then the byte.
TEST(RadioDecode, EveryChangeOfAReportInTheModelsOrder) {
  OVR1Controller r1(0);
  OVR8Controller r8(0);
  OVRDUController rdu(0);
  const std::map<int, ModuleController*> units = {
      {OVDEV_MODEL_R1, &r1}, {OVDEV_MODEL_R8, &r8}, {OVDEV_MODEL_RDU, &rdu}};
  const struct {
    int model;
    std::vector<uint8_t> record;
    Changes expected;
  } cases[] = {
      {OVDEV_MODEL_R1, {0x05, 0x00, 0xFB, 0xFF}, {{0, 5}, {1, -5}}},
      {OVDEV_MODEL_R1, {0x00, 0x00, 0x02, 0x00}, {{1, 2}}},
      {OVDEV_MODEL_R1, {0x00, 0x80, 0x00, 0x00}, {{0, -32768}}},
      {OVDEV_MODEL_R1, {0x00, 0x00, 0x00, 0x00}, {}},
      // OV-R8: the counts, then the mode button (control 2) when bit 0 changed.
      {OVDEV_MODEL_R8, {0x01, 0x00, 0x00, 0x00, 0x01}, {{0, 1}, {2, 1}}},
      {OVDEV_MODEL_R8, {0x00, 0x00, 0x00, 0x00, 0x01}, {}},
      {OVDEV_MODEL_R8, {0x00, 0x00, 0x00, 0x00, 0x03}, {}},  // another bit: no press
      {OVDEV_MODEL_R8, {0x00, 0x00, 0xFF, 0xFF, 0x02}, {{1, -1}, {2, 0}}},
      {OVDEV_MODEL_R8, {0x00, 0x00, 0x00, 0x00, 0xFE}, {}},
      // OV-RDU: outer 3 and inner 4, then transfer 0, L 1, R 2; bits 3 to 7 are nothing.
      {OVDEV_MODEL_RDU, {0xFE, 0xFF, 0x03, 0x00, 0x07}, {{3, -2}, {4, 3}, {0, 1}, {1, 1}, {2, 1}}},
      {OVDEV_MODEL_RDU, {0x00, 0x00, 0x00, 0x00, 0xFD}, {{1, 0}}},
      {OVDEV_MODEL_RDU, {0x00, 0x00, 0x00, 0x00, 0xF8}, {{0, 0}, {2, 0}}},
      {OVDEV_MODEL_RDU, {0x00, 0x00, 0x00, 0x00, 0x18}, {}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(i++));
    EXPECT_EQ(Decode(*units.at(c.model), c.record), c.expected);
  }
  EXPECT_EQ(rdu.buttonBits(), 0x00);
}

// The mode is moved by the mode button and by the load's search only: a radio-selection
// button does not move it, and a reload keeps it while it still has a function.
TEST_F(Radios, R8ModeSurvivesReloadsAndSelections) {
  ResizeControllers(OVDEV_MODEL_R8, 1);
  Write("[OVR8_1]\nFunction1=COM1_ACTIVE\nFunction3=NAV1_ACTIVE\nFunction5=XPDR\n");
  LoadUnitConfiguration(OVDEV_MODEL_R8, 0);
  auto& r8 = Unit<OVR8Controller>(OVDEV_MODEL_R8, 0);
  EXPECT_EQ(r8.CurrentFunction(), COM1_ACTIVE);
  r8.HandleControl(OVR8Controller::kModeButtonControl, 1);
  r8.HandleControl(OVR8Controller::kModeButtonControl, 0);
  EXPECT_EQ(r8.currentMode(), 2);
  EXPECT_EQ(r8.CurrentFunction(), NAV1_ACTIVE);

  selectRadioFunction(1, 0, DME_ACTIVE);
  EXPECT_EQ(r8.CurrentFunction(), DME_ACTIVE);
  EXPECT_EQ(r8.currentMode(), 2);

  LoadUnitConfiguration(OVDEV_MODEL_R8, 0);
  EXPECT_EQ(r8.currentMode(), 2);
  EXPECT_EQ(r8.CurrentFunction(), NAV1_ACTIVE);

  // Mode 3 emptied: the next mode with a function.
  Write("[OVR8_1]\nFunction1=COM1_ACTIVE\nFunction5=XPDR\n");
  LoadUnitConfiguration(OVDEV_MODEL_R8, 0);
  EXPECT_EQ(r8.currentMode(), 4);
  EXPECT_EQ(r8.CurrentFunction(), XPDR);
  r8.HandleControl(OVR8Controller::kModeButtonControl, 1);
  EXPECT_EQ(r8.currentMode(), 0);
  EXPECT_EQ(r8.CurrentFunction(), COM1_ACTIVE);
}

// A dual function's standby follows what the main display shows: an id that leaves the
// main display as it was (a group, a switch function) keeps the pair too.
TEST_F(Radios, RduStandbyPairsWithWhatTheMainDisplayShows) {
  ResizeControllers(OVDEV_MODEL_RDU, 1);
  auto& rdu = Unit<OVRDUController>(OVDEV_MODEL_RDU, 0);
  const struct {
    int select;
    int shows;
    int standby;  // 0: none
  } steps[] = {
      {COM1_DUAL, COM1_DUAL, COM1_STANDBY}, {FUNC_INST, COM1_DUAL, COM1_STANDBY},
      {LANDING_LTS, COM1_DUAL, COM1_STANDBY}, {ADF2_DUAL, ADF2_DUAL, ADF2_STANDBY},
      {ADF2_ACTIVE, ADF2_ACTIVE, 0},          {FUNC_AP, ADF2_ACTIVE, 0},
      {DME_DUAL, DME_DUAL, DME_STANDBY},      {NADA, NADA, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(functionName(s.select));
    rdu.SelectFunction(s.select);
    EXPECT_EQ(rdu.CurrentFunction(), s.shows);
    const DisplayValue* standby = rdu.standbyValue();
    EXPECT_EQ(standby ? standby->functionId() : NADA, s.standby);
  }
}

// A radio that shows nothing does nothing with its knobs and buttons and sends nothing.
TEST_F(Radios, RadiosShowingNothingIgnoreTheirControls) {
  for (int m : {OVDEV_MODEL_R1, OVDEV_MODEL_R8, OVDEV_MODEL_RDU}) ResizeControllers(m, 1);
  LoadAllUnits();  // no sections: nothing to show
  xpsim::TakeJournal();
  for (int m : {OVDEV_MODEL_R1, OVDEV_MODEL_R8, OVDEV_MODEL_RDU}) {
    auto& radio = Unit<RadioController>(m, 0);
    EXPECT_EQ(radio.CurrentFunction(), NADA);
    for (int control = 0; control < 5; ++control) {
      radio.HandleControl(control, 1);
      radio.HandleControl(control, -3);
    }
    radio.Update();
  }
  for (const std::string& line : xpsim::TakeJournal())
    EXPECT_EQ(line.find("dataref"), std::string::npos) << line;
  EXPECT_STREQ(Unit<OVR1Controller>(OVDEV_MODEL_R1, 0).shownValueText(), "");
}

// What a label radio remembers is exactly what it sent, the transponder's blank included;
// Blank forgets it, so the next powered pass sends everything again.
TEST_F(Radios, LabelRadiosRememberTheTextAsSent) {
  ResizeControllers(OVDEV_MODEL_R8, 1);
  auto& r8 = Unit<OVR8Controller>(OVDEV_MODEL_R8, 0);
  xpsim::SetValue("sim/cockpit/radios/transponder_code", 1200);
  r8.SelectFunction(XPDR);
  r8.Update();
  EXPECT_STREQ(r8.shownValueText(), " 1200");
  EXPECT_STREQ(r8.shownLabelText(), "XPDR");
  r8.Blank();
  EXPECT_STREQ(r8.shownValueText(), "");
  EXPECT_STREQ(r8.shownLabelText(), "");

  // Groups: the member's text as it is; FUNC_INST starts on the barometer.
  r8.SelectFunction(FUNC_INST);
  r8.Update();
  EXPECT_STREQ(r8.shownLabelText(), "ALTI");
  EXPECT_STREQ(r8.shownValueText(), " 29.92");
  EXPECT_TRUE(r8.showsGroup());
  EXPECT_EQ(r8.CurrentFunction(), FUNC_INST);
}
