// A hand-edited XPOV.ini with mistakes, loaded by the real XPOV.xpl in the simulated
// X-Plane: each key or section it does not understand gets one line in Log.txt at the
// load, saying what was done instead, and a file without mistakes gets none.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xpsim/scenario.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace {

namespace fs = std::filesystem;

// The explaining lines in Log.txt, in order.
std::vector<std::string> ExplainedLines() {
  // Reads the whole log anew on each call, so the result covers the run up to now. The prefix must
  // stand at the start of the line and ends in a blank: a line that goes on with a colon, like the
  // closing count of a flood, or that names another file is left out.
  std::vector<std::string> out;
  std::istringstream log(xpsim::LogText());
  for (std::string line; std::getline(log, line);)
    if (line.rfind("XPOV: XPOV.ini ", 0) == 0) out.push_back(line);
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// "expect explained <<END ... END": the explaining lines so far are exactly these.
// "expect log lines <text> <n>": n lines of Log.txt contain text.
void RegisterSteps() {
  // RunScenario comes here once per scenario; the static makes the lambda run at the first call
  // only, so each step is registered once in the process.
  static const bool registered = [] {
    xpsim::RegisterStep("expect explained", "expect explained <lines>", [](xpsim::StepContext& ctx) {
      std::vector<std::string> want;
      // The block between the END marks arrives as one argument. Without an argument, or with an
      // empty one, no lines are wanted, which is how a file without mistakes is checked.
      std::istringstream in(ctx.args.empty() ? "" : ctx.args[0]);
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) want.push_back(line);
      const std::vector<std::string> seen = ExplainedLines();
      // Compares text, order and number together, so a line said twice fails just as a missing one
      // does. Repeating the step later in a scenario therefore shows that nothing was added since.
      if (seen == want) return true;
      ctx.error = "expected\n" + Joined(want) + "saw\n" + Joined(seen);
      return false;
    });
    xpsim::RegisterStep("expect log lines", "expect log lines <text> <n>", [](xpsim::StepContext& ctx) {
      long want = 0;
      if (ctx.args.size() != 2 || !xpsim::ParseInt(ctx, ctx.args[1], want)) return false;
      long seen = 0;
      std::istringstream log(xpsim::LogText());
      // Adds 0 or 1 per line: a line that contains the text twice still counts once.
      for (std::string line; std::getline(log, line);) seen += line.find(ctx.args[0]) != std::string::npos;
      if (seen == want) return true;
      ctx.error = "expected " + std::to_string(want) + " lines with \"" + ctx.args[0] + "\", saw " +
                  std::to_string(seen);
      return false;
    });
    return true;
  }();
  (void)registered;
}

// Runs scenario text with the real plugin; every failed step is a test failure.
void RunScenario(const std::string& text) {
  // The steps have to be known before the file that uses them is run, and the bus is reset so that
  // units plugged by the scenario before are not on it.
  RegisterSteps();
  xpsim::ResetBus();
  xpsim::SetPluginPath(XPOV_PLUGIN);
  // The process id keeps test programs running side by side from writing the same file. Scenarios
  // within one program follow each other and can share the name.
  const fs::path file = fs::temp_directory_path() /
                        ("xpov-explained-" + std::to_string(getpid()) + ".scn");
  // The unnamed stream closes at the end of this statement, so the whole text is in the file
  // before the runner reads it.
  std::ofstream(file) << text;
  std::ostringstream out;
  const int failures = xpsim::RunScenarioFile(file.string(), out, false);
  fs::remove(file);
  EXPECT_EQ(failures, 0) << out.str();
}

std::string Block(const std::string& step, const std::string& lines) {
  // END must stand on a line of its own, so a newline is added where the text lacks one; an empty
  // text gives an empty block. empty() is tested first because back() needs a character to look
  // at.
  return step + " <<END\n" + lines + (lines.empty() || lines.back() == '\n' ? "" : "\n") + "END\n";
}

