// Loading a real plugin file (the fixture plugin) as X-Plane does, and the scenario
// runner on top of it.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <thread>
#include <vector>

#include "base/guard.h"
#include "base/log.h"
#include "sdk/gl.h"
#include "sdk/xplm.h"
#include "xpsim/scenario.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"

namespace {

// A failed load is recorded with its reason but does not end the calling test, since EXPECT goes
// on; the ASSERTs on starting or enabling that follow in the callers are what stop it.
std::string Load(const char* path) {
  std::string error;
  EXPECT_TRUE(xpsim::LoadPlugin(path, error)) << error;
  return error;
}

TEST(Plugin, InstalledLikeAUserWouldAndCalledInXPlanesOrder) {
  xpsim::Reset();
  Load(XPSIM_FIXTURE);
  const std::string installed = xpsim::PluginsPath() + "XPOV/lin_x64/XPOV.xpl";
  EXPECT_EQ(xpsim::InstalledPluginPath(), installed);
  EXPECT_TRUE(std::filesystem::is_regular_file(installed));
  EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::Loaded);
  // Loading alone writes nothing. The "Loaded:" line comes with the start, as it carries the
  // signature that the plugin hands over in XPluginStart.
  EXPECT_TRUE(xpsim::LogText().empty());

  ASSERT_TRUE(xpsim::StartPlugin());
  EXPECT_EQ(xpsim::LoadedPluginInfo().name, "Fixture");
  EXPECT_EQ(xpsim::LoadedPluginInfo().signature, "xpsim.fixture");
  EXPECT_NE(xpsim::LogText().find("Loaded: " + installed + " (xpsim.fixture)"), std::string::npos);
  ASSERT_TRUE(xpsim::EnablePlugin());
  // One second is 60 frames: the fixture counts each frame, giving 60, and ticks every half
  // second, giving 2.
  xpsim::RunSeconds(1.0);
  EXPECT_EQ(xpsim::GetValue("fixture/counter"), 60);
  EXPECT_EQ(xpsim::GetValue("fixture/ticks"), 2);

  xpsim::SendMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, 3);
  // Element 1 holds the number of the message (XPLM_MSG_PLANE_LOADED is 102) and element 2 its
  // parameter.
  EXPECT_EQ(xpsim::GetValue("fixture/message", 1), 102);
  EXPECT_EQ(xpsim::GetValue("fixture/message", 2), 3);

  xpsim::DisablePlugin();
  xpsim::RunFrames(30);
  EXPECT_EQ(xpsim::GetValue("fixture/counter"), 60);  // its loops are gone
  xpsim::SendMessage(0, 102, 9);                      // a disabled plugin gets no messages
  EXPECT_EQ(xpsim::GetValue("fixture/message", 2), 3);
  ASSERT_TRUE(xpsim::EnablePlugin());
  xpsim::RunFrames(1);
  // 61 and not 1: disabling and enabling keep the plugin loaded, so its counter goes on from 60.
  EXPECT_EQ(xpsim::GetValue("fixture/counter"), 61);

  xpsim::StopPlugin();
  EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::Stopped);
  const std::string log = xpsim::LogText();
  EXPECT_LT(log.find("fixture: started"), log.find("fixture: enabled"));
  // rfind takes the last "disabled" in the log, so every disable has to come before the stop, not
  // just the first one.
  EXPECT_LT(log.rfind("fixture: disabled"), log.find("fixture: stopped"));
  xpsim::UnloadPlugin();
  EXPECT_TRUE(xpsim::Warnings().empty());
}

TEST(Plugin, MenusWindowsAndMouseReachThePlugin) {
  xpsim::Reset();
  Load(XPSIM_FIXTURE);
  std::string error;
  // Takes the loaded plugin through start and enable in one call, for tests that do not look at
  // the steps between.
  ASSERT_TRUE(xpsim::EnsurePluginEnabled(error)) << error;
  EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::Enabled);
  // The fixture's Poke item sends one key stroke, presses and releases a command button (two
  // events) and switches the landing lights on, which the next four checks read back.
  ASSERT_TRUE(xpsim::PickMenuItem("Plugins/Fixture/Poke"));
  ASSERT_EQ(xpsim::KeyStrokes().size(), 1u);
  EXPECT_EQ(xpsim::KeyStrokes()[0].key, xplm_key_otto_hdg);
  EXPECT_EQ(xpsim::ButtonEvents().size(), 2u);
  EXPECT_EQ(xpsim::GetValue("sim/cockpit/electrical/landing_lights_on"), 1);
  // Two frames are run but one text is expected: the records hold the last frame only, and its
  // text carries the frame count 2.
  xpsim::RunFrames(2);
  ASSERT_EQ(xpsim::DrawnTexts().size(), 1u);
  EXPECT_EQ(xpsim::DrawnTexts()[0].text, "fixture frames 2");
  // Its GL calls bound to the host, not to the libGL it links: recorded, no context needed.
  std::vector<xpsim::DrawnShape> shapes = xpsim::DrawnShapes();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].mode, GL_QUADS);
  ASSERT_EQ(shapes[0].vertices.size(), 4u);
  EXPECT_EQ(shapes[0].vertices[0].x, 100);
  EXPECT_EQ(shapes[0].vertices[2].y, 300);
  EXPECT_EQ(shapes[0].vertices[0].color[1], 1.0f);
  EXPECT_EQ(shapes[0].textureUnits, 0);
  // The point lies inside the fixture's window, so the plugin's mouse handler takes the click. It
  // stores the mouse status in element 0 and x in element 1.
  EXPECT_TRUE(xpsim::MouseDown(150, 350));
  EXPECT_EQ(xpsim::GetValue("fixture/mouse", 0), xplm_MouseDown);
  EXPECT_EQ(xpsim::GetValue("fixture/mouse", 1), 150);
  xpsim::UnloadPlugin();
}

