// What each model's section of XPOV.ini means, read from real files in the simulated
// X-Plane's plugins folder.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/catalogue.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/unit_config.h"
#include "controllers/radios.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "xpsim/sim.h"
#include "plugin_fixture.h"

using namespace xpov;

namespace {

// Each test writes an XPOV.ini, has the section of one unit parsed into a UnitConfiguration, and
// compares that as short text lines, so a failure prints the whole key list instead of one
// differing field.
class UnitConfig : public xpov::testing::PluginTest {
 protected:
  // Replaces the whole file on each call. The temporary stream is destroyed at the end of the
  // statement, which closes and flushes the file before the next read.
  static void Write(const std::string& text) {
    std::ofstream(SettingsFilePath("XPOV.ini"), std::ios::binary) << text;
  }
  // The check has to be EXPECT_TRUE, because ASSERT macros need a void function. After a failed
  // read the test therefore goes on with whatever c holds.
  static UnitConfiguration Read(int model, int unit) {
    UnitConfiguration c;
    EXPECT_TRUE(ReadUnitConfiguration(model, unit, &c));
    return c;
  }
  // "key=FUNCTION@model:unit" for every assignment, for compact comparisons.
  static std::vector<std::string> Describe(const UnitConfiguration& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.assignmentCount; ++i) {
      // targetModel does not use the OVDEV_MODEL codes: an OV-R1 target is 0, an OV-R8 1 and an
      // OV-RDU 2, while ReadUnitConfiguration refuses model 0. Targets of -1:-1 mean that the
      // value addresses no radio unit.
      const UnitAssignment& a = c.assignments[i];
      // A key of 0, as the OV-R1's single "Function" entry has, is printed as '-', since a zero
      // character would end the string early.
      char line[80];
      snprintf(line, sizeof line, "%c=%s@%d:%d", a.key ? a.key : '-', functionName(a.functionId),
               a.targetModel, a.targetUnit);
      out.push_back(line);
    }
    return out;
  }
  using Lines = std::vector<std::string>;
};

}  // namespace