// One scenario: settings is the whole XPOV.ini, and lines is all that may be said about it. Key
// lines follow the order in which units load, not that of the sections in the file: with OVB8_1
// written before OVAPC_1, the OV-APC line still comes first. Within one section they follow the
// file.
struct Case {
  const char* what;
  // A section for a unit that is not plugged in is checked by name alone, so Function1=landing_lts
  // under OVB8_3 passes in the first case and is explained under OVB8_1 in the second. An empty
  // value is fine for a function but not for a number: Function2= is silent, REVERSER_POWER= is
  // explained.
  const char* settings;
  // A model named more than once plugs that many units, numbered from 1: OV-GTW four times gives
  // OVGTW_1 to OVGTW_4 a reader each.
  const char* plugged;  // models, blank-separated
  // Where a number is replaced, the line states the value used, so the table fixes the fallbacks
  // too. WHEEL_GAIN is held to 1 to 10: 15 gives 10, 0 gives 1, 3.5 is cut to 3 and a word gives
  // 1. The OV-TL6 numbers fall to 0.00, not to their defaults.
  const char* lines;    // what the load explains, in order
};

// Sections first (once a start), then each plugged unit's keys in load order.
const Case kCases[] = {
    {"a file without mistakes",
     "; every model, as the window writes it and as a user may\n"
     "[CONFIG]\nDebug=0\n\n"
     "[OVR1_1]\nFunction=COM1_ACTIVE\n"
     "[OVR8_1]\nFunction1=NAV1_DUAL\nFunction2=\nFunction3=NADA\n"
     "[OVRDU_1]\nFunctionM=COM1_DUAL\nFunctionL=NAV1_ACTIVE\nFunctionR=OVRDU_16_FUNC_ADF1_DUAL\n"
     "[OVB8_1]\n  Function1 = LANDING_LTS  \n# a comment\nFunction2=OVR1_1_FUNC_COM2_STANDBY\n"
     "Function3=OVR8_16_FUNC_XPDR\nFunction4=dref:sim/cockpit/electrical/landing_lights_on\n"
     "[OVS8_1]\nFunction1=BEACON_LTS\n"
     "[OVKB12_1]\nFunctionA=OBS1\nFunction8=AP_MASTER\n"
     "[OVAPC_1]\nFunction1=AP_VNAV\nFunctionE=AP_ALTITUDE_ADJ\n"
     "[OVGTW_1]\nWHEEL_GAIN=10\nFunctionW=RUDDER_TRIM\n"
     "[OVTL6_1]\nFunctionA=ENG_1_THROTTLE\nTHROTTLE_REVERSE=-1.00\nTHROTTLE_BETA=0.25\n"
     "REVERSER_POWER=1e0\n"
     "; units not plugged in, and the last one a model can have\n"
     "[OVB8_3]\nFunction1=landing_lts\n[OVAPC_4]\n[OVB8_32]\n",
     "OV-R1 OV-R8 OV-RDU OV-B8 OV-S8 OV-KB12 OV-APC OV-GTW OV-TL6", ""},
    {"function names",
     "[OVB8_1]\nFunction1=landing_lts\nFunction2=LANDING_LIGHTS\nFunction3=STROBE\n"
     "Function4=ENG_9_START\nFunction5=\"NAV_LTS\"\n"
     "[OVAPC_1]\nFunction1=AP_LNAVV\n",
     "OV-B8 OV-APC",
     "XPOV: XPOV.ini [OVAPC_1] Function1=AP_LNAVV: no function of that name (did you mean "
     "AP_LNAV?); read as no function, not the default AP_LNAV.\n"
     "XPOV: XPOV.ini [OVB8_1] Function1=landing_lts: no function of that name (did you mean "
     "LANDING_LTS?); read as no function.\n"
     "XPOV: XPOV.ini [OVB8_1] Function2=LANDING_LIGHTS: no function of that name (did you "
     "mean LANDING_LTS?); read as no function.\n"
     "XPOV: XPOV.ini [OVB8_1] Function3=STROBE: no function of that name; read as no "
     "function.\n"
     "XPOV: XPOV.ini [OVB8_1] Function4=ENG_9_START: no function of that name (did you mean "
     "ENG_1_START, ENG_2_START or ENG_3_START?); read as no function.\n"
     "XPOV: XPOV.ini [OVB8_1] Function5=\"NAV_LTS\": no function of that name (did you mean "
     "NAV_LTS?); read as no function.\n"},
    {"comments behind values",
     "[OVB8_1]\nFunction1=LANDING_LTS ; strobes\nFunction2=OVR1_1_FUNC_COM1_ACTIVE # left\n"
     "[OVGTW_1]\nWHEEL_GAIN=3 ; slow\n",
     "OV-B8 OV-GTW",
     "XPOV: XPOV.ini [OVGTW_1] WHEEL_GAIN=3 ; slow: a comment is not allowed behind a value, "
     "only on a line of its own; 3 used.\n"
     "XPOV: XPOV.ini [OVB8_1] Function1=LANDING_LTS ; strobes: a comment is not allowed "
     "behind a value, only on a line of its own; \"LANDING_LTS ; strobes\" is no function "
     "name (did you mean LANDING_LTS?); read as no function.\n"
     "XPOV: XPOV.ini [OVB8_1] Function2=OVR1_1_FUNC_COM1_ACTIVE # left: a comment is not "
     "allowed behind a value, only on a line of its own; read as COM1_ACTIVE.\n"},
    {"numbers",
     "[OVGTW_1]\nWHEEL_GAIN=15\n[OVGTW_2]\nWHEEL_GAIN=0\n[OVGTW_3]\nWHEEL_GAIN=fast\n"
     "[OVGTW_4]\nWHEEL_GAIN=3.5\n"
     "[OVTL6_1]\nTHROTTLE_REVERSE=abc\nTHROTTLE_BETA=0,5\nREVERSER_POWER=\n",
     "OV-GTW OV-GTW OV-GTW OV-GTW OV-TL6",
     "XPOV: XPOV.ini [OVGTW_1] WHEEL_GAIN=15: out of range 1 to 10; 10 used.\n"
     "XPOV: XPOV.ini [OVGTW_2] WHEEL_GAIN=0: out of range 1 to 10; 1 used.\n"
     "XPOV: XPOV.ini [OVGTW_3] WHEEL_GAIN=fast: not a number; 1 used.\n"
     "XPOV: XPOV.ini [OVGTW_4] WHEEL_GAIN=3.5: not a whole number; 3 used.\n"
     "XPOV: XPOV.ini [OVTL6_1] THROTTLE_REVERSE=abc: not a number; 0.00 used, not the "
     "default -1.0.\n"
     "XPOV: XPOV.ini [OVTL6_1] THROTTLE_BETA=0,5: the decimal point is '.'; 0.00 used.\n"
     "XPOV: XPOV.ini [OVTL6_1] REVERSER_POWER=: no number; 0.00 used, not the default "
     "1.0.\n"},
    {"sections no unit reads",
     "[OVB8_40]\n[OVB8_0]\n[OVB8_01]\n[OVB8]\n[OVX8_1]\n[Config]\n[OVTRX_1]\n[OVAPC_5]\n"
     "[OVB8_1]\nFunction1=LANDING_LTS\n[OVB8_1]\nFunction1=TAXI_LTS\n[OVS8_2\nFunction1=NAV_LTS\n",
     "OV-B8",
     "XPOV: XPOV.ini [OVB8_40]: no unit reads this section: OV-B8 units read OVB8_1 to "
     "OVB8_32; ignored.\n"
     "XPOV: XPOV.ini [OVB8_0]: no unit reads this section: OV-B8 units read OVB8_1 to "
     "OVB8_32; ignored.\n"
     "XPOV: XPOV.ini [OVB8_01]: no unit reads this section: OV-B8 units read OVB8_1 to "
     "OVB8_32; ignored.\n"
     "XPOV: XPOV.ini [OVB8]: no unit reads this section: OV-B8 units read OVB8_1 to "
     "OVB8_32; ignored.\n"
     "XPOV: XPOV.ini [OVX8_1]: not a section XPOV reads (did you mean OVB8_1, OVS8_1 or "
     "OVR8_1?); ignored.\n"
     "XPOV: XPOV.ini [Config]: not a section XPOV reads (did you mean CONFIG?); ignored.\n"
     "XPOV: XPOV.ini [OVTRX_1]: OV-TRX units have no settings; ignored.\n"
     "XPOV: XPOV.ini [OVAPC_5]: no unit reads this section: OV-APC units read OVAPC_1 to "
     "OVAPC_4; ignored.\n"
     "XPOV: XPOV.ini [OVB8_1]: a second copy of this section; ignored, the first counts.\n"
     "XPOV: XPOV.ini \"[OVS8_2\": no section header (\"[name]\" expected); the lines below it "
     "up to the next section are ignored.\n"},
    {"keys a section does not have",
     "[CONFIG]\nDebug=0\nVerbose=1\n"
     "[OVB8_1]\nfunction5=NAV_LTS\nFunction9=AP_MASTER\nFunction6 STROBE_LTS\n"
     "Function4=BEACON_LTS\nFunction4=TAXI_LTS\nWHEEL_GAIN=3\n"
     "[OVR8_1]\nFunction=COM1_ACTIVE\n"
     "[OVKB12_1]\nFunctionE=OBS1\n",
     "OV-B8 OV-R8 OV-KB12",
     "XPOV: XPOV.ini [CONFIG] Verbose=1: CONFIG has no key Verbose (its keys: Debug); "
     "ignored.\n"
     "XPOV: XPOV.ini [OVR8_1] Function=COM1_ACTIVE: OV-R8 has no key Function (its keys: "
     "Function1 to Function8); ignored.\n"
     "XPOV: XPOV.ini [OVB8_1] function5=NAV_LTS: OV-B8 has no key function5 (did you mean "
     "Function5? letter case counts); ignored.\n"
     "XPOV: XPOV.ini [OVB8_1] Function9=AP_MASTER: OV-B8 has no key Function9 (its keys: "
     "Function1 to Function8); ignored.\n"
     "XPOV: XPOV.ini [OVB8_1] \"Function6 STROBE_LTS\": no '=' on this line, so it sets "
     "nothing; ignored.\n"
     "XPOV: XPOV.ini [OVB8_1] Function4=TAXI_LTS: a second Function4 in this section; "
     "ignored, the first counts.\n"
     "XPOV: XPOV.ini [OVB8_1] WHEEL_GAIN=3: OV-B8 has no key WHEEL_GAIN (its keys: "
     "Function1 to Function8); ignored.\n"
     "XPOV: XPOV.ini [OVKB12_1] FunctionE=OBS1: OV-KB12 has no key FunctionE (its keys: "
     "Function1 to Function8, FunctionA to FunctionD); ignored.\n"},
    {"radio units that cannot exist",
     "[OVB8_1]\nFunction1=OVR8_0_FUNC_COM1_ACTIVE\nFunction2=OVR8_17_FUNC_COM1_ACTIVE\n"
     "Function3=OVR1_1_FUNC_COM3_ACTIVE\nFunction4=OVRDU__FUNC_NAV1_DUAL\n",
     "OV-B8",
     "XPOV: XPOV.ini [OVB8_1] Function1=OVR8_0_FUNC_COM1_ACTIVE: names no OV-R8 unit (units "
     "are 1 to 16); the control selects COM1_ACTIVE on no unit, so it does nothing.\n"
     "XPOV: XPOV.ini [OVB8_1] Function2=OVR8_17_FUNC_COM1_ACTIVE: names no OV-R8 unit (units "
     "are 1 to 16); the control selects COM1_ACTIVE on no unit, so it does nothing.\n"
     "XPOV: XPOV.ini [OVB8_1] Function3=OVR1_1_FUNC_COM3_ACTIVE: no function of that name "
     "(did you mean OVR1_1_FUNC_COM1_ACTIVE or OVR1_1_FUNC_COM2_ACTIVE?); read as no "
     "function.\n"
     "XPOV: XPOV.ini [OVB8_1] Function4=OVRDU__FUNC_NAV1_DUAL: names no OV-RDU unit (units "
     "are 1 to 16); the control selects NAV1_DUAL on no unit, so it does nothing.\n"},
};