TEST(Plugin, UnloadWithdrawsWhateverThePluginLeft) {
  // The fixture without XPluginEnable cannot load; use the full one and skip its stop by
  // checking what remains once it is gone.
  xpsim::Reset();
  Load(XPSIM_FIXTURE);
  std::string error;
  ASSERT_TRUE(xpsim::EnsurePluginEnabled(error));
  // The handle is taken while the dataref still exists, so that reading it after the unload tests
  // an orphaned handle and not a failed lookup.
  XPLMDataRef counter = XPLMFindDataRef("fixture/counter");
  xpsim::UnloadPlugin();
  EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::None);
  EXPECT_TRUE(xpsim::Windows().empty());
  EXPECT_TRUE(xpsim::MenuItemPaths().empty());
  EXPECT_FALSE(xpsim::HasDataref("fixture/counter"));
  EXPECT_EQ(XPLMGetDatai(counter), 0);  // orphaned, and its code is gone: never called
  xpsim::RunFrames(5);                   // no flight loop into unloaded code
  // A fresh load starts from the plugin's zeroed state again.
  Load(XPSIM_FIXTURE);
  ASSERT_TRUE(xpsim::EnsurePluginEnabled(error));
  xpsim::RunFrames(1);
  // One frame after the fresh load the counter reads 1. A library that had stayed mapped would
  // have gone on from its old count.
  EXPECT_EQ(xpsim::GetValue("fixture/counter"), 1);
  // The plugin is still enabled here, so Reset has to unload it by itself.
  xpsim::Reset();  // unloads too
  EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::None);
}