// No file is written here, so the expected lines are the defaults alone. Their order is fixed too:
// other tests pick entries by position.
TEST_F(UnitConfig, EmptyFileGivesEachModelItsKeysAndDefaults) {
  struct Case {
    int model;
    Lines expected;
  };
  const Case cases[] = {
      {OVDEV_MODEL_R1, {"-=NADA@-1:-1"}},
      {OVDEV_MODEL_R8, {"1=NADA@-1:-1", "2=NADA@-1:-1", "3=NADA@-1:-1", "4=NADA@-1:-1",
                  "5=NADA@-1:-1", "6=NADA@-1:-1", "7=NADA@-1:-1", "8=NADA@-1:-1"}},
      // The OV-RDU's buttons address their own unit unless told otherwise.
      {OVDEV_MODEL_RDU, {"M=NADA@-1:-1", "L=NADA@2:3", "R=NADA@2:3"}},
      {OVDEV_MODEL_B8, {"1=NADA@-1:-1", "2=NADA@-1:-1", "3=NADA@-1:-1", "4=NADA@-1:-1",
                  "5=NADA@-1:-1", "6=NADA@-1:-1", "7=NADA@-1:-1", "8=NADA@-1:-1"}},
      {OVDEV_MODEL_S8, {"1=NADA@-1:-1", "2=NADA@-1:-1", "3=NADA@-1:-1", "4=NADA@-1:-1",
                  "5=NADA@-1:-1", "6=NADA@-1:-1", "7=NADA@-1:-1", "8=NADA@-1:-1"}},
      {OVDEV_MODEL_KB12, {"1=NADA@-1:-1", "2=NADA@-1:-1", "3=NADA@-1:-1", "4=NADA@-1:-1",
                    "5=NADA@-1:-1", "6=NADA@-1:-1", "7=NADA@-1:-1", "8=NADA@-1:-1",
                    "A=NADA@-1:-1", "B=NADA@-1:-1", "C=NADA@-1:-1", "D=NADA@-1:-1"}},
      {OVDEV_MODEL_APC, {"1=AP_LNAV@-1:-1", "2=AP_HDG_HOLD@-1:-1", "3=AP_AUTOTHROTTLE@-1:-1",
                   "4=AP_IAS_MACH_SEL@-1:-1", "5=AP_ALT_HOLD@-1:-1", "6=AP_APPR_HOLD@-1:-1",
                   "7=AP_BC_HOLD@-1:-1", "8=AP_MASTER@-1:-1", "9=AP_DISENGAGE@-1:-1",
                   "A=AP_NAV_COURSE_ADJ@-1:-1", "B=AP_HEADING_ADJ@-1:-1",
                   "C=AP_SPEED_ADJ@-1:-1", "D=AP_VERT_SPEED_ADJ@-1:-1",
                   "E=AP_ALTITUDE_ADJ@-1:-1"}},
      {OVDEV_MODEL_GTW, {"W=ELEV_TRIM@-1:-1", "L=LANDING_GEAR@-1:-1", "S=FLAPS_UP_DOWN@-1:-1"}},
      {OVDEV_MODEL_TL6, {"A=NADA@-1:-1", "B=NADA@-1:-1", "C=NADA@-1:-1", "D=NADA@-1:-1",
                   "E=NADA@-1:-1", "F=NADA@-1:-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ModelToken(c.model));
    // Index 3 is used so that a default taken from the unit itself shows up: the OV-RDU's L and R
    // must give 2:3, which a constant target or the 1-based section number 4 would not.
    const UnitConfiguration config = Read(c.model, 3);
    EXPECT_EQ(Describe(config), c.expected);
    // Models without the key read 0 for it.
    const bool gtw = c.model == OVDEV_MODEL_GTW, tl6 = c.model == OVDEV_MODEL_TL6;
    EXPECT_EQ(config.Number("WHEEL_GAIN"), gtw ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(config.Number("THROTTLE_REVERSE"), tl6 ? -1.0f : 0.0f);
    EXPECT_FLOAT_EQ(config.Number("THROTTLE_BETA"), tl6 ? -1.0f : 0.0f);
    EXPECT_FLOAT_EQ(config.Number("REVERSER_POWER"), tl6 ? 1.0f : 0.0f);
  }
  UnitConfiguration unused;
  // Models without a configuration, and codes that are no model, must be refused rather than give
  // an empty result.
  EXPECT_FALSE(ReadUnitConfiguration(OVDEV_MODEL_TRX, 0, &unused));
  EXPECT_FALSE(ReadUnitConfiguration(0, 0, &unused));
  EXPECT_FALSE(ReadUnitConfiguration(12, 0, &unused));
}

// Section numbers are the unit index plus one. OVB8_10 stands first in the file on purpose: a
// lookup that matched only the start of the name would take it for OVB8_1 and return PITOT_HEAT
// for unit 0.
TEST_F(UnitConfig, SectionIsTheUnitNumberAndNeverAnotherUnitsSection) {
  Write(
      "[OVB8_10]\nFunction1=PITOT_HEAT\n"
      "[OVB8_1]\nFunction1=STROBE_LTS\nFunction8=OVR1_2_FUNC_COM2_STANDBY\n"
      "[OVB8_2]\nFunction1=BEACON_LTS\n");
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_B8, 0))[0], "1=STROBE_LTS@-1:-1");
  // A radio-selection value: select COM2_STANDBY on the second OV-R1 (index 1).
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_B8, 0))[7], "8=COM2_STANDBY@0:1");
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_B8, 1))[0], "1=BEACON_LTS@-1:-1");
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_B8, 9))[0], "1=PITOT_HEAT@-1:-1");
  // Index 2 means OVB8_3, which the file lacks, so the unit gets the default and does not borrow
  // from a neighbour.
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_B8, 2))[0], "1=NADA@-1:-1");

  char name[32];
  ASSERT_TRUE(UnitSectionName(OVDEV_MODEL_KB12, 0, name, sizeof name));
  EXPECT_STREQ(name, "OVKB12_1");
  // A section name exists for the OV-TRX even though ReadUnitConfiguration refuses that model.
  ASSERT_TRUE(UnitSectionName(OVDEV_MODEL_TRX, 1, name, sizeof name));
  EXPECT_STREQ(name, "OVTRX_2");
  EXPECT_FALSE(UnitSectionName(11, 0, name, sizeof name));
}

