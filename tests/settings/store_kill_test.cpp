// A process writing settings, killed at any point, leaves the settings file either as it
// was before the write that was cut short or as that write made it, whole; never empty,
// never half. The children are the test program again, in the test's simulated X-Plane
// folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "file_faults.h"
#include "plugin/shell.h"
#include "temporaries.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "xpsim/sim.h"

namespace {

using xpov::testing::ChildProcess;
using xpov::testing::FileFault;
using xpov::testing::SetFileFault;
using xpov::testing::Temporaries;
using State = std::optional<std::string>;  // nullopt: no file

State Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// As saved a while ago, so a write takes it at once.
void Put(const std::string& path, const State& content) {
  std::remove(path.c_str());
  if (!content) return;
  std::ofstream(path, std::ios::binary) << *content;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(1));
}

std::string Read(const char* section, const char* key) {
  char value[xpov::kSettingValueSize];
  xpov::ReadSetting("XPOV.ini", section, key, value, "DEF");
  return value;
}

struct Step {
  const char* section;
  const char* key;
  std::string value;
};

// Updates, removals, new keys and a new section, in a file large enough that a write
// takes a while.
const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      {"OVB8_1", "Function1", "LANDING_LTS"},
      {"OVB8_2", "Function3", std::string(98, 'v')},
      {"OVR1_1", "Function", "COM1_ACTIVE"},
      {"OVB8_1", "Function1", ""},
      {"CONFIG", "Debug", "0"},
      {"OVAPC_1", "FunctionA", "AP_HEADING_ADJ"},
      {"OVB8_1", "Function1", "BEACON_LTS"},
      {"OVB8_2", "Function3", ""},
  };
  return steps;
}

std::string HandEdited() {
  std::string text = "; Ovrilo modules\n";
  for (int i = 0; i < 400; ++i) text += "; " + std::string(60, 'c') + "\n";
  text += "[CONFIG]\nDebug = 1\n\n[OVB8_1]\nFunction1 = STROBE_LTS\nFunction2=AP_MASTER\n\n";
  text += "; the right-hand panel\n[OVB8_2]\r\nFunction1=NAV_LTS\r\n";
  return text;
}

// A fresh plugin in a simulated X-Plane, in root when given (a child's: the test's folder).
void Session(const std::string& root = "") {
  xpsim::Reset();
  if (!root.empty()) xpsim::UseRoot(root);
  xpov::Shell() = xpov::ShellState{};
  xpov::SetDebugLevel(0);
  xpov::SetLogSink(XPLMDebugString);
}

// A child: one write, killed right at its rename.
int WriteKilledInRename(const std::vector<std::string>& args) {
  Session(args.at(0));
  SetFileFault(FileFault::kKillInRename);
  xpov::WriteSetting("XPOV.ini", "S", "K", "new");
  return 0;
}
const bool kKilledInRename = xpov::testing::RegisterChildWork("write-killed-in-rename", WriteKilledInRename);

// A child: every step, telling its progress in a file, one byte on starting and one after
// each whole write (a kill loses nothing written to the system).
int WriteSteps(const std::vector<std::string>& args) {
  Session(args.at(0));
  std::FILE* progress = std::fopen(args.at(1).c_str(), "ab");
  if (progress == nullptr) return 2;
  auto tell = [&](char c) { return std::fputc(c, progress) != EOF && std::fflush(progress) == 0; };
  if (!tell('s')) return 2;
  for (const Step& s : Steps()) {
    xpov::WriteSetting("XPOV.ini", s.section, s.key, s.value.c_str());
    if (!tell('w')) return 2;
  }
  return 0;
}
const bool kSteps = xpov::testing::RegisterChildWork("write-steps", WriteSteps);

size_t FileSize(const std::string& path) {
  std::error_code error;
  const auto n = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<size_t>(n);
}

class StoreKill : public ::testing::Test {
 protected:
  void SetUp() override {
    Session();
    path_ = xpov::SettingsFilePath("XPOV.ini");
    SetFileFault(FileFault::kNone);
  }
  void TearDown() override { SetFileFault(FileFault::kNone); }

  // The file after each step, from start (element 0: start itself).
  std::vector<State> StatesFrom(const State& start) {
    Put(path_, start);
    std::vector<State> states = {start};
    for (const Step& s : Steps()) {
      xpov::WriteSetting("XPOV.ini", s.section, s.key, s.value.c_str());
      states.push_back(Contents(path_));
    }
    return states;
  }

