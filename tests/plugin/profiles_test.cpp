// Assignments per aircraft through the plugin's entry points and real files: the user's
// profile over the aircraft's own file over XPOV.ini over the default, and what a file
// that cannot be used costs.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "device/ovdev.h"
#include "entry_points.h"
#include "plugin_fixture.h"
#include "sdk/xplm.h"
#include "settings/profiles.h"
#include "settings/store.h"
#include "xpsim/sim.h"
#include "xpsim/vbus.h"


namespace {

using namespace xpov;
namespace fs = std::filesystem;

// The file name without its extension is what the profile is looked up by, so this path and
// kProfile must change together.
constexpr const char* kAircraft = "Aircraft/Test/Baron/Baron_58.acf";
constexpr const char* kProfile = "Baron_58";
// The case table picks these by index, so the order counts: 0 goes with BEACON_LTS, 1 with
// LANDING_LTS and 2 with TAXI_LTS.
const char* const kLights[] = {"sim/cockpit/electrical/beacon_lights_on",
                               "sim/cockpit/electrical/landing_lights_on",
                               "sim/cockpit/electrical/taxi_light_on"};

// Leaves the file at path with this text, or absent when text is nullopt. Whatever was there goes
// first, so no layer of one case leaks into the next; the error code keeps a file that was not
// there from throwing.
void Put(const std::string& path, const std::optional<std::string>& text) {
  std::error_code ec;
  fs::remove(path, ec);
  if (!text) return;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << *text;
}

std::string Section(const char* functionOne) {
  return std::string("[OVB8_1]\nFunction1=") + functionOne + "\n";
}

class Profiles : public xpov::testing::PluginTest {
 protected:
  // The base resets the simulated host first, so the aircraft is chosen on the fresh host and is
  // known before the plugin starts.
  void SetUp() override {
    PluginTest::SetUp();
    xpsim::ResetBus();
    xpsim::SetUserAircraft(kAircraft);
  }
  // Undoes only as much of StartAndLoad as succeeded, disable before stop. The base comes last
  // because it checks the guards, and an exception caught during disable or stop must count too.
  void TearDown() override {
    if (enabled_) XPluginDisable();
    if (started_) XPluginStop();
    OVDev_CloseAll();
    xpsim::ResetBus();
    PluginTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the two flags record
  // for TearDown how far the start came. The second of frames gives a plugged unit time to be
  // found and to load its assignments.
  void StartAndLoad() {
    char name[256] = {}, sig[256] = {}, desc[256] = {};
    started_ = XPluginStart(name, sig, desc) == 1;
    ASSERT_TRUE(started_);
    enabled_ = XPluginEnable() == 1;
    ASSERT_TRUE(enabled_);
    xpsim::RunSeconds(1.0);
  }
  static std::string OwnFile() {
    return (fs::path(xpsim::UserAircraftPath()).parent_path() / "XPOV.ini").string();
  }
  // Which light button 1 of the OV-B8 switches on, or "" for none.
  static std::string LightOfButtonOne() {
    for (const char* light : kLights) xpsim::SetValue(light, 0);
    xpsim::Press("OV-B8 1", 1);
    // The unit's own thread takes the report in, so it must be consumed before the frames that act
    // on it run. EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(xpsim::WaitInputConsumed("OV-B8 1"));
    xpsim::RunFrames(2);
    xpsim::Release("OV-B8 1", 1);
    EXPECT_TRUE(xpsim::WaitInputConsumed("OV-B8 1"));
    xpsim::RunFrames(2);
    // Paths are joined without a separator: one light gives its own path, two give a text equal to
    // no path, so a button that switches too much fails the comparison as well.
    std::string on;
    for (const char* light : kLights)
      if (xpsim::GetValue(light) == 1) on += light;
    return on;
  }
  // Paths with '/' for each separator: the plugin uses the system's, the host '/' on
  // Windows too.
  static std::string Slashed(std::string text) {
    for (char& c : text)
      if (c == '\\') c = '/';
    return text;
  }
  static bool Logged(const std::string& text) {
    return Slashed(xpsim::LogText()).find(Slashed(text)) != std::string::npos;
  }
  bool started_ = false, enabled_ = false;
};

TEST_F(Profiles, EachKeyFromTheFirstLayerThatSetsIt) {
  // A layer left as nullopt has no file. inForce names the topmost layer with a file, not the
  // source of the key: a profile that sets only Function2 is still reported as the user profile,
  // while Function1 falls through to XPOV.ini and lights the beacon. NADA counts as set, so it
  // ends the search and the button does nothing.
  struct Case {
    const char* name;
    std::optional<std::string> user, own, all;
    const char* light;  // "" for none
    const char* inForce;
  } const cases[] = {
      {"only in all aircraft", {}, {}, Section("BEACON_LTS"), kLights[0], "all aircraft"},
      {"only in the profile", Section("LANDING_LTS"), {}, {}, kLights[1], "user profile"},
      {"in both: the profile", Section("LANDING_LTS"), {}, Section("BEACON_LTS"), kLights[1],
       "user profile"},
      {"NADA in the profile clears", Section("NADA"), {}, Section("BEACON_LTS"), "",
       "user profile"},
      {"the profile without the key", "[OVB8_1]\nFunction2=NAV_LTS\n", {}, Section("BEACON_LTS"),
       kLights[0], "user profile"},
      {"the aircraft's own only", {}, Section("TAXI_LTS"), {}, kLights[2], "aircraft's own"},
      {"the aircraft's own over all aircraft", {}, Section("TAXI_LTS"), Section("BEACON_LTS"),
       kLights[2], "aircraft's own"},
      {"NADA in the aircraft's own clears", {}, Section("NADA"), Section("BEACON_LTS"), "",
       "aircraft's own"},
      {"the user's over the aircraft's own", Section("LANDING_LTS"), Section("TAXI_LTS"),
       Section("BEACON_LTS"), kLights[1], "user profile"},
      {"none: the default (nothing)", {}, {}, {}, "", "all aircraft"},
  };
  // One start serves all the cases: only the files change, and the plane-loaded message makes the
  // running plugin read them again although the aircraft is the same.
  xpsim::Plug("OV-B8");
  StartAndLoad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(xpsim::ProfilePath(kProfile), c.user);
    Put(OwnFile(), c.own);
    Put(xpsim::SettingsPath(), c.all);
    XPluginReceiveMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, nullptr);
    FlushQueuedLog();
    EXPECT_EQ(LightOfButtonOne(), c.light);
    const std::string line = std::string("XPOV: assignments for ") + kProfile + ": " + c.inForce;
    const std::string log = xpsim::LogText();
    // The log still holds the announcements of earlier cases, so the search starts at the last
    // one.
    EXPECT_NE(log.substr(log.rfind("XPOV: assignments for")).find(line), std::string::npos) << log;
  }
}