// A value may carry a radio unit in front of _FUNC_. The function name after it is found in each
// case here, but whether the target is kept depends on the model and key.
TEST_F(UnitConfig, WhichKeysMayNameARadioUnit) {
  Write(
      "[OVKB12_1]\nFunction1=OVR8_2_FUNC_COM1_ACTIVE\nFunctionA=OVRDU_1_FUNC_NAV1_DUAL\n"
      "FunctionB=_FUNC_OBS1\n"
      "[OVS8_1]\nFunction2=OVRDU_3_FUNC_NAV2_STANDBY\n"
      "[OVAPC_1]\nFunction9=OVR1_1_FUNC_XPDR\nFunctionB=OVR1_2_FUNC_AP_HEADING_ADJ\n"
      "[OVRDU_2]\nFunctionM=OVR8_1_FUNC_COM1_DUAL\nFunctionL=NAV1_ACTIVE\n"
      "FunctionR=OVR8_4_FUNC_COM2_ACTIVE\n"
      "[OVR8_1]\nFunction1=OVR1_1_FUNC_COM1_ACTIVE\n");
  const Lines kb = Describe(Read(OVDEV_MODEL_KB12, 0));
  EXPECT_EQ(kb[0], "1=COM1_ACTIVE@1:1");
  EXPECT_EQ(kb[8], "A=NAV1_DUAL@2:0");  // parsed too, though a knob selects nothing
  // With nothing in front of _FUNC_ the function still counts, but there is no target.
  EXPECT_EQ(kb[9], "B=OBS1@-1:-1");
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_S8, 0))[1], "2=NAV2_STANDBY@2:2");
  const Lines apc = Describe(Read(OVDEV_MODEL_APC, 0));
  EXPECT_EQ(apc[8], "9=XPDR@0:0");
  EXPECT_EQ(apc[10], "B=AP_HEADING_ADJ@-1:-1");  // knobs are not parsed
  // M drops its target because it sets what this unit itself shows. L names no radio and falls
  // back to its own unit, index 1, while R keeps the OV-R8 it names, number 4 and so index 3.
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_RDU, 1)),
            (Lines{"M=COM1_DUAL@-1:-1", "L=NAV1_ACTIVE@2:1", "R=COM2_ACTIVE@1:3"}));
  EXPECT_EQ(Describe(Read(OVDEV_MODEL_R8, 0))[0], "1=COM1_ACTIVE@-1:-1");
}

// The gain is a whole number held to 1 to 10: "2.9" loses its fraction and gives 2, "fast" ends at
// the lower limit, and a number too large for a 32-bit int must still end at 10.
TEST_F(UnitConfig, WheelGainIsClampedAndThrottleZonesAreDecimals) {
  struct Case {
    const char* gain;
    int expected;
  };
  const Case gains[] = {{"7", 7}, {"15", 10}, {"0", 1}, {"-4", 1}, {"fast", 1},
                        {" 3", 3}, {"10", 10}, {"2.9", 2}, {"99999999999", 10}};
  for (const Case& c : gains) {
    SCOPED_TRACE(c.gain);
    Write(std::string("[OVGTW_1]\nWHEEL_GAIN=") + c.gain + "\nFunctionW=AILERON_TRIM\n");
    const UnitConfiguration config = Read(OVDEV_MODEL_GTW, 0);
    EXPECT_EQ(config.Number("WHEEL_GAIN"), c.expected);
    EXPECT_EQ(Describe(config)[0], "W=AILERON_TRIM@-1:-1");
  }

  Write("[OVTL6_2]\nTHROTTLE_REVERSE=0.25\nTHROTTLE_BETA=none\nREVERSER_POWER=nan\n"
        "FunctionC=ENG_2_THROTTLE\n");
  const UnitConfiguration tl6 = Read(OVDEV_MODEL_TL6, 1);
  // A key that is present but unusable reads 0, not its default: a missing THROTTLE_BETA would
  // give -1 and a missing REVERSER_POWER 1. The "nan" case matters because a NaN let through would
  // fail every later comparison.
  EXPECT_FLOAT_EQ(tl6.Number("THROTTLE_REVERSE"), 0.25f);
  EXPECT_FLOAT_EQ(tl6.Number("THROTTLE_BETA"), 0.0f);
  EXPECT_FLOAT_EQ(tl6.Number("REVERSER_POWER"), 0.0f);
  EXPECT_EQ(Describe(tl6)[2], "C=ENG_2_THROTTLE@-1:-1");
}

