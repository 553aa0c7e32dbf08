// One settings file shared by simulators through links (two X-Plane installations), each
// running the real XPOV.xpl in its own process and picking in its Assign Functions window,
// and another program copying over the file meanwhile: whenever anyone looks, the file is
// one writer's whole result, and the lines nobody changed are all there.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xpsim/scenario.h"
#include "xpsim/sim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// XPOV_TEST_PLUGIN names another XPOV.xpl to try (an older build, for a comparison).
std::string PluginPath() {
  const char* other = getenv("XPOV_TEST_PLUGIN");
  return other && *other ? other : XPOV_PLUGIN;
}

// 130 KB of comments and a section nobody picks in, in front of the section picked in.
std::string Base() {
  std::string text = "; Ovrilo modules, shared by both simulators\n";
  for (int i = 0; i < 2000; ++i) text += "; " + std::string(62, 'c') + "\n";
  return text + "[CONFIG]\nDebug=0\n[OVB8_1]\n";
}

struct Picker {
  int button;
  std::vector<std::string> items;  // picked in turn; the last one stays
};

// A child process: a simulator whose XPOV.ini is a link to shared, picking items for one
// button of its OV-B8, round after round.
pid_t StartSimulator(const std::string& shared, const Picker& picker, int rounds) {
  const std::string scenario = fs::temp_directory_path() /
                               ("xpov-shared-" + std::to_string(getpid()) + "-" +
                                std::to_string(picker.button) + ".scn");
  {
    std::ofstream out(scenario);
    out << "share settings\nplug OV-B8\nstart\nrun 1 seconds\n"
        << "pick menu \"Plugins/Ovrilo/Assign Functions\"\nrun 1 frames\n"
        << "repeat " << rounds << "\n";
    for (const std::string& item : picker.items)
      out << "pick item " << item << " beside \"Button " << picker.button << "\"\n";
    out << "end\n";
  }
  const pid_t child = fork();
  if (child != 0) return child;
  xpsim::SetPluginPath(PluginPath());
  xpsim::RegisterStep("share settings", "share settings   (XPOV.ini a link to the shared file)",
                      [shared](xpsim::StepContext& ctx) {
                        unlink(xpsim::SettingsPath().c_str());
                        if (symlink(shared.c_str(), xpsim::SettingsPath().c_str()) == 0) return true;
                        ctx.error = "no link";
                        return false;
                      });
  const int failures = xpsim::RunScenarioFile(scenario, std::cerr, false);
  unlink(scenario.c_str());
  _exit(failures == 0 ? 0 : 1);
}

// The file as one writer leaves it: the base whole, then key lines of the picked section
// with an allowed value each, every key once. required keys must be there.
bool Whole(const std::string& text, const std::string& base,
           const std::vector<std::pair<std::string, std::set<std::string>>>& keys,
           const std::set<std::string>& required) {
  if (text.compare(0, base.size(), base) != 0) return false;
  std::istringstream rest(text.substr(base.size()));
  std::set<std::string> seen;
  for (std::string line; std::getline(rest, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    bool allowed = false;
    for (const auto& [k, values] : keys) allowed = allowed || (k == key && values.count(value));
    if (!allowed || !seen.insert(key).second) return false;
  }
  for (const std::string& key : required)
    if (!seen.count(key)) return false;
  return text.back() == '\n';
}

class SharedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("xpov-shared-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    shared_ = folder_ + "/XPOV.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Put(const std::string& text) {
    std::ofstream(shared_, std::ios::binary) << text;
    fs::last_write_time(shared_, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  static bool Exited(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string folder_;
  std::string shared_;
};

const Picker kFirst{1, {"LANDING_LTS", "TAXI_LTS"}};
const Picker kSecond{2, {"BEACON_LTS", "STROBE_LTS"}};

TEST_F(SharedFile, TwoSimulatorsPickingKeepOneWholeFile) {
  const std::string base = Base();
  const std::vector<std::pair<std::string, std::set<std::string>>> keys = {
      {"Function1", {"LANDING_LTS", "TAXI_LTS"}}, {"Function2", {"BEACON_LTS", "STROBE_LTS"}}};
  int tornRounds = 0, tornSamples = 0, samples = 0;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    Put(base);
    const pid_t a = StartSimulator(shared_, kFirst, 15);
    const pid_t b = StartSimulator(shared_, kSecond, 15);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Every look while they pick sees a whole file: renames are all anyone sees.
    bool torn = false;
    for (int done = 0; done < 2;) {
      const std::string now = Slurp(shared_);
      ++samples;
      if (!Whole(now, base, keys, {})) {
        ++tornSamples;
        torn = true;
      }
      int status = 0;
      for (pid_t child : {a, b})
        if (waitpid(child, &status, WNOHANG) == child) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a simulator failed";
          ++done;
        }
    }
    // Both last picks are there, next to everything else.
    const std::string last = Slurp(shared_);
    const bool whole = last == base + "Function1=TAXI_LTS\nFunction2=STROBE_LTS\n" ||
                       last == base + "Function2=STROBE_LTS\nFunction1=TAXI_LTS\n";
    if (torn || !whole) ++tornRounds;
    EXPECT_TRUE(whole) << "round " << round << ": " << last.size() << " bytes, ends '"
                       << last.substr(last.size() > 200 ? last.size() - 200 : 0) << "'";
  }
  printf("two simulators: %d of %d rounds torn, %d of %d looks torn\n", tornRounds, kRounds,
         tornSamples, samples);
  EXPECT_EQ(tornSamples, 0);
}

// cp writes the file in place (it empties it, then writes it): a simulator picking
// meanwhile never builds its file from a half one.
TEST_F(SharedFile, ASimulatorRacingCpKeepsAWholeFile) {
  const std::string base = Base();
  const std::string copy = folder_ + "/copy.ini";
  {
    std::ofstream(copy, std::ios::binary) << base << "Function2=BEACON_LTS\n";
  }
  const std::vector<std::pair<std::string, std::set<std::string>>> keys = {
      {"Function1", {"LANDING_LTS", "TAXI_LTS"}}, {"Function2", {"BEACON_LTS"}}};
  int torn = 0, copies = 0;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause(0, 60);
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    Put(base + "Function2=BEACON_LTS\n");
    const pid_t picker = StartSimulator(shared_, kFirst, 15);
    ASSERT_GT(picker, 0);
    int status = 0;
    while (waitpid(picker, &status, WNOHANG) != picker) {
      pid_t cp = 0;
      char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(copy.c_str()),
                      const_cast<char*>(shared_.c_str()), nullptr};
      ASSERT_EQ(posix_spawnp(&cp, "cp", nullptr, nullptr, argv, environ), 0);
      int cpStatus = 0;
      ASSERT_EQ(waitpid(cp, &cpStatus, 0), cp);
      ++copies;
      // Now and then, as a user or a sync tool would, so picks both race it and get through.
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the simulator failed";
    const std::string last = Slurp(shared_);
    if (!Whole(last, base, keys, {"Function2"})) {
      ++torn;
      ADD_FAILURE() << "round " << round << ": " << last.size() << " bytes, ends '"
                    << last.substr(last.size() > 200 ? last.size() - 200 : 0) << "'";
    }
  }
  printf("a simulator racing cp: %d of %d rounds torn, %d copies\n", torn, kRounds, copies);
}

}  // namespace