// At Debug 1 every key's trace line names the file its value came from.
TEST_F(Profiles, TraceLinesNameTheFileOfEachValue) {
  // Each outcome gets a key of its own: Function1 is in XPOV.ini and the profile, Function2 only
  // in XPOV.ini, Function3 only in the aircraft's own file, Function4 nowhere.
  Put(xpsim::SettingsPath(), "[CONFIG]\nDebug=1\n" + Section("BEACON_LTS") + "Function2=NAV_LTS\n");
  Put(xpsim::ProfilePath(kProfile), Section("LANDING_LTS"));
  Put(OwnFile(), "[OVB8_1]\nFunction3=TAXI_LTS\n");
  xpsim::Plug("OV-B8");
  StartAndLoad();
  const std::string profile = "file: XPOV/profiles/Baron_58.ini, found: 1, section: [OVB8_1], key: Function1, value: LANDING_LTS";
  const std::string own = "file: " + OwnFile() + ", found: 1, section: [OVB8_1], key: Function3, value: TAXI_LTS";
  const std::string all = "file: XPOV.ini, found: 1, section: [OVB8_1], key: Function2, value: NAV_LTS";
  const std::string none = "file: XPOV.ini, found: 0, section: [OVB8_1], key: Function4";
  for (const std::string& line : {profile, own, all, none}) EXPECT_TRUE(Logged(line)) << line;
  EXPECT_FALSE(Logged("key: Function1, value: BEACON_LTS"));
}