  std::string path_;
};

// Killed right before the rename of its first write, a process leaves no settings file
// (or the old one untouched): the temporary is whole but never read, and the next write
// replaces it.
TEST_F(StoreKill, KilledInsideTheFirstWriteLeavesTheOldFileOrNone) {
  for (const State& before : {State(), State("[S]\nK=old\n")}) {
    SCOPED_TRACE(before ? "old file" : "no file");
    Put(path_, before);
    ChildProcess child("write-killed-in-rename", {xpsim::RootPath()});
    ASSERT_TRUE(child.started());
    ChildProcess::End end;
    ASSERT_TRUE(child.Wait(&end));
    ASSERT_TRUE(end.killed) << "exit status " << end.status;

    EXPECT_EQ(Contents(path_), before);
    const std::vector<std::string> left = Temporaries(path_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Contents(xpsim::PluginsPath() + left[0]), "[S]\nK=new\n");
    EXPECT_EQ(Read("S", "K"), before ? "old" : "DEF");
    xpov::WriteSetting("XPOV.ini", "S", "L", "2");
    EXPECT_EQ(Contents(path_), before ? "[S]\nK=old\nL=2\n" : "[S]\nL=2\n");
    EXPECT_TRUE(Temporaries(path_).empty());
  }
}

// Children run the steps and are killed at random points. XPOV_KILL_TRIALS sets the
// number of trials (scripts/kill-soak runs many), XPOV_KILL_SEED repeats a run.
TEST_F(StoreKill, FileIsAlwaysTheOldOrTheNewWholeState) {
  const char* trialsText = getenv("XPOV_KILL_TRIALS");
  const int trials = trialsText ? atoi(trialsText) : 40;
  const char* seedText = getenv("XPOV_KILL_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(strtoul(seedText, nullptr, 10))
                                 : std::random_device{}();
  SCOPED_TRACE(testing::Message() << "XPOV_KILL_SEED=" << seed);
  std::mt19937 random(seed);

  // What each step makes, and how long all of them take here (kills are spread over it).
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<State> fromNothing = StatesFrom(std::nullopt);
  const std::vector<State> fromHandEdited = StatesFrom(HandEdited());
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - t0) / 2;
  std::uniform_int_distribution<long> delay(0, span.count() * 6 / 5 + 1);
  const size_t stepCount = Steps().size();
  const std::string progress = xpsim::RootPath() + "progress";

  int cutInFirstWrite = 0, cutLater = 0, finished = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const std::vector<State>& states = trial % 2 ? fromHandEdited : fromNothing;
    Put(path_, states[0]);
    std::remove(progress.c_str());
    ChildProcess child("write-steps", {xpsim::RootPath(), progress});
    ASSERT_TRUE(child.started());
    // Its start (a process, a simulator) takes far longer than its writes: kills count
    // from its first byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FileSize(progress) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_GT(FileSize(progress), 0u) << "the child never started";
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    child.Kill();
    ChildProcess::End end;
    ASSERT_TRUE(child.Wait(&end));
    const size_t told = FileSize(progress);
    ASSERT_GE(told, 1u);
    const size_t done = told - 1;
    ASSERT_LE(done, stepCount);

    const State now = Contents(path_);
    const bool whole = now == states[done] || (done < stepCount && now == states[done + 1]);
    ASSERT_TRUE(whole) << "trial " << trial << ", killed after " << done << " whole writes: "
                       << (now ? "'" + *now + "'" : std::string("no file"));
    if (!end.killed) {
      ASSERT_EQ(end.status, 0);
      ++finished;
    } else if (done == 0) {
      ++cutInFirstWrite;
    } else {
      ++cutLater;
    }
    // Whatever the kill left beside it, the next write starts from the file alone.
    xpov::WriteSetting("XPOV.ini", "CONFIG", "Marker", "1");
    EXPECT_EQ(Read("CONFIG", "Marker"), "1");
    EXPECT_TRUE(Temporaries(path_).empty());
  }
  printf("kill trials: %d (seed %u): %d cut in the first write, %d in a later one, %d finished\n",
         trials, seed, cutInFirstWrite, cutLater, finished);
}

}  // namespace