// Releasing the button is allowed up to the end of the stop, so the host can judge a button left
// pressed only then: no warning after the disable, one after the stop.
TEST(Plugin, ACommandButtonLeftPressedAfterStopIsAMisuse) {
  // The test presses in the plugin's place: X-Plane cannot tell who did either.
  struct Case {
    const char* what;
    bool release;
    size_t warnings;
  } cases[] = {
      {"pressed and released", true, 0},
      {"pressed and never released", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset();
    Load(XPSIM_FIXTURE);
    std::string error;
    ASSERT_TRUE(xpsim::EnsurePluginEnabled(error)) << error;
    XPLMCommandButtonPress(xplm_joy_start_1);
    if (c.release) XPLMCommandButtonRelease(xplm_joy_start_1);
    xpsim::DisablePlugin();
    EXPECT_TRUE(xpsim::Warnings().empty());  // it may still let go in XPluginStop
    xpsim::StopPlugin();
    // Has to end the test when the count is wrong, because the first warning is read below and an
    // empty list has none.
    ASSERT_EQ(xpsim::Warnings().size(), c.warnings);
    if (c.warnings) {
      EXPECT_NE(xpsim::Warnings()[0].find("xplm_joy_start_1 is still pressed"), std::string::npos);
    }
    xpsim::UnloadPlugin();
  }
}

// A plugin file that must be refused. The text in mentions has to appear in the error, and in the
// log as well when dlerrorLogged is set.
struct LoadErrorCase {
  const char* file;
  const char* mentions;
  bool dlerrorLogged;  // X-Plane writes "dlerror:<path>: <message>" when dlopen fails
};

// Only the unresolved symbol makes dlopen itself fail. The plugin without XPluginEnable and the
// path that does not exist are refused without a dlerror line, and each refusal leaves no plugin
// loaded.
TEST(Plugin, LoadErrorsNameWhatIsMissing) {
  const LoadErrorCase cases[] = {
      {XPSIM_FIXTURE_NO_ENABLE, "XPluginEnable", false},
      {XPSIM_FIXTURE_UNRESOLVED, "XPLMNotInAnyHost", true},
      {"/nonexistent/XPOV.xpl", "/nonexistent/XPOV.xpl", false},
  };
  for (const LoadErrorCase& c : cases) {
    SCOPED_TRACE(c.file);
    xpsim::Reset();
    std::string error;
    EXPECT_FALSE(xpsim::LoadPlugin(c.file, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::None);
    const std::string log = xpsim::LogText();
    if (c.dlerrorLogged) {
      // rfind from position 0 can match only at the very start, so this asks whether the log
      // begins with the line. The path in it is that of the installed copy under PluginsPath, not
      // the file given to LoadPlugin.
      EXPECT_EQ(log.rfind("dlerror:" + xpsim::PluginsPath() + "XPOV/lin_x64/XPOV", 0), 0u) << log;
      EXPECT_NE(log.find(c.mentions), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("dlerror:"), std::string::npos) << log;
    }
  }
}

// ---- The scenario runner ----------------------------------------------------------------

// ctest runs each case in its own process, several at once: one folder per process,
// removed when the process ends.
const std::string& CaseFolder() {
  // Made on the first call and removed by the static's destructor at a normal exit. A forked child
  // must leave through _exit, as one that ran the destructors would delete the folder under its
  // parent.
  static const struct Folder {
    std::string path = ::testing::TempDir() + "xpsim-case-" + std::to_string(getpid()) + "/";
    Folder() { mkdir(path.c_str(), 0700); }
    ~Folder() {
      // The overload with an error_code is used because an exception leaving a destructor would
      // end the process.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

std::string WriteScenario(const std::string& name, const std::string& text) {
  std::string path = CaseFolder() + name;
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // caller gets the path.
  std::ofstream(path) << text;
  return path;
}

// Runs the text as a scenario against the fixture. Returns the number of failures, 0 when every
// step held, or -1 when the file was refused before anything ran. The file is called case.scn each
// time, which is why expected messages begin with "case.scn:" and a line number. Plugin path and
// defaults are set anew on each call.
int RunText(const std::string& text, std::string& output, bool narrate = false) {
  xpsim::SetPluginPath(XPSIM_FIXTURE);
  xpsim::SetScenarioDefaults("xp12", 0);
  std::ostringstream out;
  int r = xpsim::RunScenarioFile(WriteScenario("case.scn", text), out, narrate);
  output = out.str();
  return r;
}

// Inside quotes, \n becomes a line break and \" a quote, and # starts no comment. A pair of quotes
// with nothing between still counts as a word, while a line with only a comment gives no words and
// is no error.
TEST(Scenario, SplitWordsKeepsQuotedBlanksAndEndsAtComments) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"expect dataref sim/x 1", {"expect", "dataref", "sim/x", "1"}},
      {"  say \"two words\"  # comment", {"say", "two words"}},
      {"settings \"a=1\\nb=2\"", {"settings", "a=1\nb=2"}},
      {"say \"# not a comment\"", {"say", "# not a comment"}},
      {"say \"\"", {"say", ""}},
      {"# only a comment", {}},
      {"say \"a \\\"q\\\"\"", {"say", "a \"q\""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_TRUE(xpsim::SplitWords(c.line, words)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  // A quote left open is the one failure SplitWords reports here.
  EXPECT_FALSE(xpsim::SplitWords("say \"open", words));
}

TEST(Scenario, SyntaxErrorsNameFileAndLineAndRunNothing) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"run 1\nfly to the moon\n", "case.scn:2: syntax error: unknown step 'fly to'"},
      {"# c\n\nsay \"open\n", "case.scn:3: syntax error: unterminated quote"},
      {"settings <<END\n[CONFIG]\n", "case.scn:1: syntax error: no line 'END' ends the block"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunText(c.text, out), -1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::None);
  }
}

TEST(Scenario, EveryExpectationHeldAgainstTheFixture) {
  std::string out;
  // Half a second is 30 frames, hence counter 30 and one tick. The text is drawn at 105 380 and
  // the click lands just inside it, at 106 384; the click ends with the button up, so mouse[0]
  // reads 3, and a mouse down alone leaves 1. Key and button names may be given with or without
  // their xplm prefix, as start_0 shows.
  int failures = RunText(R"(# the fixture plugin, started on first need
settings <<END
[CONFIG]
Debug=0
END
expect settings line "Debug=0"
expect settings equals "[CONFIG]\nDebug=0\n"
expect dataref sim/cockpit/radios/com1_freq_hz 11850
run 0.5 seconds
expect plugin enabled
expect plugin signature xpsim.fixture
expect dataref fixture/ticks 1
expect dataref fixture/counter 30
expect drawn "fixture frames 30" at 105 380
click drawn "fixture frames 30"
expect dataref fixture/mouse[0] 3
expect dataref fixture/mouse[1] 106
expect dataref fixture/mouse[2] 384
expect log "fixture: enabled"
pick menu "Plugins/Fixture/Poke"
expect key xplm_key_otto_hdg count 1
expect command press xplm_joy_start_0
expect command release start_0
expect not held xplm_joy_start_0
expect dataref sim/cockpit/electrical/landing_lights_on 1
set dataref sim/flightmodel/engine/ENGN_thro[3] 0.25
expect dataref sim/flightmodel/engine/ENGN_thro[3] 0.25
expect no dataref sim/aircraft/engines/acf_num_engines
message PLANE_LOADED 4 from 0
expect dataref fixture/message[1] 102
expect dataref fixture/message[2] 4
mouse down 150 350
expect dataref fixture/mouse[0] 1
mouse up 150 350
clear records
expect no key
expect no command
disable
expect plugin disabled
enable
stop
expect log "fixture: stopped"
)", out, true);
  EXPECT_EQ(failures, 0) << out;
  // The narration is switched on for this run, so the output also tells what the plugin did and
  // not just which steps failed.
  EXPECT_NE(out.find("key stroke xplm_key_otto_hdg"), std::string::npos) << out;
  EXPECT_NE(out.find("window 1 shows \"fixture frames"), std::string::npos) << out;
  // The plugin's datarefs come and go in one line each, not one line per dataref.
  EXPECT_NE(out.find("      5 datarefs published under fixture/\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      5 datarefs withdrawn under fixture/\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("dataref fixture/counter published"), std::string::npos) << out;
}

// Each step here is well formed, so it passes the check made before the run and fails only when it
// is carried out. That gives a result of 1 and not -1.
TEST(Scenario, EachFailureSaysWhatWasExpectedAndSeen) {
  struct Case {
    const char* step;
    const char* message;
  } cases[] = {
      {"expect dataref sim/cockpit/radios/com1_freq_hz 11900",
       "expected sim/cockpit/radios/com1_freq_hz = 11900, saw 11850"},
      {"expect dataref sim/cockpit/autopilot/altitude 4000 10",
       "expected sim/cockpit/autopilot/altitude = 4000 (+-10), saw 5000"},
      {"expect key otto_alt", "expected key stroke xplm_key_otto_alt, saw no key strokes"},
      {"expect drawn \"nothing like it\"", "expected text \"nothing like it\" in the last frame, saw"},
      {"click drawn \"fixture frames\"", "expected text \"fixture frames\" drawn in the last frame to click, saw \"fixture frames"},
      {"expect log \"never written\"", "expected \"never written\" in Log.txt"},
      {"pick menu \"Plugins/Fixture/Absent\"", "no menu item \"Plugins/Fixture/Absent\" to pick; items: \"Plugins/Fixture\""},
      {"expect settings line \"Debug=1\"", "there is no XPOV.ini"},
      {"expect dataref sim/flightmodel/controls/rot_trim 0", "there is no such dataref"},
      {"expect dataref sim/cockpit/engine/inverter_on[2] 0", "has 2 element(s)"},
      {"profile xp11", "must come before the plugin is loaded"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunText(std::string("run 1\n") + c.step + "\n", out), 1) << c.step << "\n" << out;
    EXPECT_NE(out.find(std::string("case.scn:2: ") + c.step + ": "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// Words that cannot work are found before anything runs, every one of them, each with
// its line: a long scenario does not stop at its first typo minutes in.
TEST(Scenario, EveryStepIsCheckedBeforeThePluginStarts) {
  const char* text =
      "settings \"[CONFIG]\\nDebug=0\\n\"\n"  // 1: would run first
      "plug OV-B8\n"
      "plug OV-B8 left\n"
      "run 1 second\n"
      "plug OV-B9\n"  // 5
      "run 2 minutes\n"
      "run 1.5 frames\n"
      "press \"OV-B8 3\" 1\n"
      "press \"OV-B8 1\"\n"
      "expect leds OV-S8.1 01\n"  // 10
      "press right 1\n"
      "mouse down 10 x\n"
      "set dataref sim/cockpit/radios/com1_freq_hz 1x\n"
      "expect drawn \"x\" near 1 2\n"
      "profile xp13\n"  // 15
      "fly away\n"
      "expect key no_such_key\n"
      "press \"OV-B8 2\" 1\n"
      "release left 1\n"
      "repeat 2\n"  // 20
      "plug OV-S8\n"
      "end\n"
      "switch \"OV-S8 2\" 1 on\n";
  const char* errors[] = {
      "case.scn:5: plug OV-B9: unknown model OV-B9",
      "case.scn:6: run 2 minutes: expected frames or seconds, not 'minutes'",
      "case.scn:7: run 1.5 frames: frames come whole",
      "case.scn:8: press \"OV-B8 3\" 1: no unit OV-B8 3 is plugged before this line (OV-B8 1 to 2)",
      "case.scn:9: press \"OV-B8 1\": wrong number of words after the unit",
      "case.scn:10: expect leds OV-S8.1 01: no unit OV-S8 1 is plugged before this line (no OV-S8)",
      "case.scn:11: press right 1: no unit named right is plugged before this line",
      "case.scn:12: mouse down 10 x: expected a number, not 'x'",
      "case.scn:13: set dataref sim/cockpit/radios/com1_freq_hz 1x: expected a number, not '1x'",
      "case.scn:14: expect drawn \"x\" near 1 2: expected 'at <x> <y>' after the text",
      "case.scn:15: profile xp13: unknown profile 'xp13'",
      "case.scn:16: syntax error: unknown step 'fly away'",
      "case.scn:17: expect key no_such_key: ",
      "case.scn: 13 errors; nothing of the file ran",
  };
  std::string out;
  // Clears units that an earlier test may have plugged, so that the empty list checked below shows
  // that no plug step of this file ran.
  xpsim::ResetBus();
  EXPECT_EQ(RunText(text, out), -1) << out;
  for (const char* e : errors) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
  // Lines 2 to 4, 18, 19 and 23 (a unit a repeat block plugs) are fine.
  for (const char* fine : {":2:", ":3:", ":4:", ":18:", ":19:", ":23:"})
    EXPECT_EQ(out.find(std::string("case.scn") + fine), std::string::npos) << fine << "\n" << out;
  EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::None);
  EXPECT_TRUE(xpsim::Units().empty());
  EXPECT_FALSE(std::filesystem::exists(xpsim::SettingsPath()));
}

TEST(Scenario, ProfileAndVersionComeBeforeTheStart) {
  std::string out;
  // The profile takes effect before the plugin loads: under legacy the autopilot_state dataref
  // does not exist. The version can still be read from the host after the run.
  EXPECT_EQ(RunText("profile legacy\nversion 11550\nexpect no dataref sim/cockpit/autopilot/autopilot_state\n"
                "run 1\n",
                out),
            0)
      << out;
  EXPECT_EQ(xpsim::XPlaneVersion(), 11550);
}

TEST(Scenario, HostWarningsFailTheScenario) {
  // A step that misuses the SDK itself stands in for a plugin doing so.
  xpsim::RegisterStep("test junk handle", "test junk handle", [](xpsim::StepContext&) {
    // The address of a plain int was never handed out as a dataref, so the host recognises it as a
    // bad handle and warns.
    int junk = 0;
    XPLMGetDatai(&junk);
    // The step itself holds. The single failure expected below can therefore come only from the
    // host's warning.
    return true;
  });
  std::string out;
  EXPECT_EQ(RunText("test junk handle\n", out), 1);
  EXPECT_NE(out.find("host warning: XPLMGetDatai with a handle that is not a dataref"), std::string::npos) << out;
}

// The plugin goes on after a guard caught an exception: only its log line tells, and a
// scenario that passes over it fails, naming the step it came in.
TEST(Scenario, AGuardsLineFailsTheFileUnlessAStepExpectsIt) {
  // Picks the fixture's menu item whose handler throws; the guard around it catches the exception
  // and writes the line held in the next string.
  const std::string fail = "pick menu \"Plugins/Fixture/Fail\"\n";
  const std::string line = "\"XPOV: boom (in fixture menu); that step was skipped\"";
  // A caught exception is charged to the step it came in, but a later step may still claim it,
  // even with a run between, so it counts as a failure only if nothing claims it by the end. Hence
  // 2 for "bang": the expectation that did not match, and the menu step whose failure stayed
  // unclaimed.
  struct Case {
    std::string text;
    int failures;
    std::vector<std::string> messages;
  } cases[] = {
      {"run 1\n" + fail + "run 1\n", 1,
       {"case.scn:2: pick menu \"Plugins/Fixture/Fail\": the plugin caught an exception and skipped a step: " + line}},
      {fail + "run 1\nexpect guard failure \"(in fixture menu)\"\n", 0, {}},
      {fail + "expect guard failure\n", 0, {}},
      {fail + "expect guard failure \"bang\"\n", 2,
       {"case.scn:2: expect guard failure \"bang\": expected a guard to have caught an exception with \"bang\", saw " +
            line,
        "case.scn:1: pick menu"}},
      // Expected before it came: no failure had been logged yet.
      {"run 1\nexpect guard failure\n" + fail, 2,
       {"case.scn:2: expect guard failure: expected a guard to have caught an exception, saw none",
        "case.scn:3: pick menu"}},
      // A line that comes again after it was expected is a failure of its own.
      {fail + "expect guard failure\n" + fail, 1, {"case.scn:3: pick menu"}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunText(c.text, out), c.failures) << c.text << out;
    for (const std::string& m : c.messages) EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
  }
}

TEST(Log, OnlyTheWholeLineOfAGuardCountsAsItsFailure) {
  xpsim::Reset();
  // None of these four counts. The first has no guard ending, the second goes on after it, the
  // third does not begin with "XPOV: ", and the fourth lacks the "(in ...)" that names the place.
  for (const char* text : {
           "XPOV: the plugin could not start\n",
           "XPOV: OV-B8 1: cannot open (in a word); that step was skipped later\n",
           "fixture: boom (in x); that step was skipped\n",
           "XPOV: boom; that step was skipped\n",
       })
    XPLMDebugString(text);
  EXPECT_TRUE(xpsim::GuardFailures().empty());

  // Two lines in one call, the first ended by a carriage return and line feed, the second by
  // nothing. Both have to be found, without the carriage return.
  XPLMDebugString("XPOV: a (in one); that step was skipped\r\nXPOV: b (in two); that step was skipped");
  XPLMDebugString("XPOV: a (in one); that step was skipped\n");  // the same place again
  // The line for "one" was written twice but is listed once, as long as nobody has taken it.
  EXPECT_EQ(xpsim::GuardFailures(), (std::vector<std::string>{"XPOV: a (in one); that step was skipped",
                                                              "XPOV: b (in two); that step was skipped"}));
  // Taking removes the lines that contain the text and leaves the others, so one remains
  // afterwards.
  EXPECT_EQ(xpsim::TakeGuardFailures("(in two)"),
            std::vector<std::string>{"XPOV: b (in two); that step was skipped"});
  EXPECT_EQ(xpsim::GuardFailures().size(), 1u);
  xpsim::Reset();
  EXPECT_TRUE(xpsim::GuardFailures().empty());

  // The line as the plugin's own guard writes it.
  xpov::SetLogSink(XPLMDebugString);
  xpov::Guarded("a host test", [] { throw std::runtime_error("thrown on purpose"); });
  // The guard's line is queued, not written at once. It has to be flushed while XPLMDebugString is
  // still the sink, or the host would not see it.
  xpov::FlushQueuedLog();
  xpov::SetLogSink(nullptr);
  EXPECT_EQ(xpsim::TakeGuardFailures(""),
            std::vector<std::string>{"XPOV: thrown on purpose (in a host test); that step was skipped"});
}

// ---- Repeats and the process's own counts ----------------------------------------------

TEST(Scenario, RepeatRunsItsStepsThatManyTimesAndBlocksNest) {
  std::string out;
  // The counter goes up by one each frame. Each outer cycle runs 1 + 2 frames, so three cycles
  // give 9; the repeat 0 block is skipped, or its 100 frames would show in the last check.
  EXPECT_EQ(RunText("start\n"
                    "set dataref fixture/counter 0\n"
                    "repeat 3\n"
                    "  run 1 frames\n"
                    "  repeat 2\n"
                    "    run 1 frames\n"
                    "  end\n"
                    "end\n"
                    "repeat 0\n"
                    "  run 100 frames\n"
                    "end\n"
                    "expect dataref fixture/counter 9\n",
                    out),
            0)
      << out;
  // Steps run, not steps written: 2 + 3 * (1 + 2) + 1.
  EXPECT_NE(out.find("all 12 steps held"), std::string::npos) << out;
}

TEST(Scenario, TheFirstFailureInARepeatNamesItsCycleAndEndsTheRepeat) {
  std::string out;
  EXPECT_EQ(RunText("start\n"
                    "set dataref fixture/counter 0\n"
                    "repeat 5\n"
                    "  repeat 2\n"
                    "    run 1 frames\n"
                    "  end\n"
                    "  expect dataref fixture/counter 2 2.5\n"
                    "end\n"
                    "expect dataref fixture/counter 6\n",
                    out),
            1)
      << out;
  EXPECT_NE(out.find("case.scn:7: expect dataref fixture/counter 2 2.5: expected fixture/counter = 2 (+-2.5), "
                     "saw 6 (cycle 3 of 5)"),
            std::string::npos)
      << out;
  // This line about the repeat only explains where it stopped. It does not count as a second
  // failure: the result stays 1.
  EXPECT_NE(out.find("case.scn:3: repeat 5: stopped in cycle 3 of 5"), std::string::npos) << out;
  // The steps after the repeat's end still ran: the counter stayed at 6 and held.
  EXPECT_EQ(out.find("case.scn:9:"), std::string::npos) << out;
  EXPECT_NE(out.find("1 failed"), std::string::npos) << out;
}

TEST(Scenario, RepeatWithoutCountOrEndIsASyntaxError) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"repeat\nrun 1\nend\n", "case.scn:1: syntax error: expected 'repeat <count>'"},
      {"repeat many\nend\n", "case.scn:1: syntax error: expected 'repeat <count>'"},
      {"repeat -2\nend\n", "case.scn:1: syntax error: expected 'repeat <count>'"},
      {"run 1\nend\n", "case.scn:2: syntax error: 'end' without a repeat"},
      {"repeat 2\nrun 1\nrepeat 3\nend\n", "case.scn:1: syntax error: no 'end' ends the repeat"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunText(c.text, out), -1) << c.text;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(xpsim::CurrentPluginState(), xpsim::PluginState::None);
  }
}

TEST(Scenario, ARepeatCountSetForTheRunReplacesTheWrittenOnes) {
  std::string out;
  // Set outside RunText, so it stays in effect after the run until it is set back.
  xpsim::SetRepeatCount(4);
  const int failures = RunText("start\nset dataref fixture/counter 0\nrepeat 1000\nrun 1 frames\nend\n"
                               "expect dataref fixture/counter 4\n",
                               out);
  // Put back before the checks, so that the written counts apply again in whatever runs next in
  // this process.
  xpsim::SetRepeatCount(0);
  EXPECT_EQ(failures, 0) << out;
  // Start, set, four runs instead of the written 1000, and the last check make 7 steps.
  EXPECT_NE(out.find("all 7 steps held"), std::string::npos) << out;
}

// Steps that hold a thread or a descriptor, standing in for a plugin that leaks one.
struct Leaks {
  // Guards release, the only member the held threads read. The vectors are touched by the steps
  // alone.
  std::mutex mu;
  std::condition_variable wake;
  // Tells the held threads to end. It is a flag and not just a notification, so a thread that
  // begins to wait after the notify still sees it.
  bool release = false;
  std::vector<std::thread> threads;
  std::vector<int> fds;
};
// Registers the three steps on the first call and does nothing more on later ones. The object is
// deliberately not freed: the registered steps keep a pointer to it and may be run as long as the
// process lives.
Leaks& TheLeaks() {
  static Leaks* leaks = [] {
    auto* l = new Leaks;
    xpsim::RegisterStep("test hold thread", "test hold thread", [l](xpsim::StepContext&) {
      std::lock_guard<std::mutex> lock(l->mu);
      // An earlier "test let go" leaves this true, and a new thread would then end at once instead
      // of being held.
      l->release = false;
      l->threads.emplace_back([l] {
        std::unique_lock<std::mutex> wait(l->mu);
        // Waiting with a condition keeps a spurious wakeup from ending the thread early.
        l->wake.wait(wait, [l] { return l->release; });
      });
      return true;
    });
    xpsim::RegisterStep("test hold fd", "test hold fd", [l](xpsim::StepContext&) {
      // O_CLOEXEC keeps the descriptor from being passed on to a program the process starts.
      l->fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      // If the open failed there is no extra descriptor to detect, so the step fails here instead
      // of letting a later "expect flat" pass for the wrong reason.
      return l->fds.back() >= 0;
    });
    xpsim::RegisterStep("test let go", "test let go", [l](xpsim::StepContext&) {
      {
        // The lock is held only in this block. A woken thread needs the mutex to leave its wait,
        // so joining while holding it would never finish.
        std::lock_guard<std::mutex> lock(l->mu);
        l->release = true;
      }
      l->wake.notify_all();
      for (std::thread& t : l->threads) t.join();
      // The scenario lets go twice. Emptying both lists keeps the second time from joining a
      // finished thread again, which throws, or closing a descriptor number that may by then
      // belong to something else.
      l->threads.clear();
      for (int fd : l->fds) ::close(fd);
      l->fds.clear();
      return true;
    });
    return l;
  }();
  return *leaks;
}

TEST(Scenario, ExpectFlatFailsWhileAThreadOrADescriptorOutlivesTheBaseline) {
  // Has to come before the scenario is run: without the registration, the "test ..." lines would
  // be unknown steps and the whole file would be refused.
  TheLeaks();
  // A sanitizer runtime starts a helper thread of its own with the first thread made.
  std::thread([] {}).join();
  std::string out;
  EXPECT_EQ(RunText("run 1\n"
                    "baseline\n"
                    "expect flat\n"
                    "test hold thread\n"
                    "expect flat\n"
                    "test let go\n"
                    "expect flat\n"
                    "test hold fd\n"
                    "expect flat\n"
                    "test let go\n"
                    "expect flat\n",
                    out, true),
            2)
      << out;
  EXPECT_NE(out.find("case.scn:5: expect flat: expected at most "), std::string::npos) << out;
  EXPECT_NE(out.find(" threads as at the baseline, saw "), std::string::npos) << out;
  EXPECT_NE(out.find("case.scn:9: expect flat: expected at most "), std::string::npos) << out;
  EXPECT_NE(out.find(" file descriptors as at the baseline, saw "), std::string::npos) << out;
  EXPECT_EQ(out.find("case.scn:7:"), std::string::npos) << out;
  EXPECT_EQ(out.find("case.scn:11:"), std::string::npos) << out;
}

TEST(Scenario, ThreadAndDescriptorLimitsAreCountedNow) {
  TheLeaks();
  std::string out;
  EXPECT_EQ(RunText("run 1\nexpect threads <= 1000\nexpect fds <= 1000\n", out), 0) << out;
  // A running process has at least one thread, so a limit of 0 has to fail whatever the host is
  // doing; this brings out the message with the count seen.
  EXPECT_EQ(RunText("run 1\nexpect threads <= 0\n", out), 1) << out;
  EXPECT_NE(out.find("expect threads <= 0: expected at most 0 threads, saw "), std::string::npos) << out;
  EXPECT_EQ(RunText("run 1\nexpect fds <= 0\n", out), 1) << out;
  EXPECT_NE(out.find("expected at most 0 file descriptors, saw "), std::string::npos) << out;
  // Without the "<=" the step fails with its usage when it is reached, so the result is 1 failure
  // and not the -1 of a refused file.
  EXPECT_EQ(RunText("run 1\nexpect fds 3\n", out), 1) << out;
  EXPECT_NE(out.find("usage: expect threads|fds <= <n>"), std::string::npos) << out;
  // A baseline holds for its own file only.
  EXPECT_EQ(RunText("expect flat\n", out), 1) << out;
  EXPECT_NE(out.find("no baseline step came before in this file"), std::string::npos) << out;
}

// Roots are left behind by processes that end without their exit handlers (killed, or a
// forked child's _exit): the next simulator removes those, and only those.
TEST(Roots, ThoseOfEndedProcessesAreRemovedByTheNextSimulator) {
  namespace fs = std::filesystem;
  // A temporary folder of its own for the runner, so the list of what is left is exact and the
  // roots of tests running at the same time are out of reach.
  const fs::path tmp = CaseFolder() + "tmp";
  fs::create_directories(tmp);
  // A child that ends at once supplies a process number that was real and is now unused. It leaves
  // through _exit so that it does not run this process's exit handlers, which would remove the
  // case folder.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Waiting is more than tidiness: until it is reaped, an ended child still holds its process
  // number and would look alive.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string ended = "xpsim-" + std::to_string(gone) + "-";
  const std::string live = "xpsim-" + std::to_string(getpid()) + "-";
  // Only the first of these may be removed. The others each differ in one respect: a marker file
  // inside, a process that still runs, a name without a process number, a name that stops after
  // the number, and a different prefix.
  for (const std::string& name : {ended + "a1b2c3", ended + "kept00", live + "d4e5f6", std::string("xpsim-case-1"),
                                  std::string("xpsim-") + std::to_string(gone), std::string("other-") + std::to_string(gone) + "-x"})
    fs::create_directories(tmp / name / "Resources/plugins");
  std::ofstream(tmp / (ended + "a1b2c3") / "Log.txt") << "Loaded\n";
  // An empty file of this name marks a root to be kept, even though its process has ended.
  std::ofstream(tmp / (ended + "kept00") / "xpsim-kept");

  const std::string scenario = WriteScenario("empty.scn", "run 1\n");
  const std::string tmpdir = "TMPDIR=" + tmp.string();
  // The runner gets TMPDIR and nothing else as its environment. The array only points into tmpdir,
  // so that string has to live until the spawn.
  std::vector<char*> env{const_cast<char*>(tmpdir.c_str()), nullptr};
  const char* argv[] = {XPSIM_RUNNER, "--no-vbus", "--plugin", XPSIM_FIXTURE, scenario.c_str(), nullptr};
  pid_t runner = 0;
  // posix_spawn returns the error number itself, 0 on success, and takes the runner's path as
  // given without searching PATH. The const_cast is needed because the signature asks for char*
  // although the strings are not changed.
  ASSERT_EQ(posix_spawn(&runner, XPSIM_RUNNER, nullptr, nullptr, const_cast<char**>(argv), env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(runner, &status, 0), runner);
  // An exit status of 0 means that the one-step scenario held, so the cleaning did not get in the
  // way of an ordinary run.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{ended + "kept00", live + "d4e5f6", "xpsim-case-1", "xpsim-" + std::to_string(gone),
                                    "other-" + std::to_string(gone) + "-x"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);  // the runner's own root went at its exit too
}

}  // namespace