TEST(SettingsExplained, EachMistakeGetsOneLineAtTheLoadAndNoneAfter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Units are plugged before the start, so their keys are read at the first load; "OV-B8 OV-APC"
    // becomes two plug steps in that order. The second expect block holds the same lines as the
    // first, since each compares the whole log so far.
    std::string plugs;
    std::istringstream models(c.plugged);
    for (std::string model; models >> model;) plugs += "plug " + model + "\n";
    // Frames after the load, and a plug of another unit, say nothing again.
    RunScenario(Block("settings", c.settings) + plugs + "start\nrun 1 seconds\n" +
                Block("expect explained", c.lines) + "run 5 seconds\n" +
                Block("expect explained", c.lines));
  }
}

// The window's page fills read the same keys without a word; a pick reloads the unit,
// which explains what is still wrong once more. Debug 1 traces every read as before.
TEST(SettingsExplained, OnlyLoadsExplainAndTheTraceStaysAsItWas) {
  const std::string first =
      "XPOV: XPOV.ini [OVB8_1] Function1=landing_lts: no function of that name (did you mean "
      "LANDING_LTS?); read as no function.\n"
      "XPOV: XPOV.ini [OVB8_1] Function2=TAXI_LTS ; taxi: a comment is not allowed behind a "
      "value, only on a line of its own; \"TAXI_LTS ; taxi\" is no function name (did you "
      "mean TAXI_LTS?); read as no function.\n";
  // After the pick Function1 holds a valid name, so the reload explains only Function2, in the
  // same words as before.
  const std::string second =
      "XPOV: XPOV.ini [OVB8_1] Function2=TAXI_LTS ; taxi: a comment is not allowed behind a "
      "value, only on a line of its own; \"TAXI_LTS ; taxi\" is no function name (did you "
      "mean TAXI_LTS?); read as no function.\n";
  // The trace lines are counted before the window opens, as its page fills read the keys too: 8
  // lines for Function1 to Function8, found or not. The explaining lines write the section without
  // "section: " and do not enter that count. The item check shows that the page is up before the
  // list is compared, so an unchanged list means the fill was silent. After the pick the log holds
  // the old lines and the new one, hence first + second.
  RunScenario(Block("settings", "[CONFIG]\nDebug=1\n[OVB8_1]\nFunction1=landing_lts\n"
                                "Function2=TAXI_LTS ; taxi\n") +
              "plug OV-B8\nstart\nrun 1 seconds\n" + Block("expect explained", first) +
              // One trace line per key read, as without the explaining.
              "expect log lines \"section: [OVB8_1]\" 8\n"
              "expect log \"found: 1, section: [OVB8_1], key: Function1, value: landing_lts, "
              "default:  \"\n"
              "pick menu \"Plugins/Ovrilo/Assign Functions\"\nrun 1 frames\n"
              "expect item \"OV-B8 Unit 1\" at 300 515\n" +
              Block("expect explained", first) +
              "pick item LANDING_LTS beside \"Button 1\"\nrun 1 frames\n" +
              Block("expect explained", first + second) + "run 5 seconds\n" +
              Block("expect explained", first + second));
}

// A file of nothing but mistakes is explained up to a bound, then counted.
TEST(SettingsExplained, AFloodOfMistakesIsCutShort) {
  // X0 to X149 are 150 unknown section names, which would give one line each if there were no
  // bound. No unit is plugged: section names are checked at the start all the same.
  std::string file;
  for (int i = 0; i < 150; ++i) file += "[X" + std::to_string(i) + "]\n";
  // 100 lines listed and 50 counted make up the 150. The summary has a colon after XPOV.ini and no
  // bracket, so the first search does not count it.
  RunScenario(Block("settings", file) + "start\nrun 1 seconds\n"
              "expect log lines \"XPOV: XPOV.ini [X\" 100\n"
              "expect log lines \"XPOV: XPOV.ini: 50 more lines not understood, not listed.\" 1\n");
}

}  // namespace