// Names must match exactly, case included, so strobe_lts is unknown.
TEST_F(UnitConfig, NamesOutsideTheCatalogueMeanNoFunction) {
  Write("[OVB8_1]\nFunction1=GPS_BTN_MENU\nFunction2=strobe_lts\nFunction3=NADA\n"
        "Function4=\nFunction5=OVR8_1_FUNC_BATTERY_MASTER\nFunction6=MAX_AVIONIC\n");
  const Lines b8 = Describe(Read(OVDEV_MODEL_B8, 0));
  EXPECT_EQ(b8[0], "1=NADA@-1:-1");
  EXPECT_EQ(b8[1], "2=NADA@-1:-1");
  EXPECT_EQ(b8[2], "3=NADA@-1:-1");
  EXPECT_EQ(b8[3], "4=NADA@-1:-1");
  // The radio target survives although its function is unknown, so code using the assignment can
  // meet a valid unit together with NADA.
  EXPECT_EQ(b8[4], "5=NADA@1:0");
  EXPECT_EQ(b8[5], "6=MAX_AVIONIC@-1:-1");
}

TEST_F(UnitConfig, EveryKeyIsOneTracedSettingsRead) {
  // The trace has to be on before the read, or the log would have no lines to count.
  SetDebugLevel(1);
  Write("[OVGTW_1]\nWHEEL_GAIN=4\n");
  // Remembering the log's length keeps earlier output out of the count.
  const size_t before = xpsim::LogText().size();
  Read(OVDEV_MODEL_GTW, 0);
  const std::string log = xpsim::LogText().substr(before);
  int lines = 0;
  for (size_t p = log.find("section: [OVGTW_1]"); p != std::string::npos;
       p = log.find("section: [OVGTW_1]", p + 1))
    ++lines;
  // Three of these four keys are missing from the file, so a key that falls back to its default is
  // traced as well.
  EXPECT_EQ(lines, 4);  // FunctionW, FunctionL, FunctionS, WHEEL_GAIN
  EXPECT_NE(log.find("key: WHEEL_GAIN, value: 4"), std::string::npos);
}

// Modes count from 0, and a function of 0 marks an empty mode. The search begins at the current
// mode itself: from 3 with only mode 0 filled it passes 4 to 7 and wraps to 0. With nothing filled
// the mode returns to 0, whatever it was before.
TEST(OVR8Modes, StartModeIsTheCurrentOneOrTheNextConfigured) {
  struct Case {
    int start;  // mode before the load
    int functions[8];
    int mode;
    int function;
  };
  const Case cases[] = {
      {0, {0, 0, COM1_ACTIVE, 0, 0, 0, 0, 0}, 2, COM1_ACTIVE},
      {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      {3, {NAV1_ACTIVE, 0, 0, XPDR, 0, 0, 0, 0}, 3, XPDR},
      {3, {NAV1_ACTIVE, 0, 0, 0, 0, 0, 0, 0}, 0, NAV1_ACTIVE},  // wraps past mode 8
      {3, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      {6, {0, 0, 0, 0, 0, 0, 0, OBS1}, 7, OBS1},
  };
  for (const Case& c : cases) {
    OVR8Controller r8(0);
    // The starting mode is reached through the search itself: a load whose one function sits at
    // c.start leaves the controller there. The ASSERT stops the test if that fails, since the case
    // would then start from the wrong mode.
    if (c.start != 0) {
      int only[8] = {};
      only[c.start] = ADF1_ACTIVE;
      r8.SetModeFunctions(only);
      ASSERT_EQ(r8.currentMode(), c.start);
    }
    // The call both moves the mode and returns the function found there, so it has to come before
    // the currentMode check.
    EXPECT_EQ(r8.SetModeFunctions(c.functions), c.function);
    EXPECT_EQ(r8.currentMode(), c.mode);
  }
}