// A mistake in a profile is explained as one in XPOV.ini is, naming the profile.
TEST_F(Profiles, AProfilesMistakesAreExplainedUnderItsName) {
  Put(xpsim::SettingsPath(), Section("BEACON_LTS"));
  Put(xpsim::ProfilePath(kProfile), Section("LANDNG_LTS") + "[OVB9_1]\n");
  xpsim::Plug("OV-B8");
  StartAndLoad();
  EXPECT_TRUE(Logged("XPOV: XPOV/profiles/Baron_58.ini [OVB8_1] Function1=LANDNG_LTS: no function of that name"))
      << xpsim::LogText();
  EXPECT_TRUE(Logged("XPOV: XPOV/profiles/Baron_58.ini [OVB9_1]: not a section XPOV reads"));
  EXPECT_FALSE(Logged("XPOV: XPOV.ini [OVB8_1]"));
  EXPECT_EQ(LightOfButtonOne(), "");  // the profile's value counts, and names nothing
}

// A profile that cannot be used costs one log line; the all-aircraft set stays in force.
TEST_F(Profiles, AProfileThatCannotBeReadLeavesTheAllAircraftSet) {
  Put(xpsim::SettingsPath(), Section("BEACON_LTS"));
  fs::create_directories(xpsim::ProfilePath(kProfile));  // a folder where the file would be
  xpsim::Plug("OV-B8");
  StartAndLoad();
  EXPECT_EQ(LightOfButtonOne(), kLights[0]);
  EXPECT_TRUE(Logged("this aircraft's profile is left out: " + xpsim::ProfilePath(kProfile)))
      << xpsim::LogText();
  EXPECT_TRUE(Logged("XPOV: assignments for Baron_58: all aircraft"));
  // Once while it stays so.
  XPluginReceiveMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, nullptr);
  FlushQueuedLog();
  const std::string log = xpsim::LogText();
  // Equal positions mean at most one such line, and the check above has shown there is one.
  EXPECT_EQ(log.find("profile is left out"), log.rfind("profile is left out"));
}

// A profile folder that cannot be made: the pick is not saved, said once in the log and to
// the caller; XPOV.ini and the units stay as they were.
TEST_F(Profiles, AFolderThatCannotBeMadeSavesNothingAndSaysSo) {
  Put(xpsim::SettingsPath(), Section("BEACON_LTS"));
  Put(xpsim::PluginsPath() + "XPOV/profiles", "a file where the folder would be");
  xpsim::Plug("OV-B8");
  StartAndLoad();
  std::string why;
  EXPECT_FALSE(WriteProfileSetting("OVB8_1", "Function1", "LANDING_LTS", &why));
  EXPECT_NE(why.find("creating the folder failed"), std::string::npos) << why;
  FlushQueuedLog();
  EXPECT_TRUE(Logged("XPOV: settings not saved (" + why + "): " + xpsim::PluginsPath() +
                     "XPOV/profiles"))
      << xpsim::LogText();
  // Checked before and after a reload: the first shows that the running unit kept its assignment,
  // the second that the files still say the same.
  EXPECT_EQ(LightOfButtonOne(), kLights[0]);
  XPluginReceiveMessage(XPLM_PLUGIN_XPLANE, XPLM_MSG_PLANE_LOADED, nullptr);
  EXPECT_EQ(LightOfButtonOne(), kLights[0]);
}

TEST_F(Profiles, AnAircraftNameThatMakesNoFileNameLeavesTheAllAircraftSet) {
  Put(xpsim::SettingsPath(), Section("BEACON_LTS"));
  // The trailing slash leaves no file name to derive a profile from. The XPOV.ini put in that
  // folder shows that the aircraft's own layer is left out with it: the beacon must light, not the
  // taxi light.
  xpsim::SetUserAircraft("Aircraft/Test/Odd/");
  Put((fs::path(xpsim::RootPath()) / "Aircraft/Test/Odd/XPOV.ini").string(), Section("TAXI_LTS"));
  xpsim::Plug("OV-B8");
  StartAndLoad();
  EXPECT_EQ(LightOfButtonOne(), kLights[0]);
  EXPECT_TRUE(Logged("(no file name can be made of its name); the all-aircraft set stays in force"))
      << xpsim::LogText();
  EXPECT_TRUE(Logged("XPOV: assignments for this aircraft: all aircraft"));
}

}  // namespace
