// The settings store against real files in the simulated X-Plane's plugins folder.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "xpsim/sim.h"

using xpov::ReadSetting;
using xpov::SettingsFilePath;
using xpov::WriteSetting;

namespace {

// Lets a test make rename() fail, as a full disk or a yanked USB stick would.
bool gFailRename = false;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    xpsim::Reset();
    xpov::Shell() = xpov::ShellState{};
    xpov::SetDebugLevel(0);
    xpov::SetLogSink(XPLMDebugString);
    xpov::SetStatusSink(xpov::SetStatusText);
    path_ = SettingsFilePath("XPOV.ini");
    gFailRename = false;
  }
  void TearDown() override { gFailRename = false; }
  void Put(const std::optional<std::string>& content) {
    unlink(path_.c_str());
    if (!content) return;
    std::ofstream(path_, std::ios::binary) << *content;
  }
  std::string Read(const char* section, const char* key, const char* def = "DEF") {
    char value[xpov::kSettingValueSize];
    memset(value, 'x', sizeof value);
    ReadSetting("XPOV.ini", section, key, value, def);
    return value;
  }
  std::string path_;
};

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
  if (gFailRename) {
    errno = EXDEV;
    return -1;
  }
  return real(from, to);
}

TEST_F(Store, PathIsInPluginsFolderAndBothNameFormsMeetInOneFile) {
  EXPECT_EQ(path_, xpsim::RootPath() + "Resources/plugins/XPOV.ini");
  EXPECT_EQ(SettingsFilePath("XPOV.INI"), path_);
  WriteSetting("XPOV.INI", "CONFIG", "Debug", "1");
  EXPECT_EQ(Read("CONFIG", "Debug"), "1");
  EXPECT_TRUE(Exists(path_));
}

struct ReadCase {
  const char* name;
  std::optional<std::string> file;
  const char* section;
  const char* key;
  std::string expected;
};

TEST_F(Store, Reads) {
  const std::string longLine = "Function1=" + std::string(150, 'v') + "\n";
  const ReadCase cases[] = {
      {"missing file gives the default", std::nullopt, "CONFIG", "Debug", "DEF"},
      {"plain value", "[CONFIG]\nDebug=1\n", "CONFIG", "Debug", "1"},
      {"missing section", "[OTHER]\nDebug=1\n", "CONFIG", "Debug", "DEF"},
      {"missing key", "[CONFIG]\nOther=1\n", "CONFIG", "Debug", "DEF"},
      {"unit 1 header does not match unit 10", "[OVB8_10]\nFunction1=TEN\n[OVB8_1]\nFunction1=ONE\n",
       "OVB8_1", "Function1", "ONE"},
      {"comment line is skipped", "[OVB8_1]\n;Function1=OLD\nFunction1=NEW\n", "OVB8_1",
       "Function1", "NEW"},
      {"key only in the following section", "[OVB8_1]\nFunction2=A\n[OVB8_2]\nFunction1=B\n",
       "OVB8_1", "Function1", "DEF"},
      {"second copy of a section is not searched", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "B", "DEF"},
      {"blanks around the separator stay in the value", "[S]\nFunction1 = V\n", "S", "Function1",
       "= V"},
      {"key matches as a substring: the character behind it is skipped", "[S]\nFunctionM=M\nFunction1=1\n", "S",
       "Function", "=M"},
      {"header anywhere in the line", "junk [S] junk\nK=v\n", "S", "K", "v"},
      {"any separator character is skipped", "[S]\nK:v\n", "S", "K", "v"},
      {"header is case sensitive", "[s]\nK=v\n", "S", "K", "DEF"},
      {"carriage return is no part of the value", "[S]\r\nK=abc\r\n", "S", "K", "abc"},
      {"key that ends its line reads empty", "[S]\nK\n", "S", "K", ""},
      {"key at the very end of the file reads empty", "[S]\nK", "S", "K", ""},
      {"empty value", "[S]\nK=\n", "S", "K", ""},
      {"long line is cut to the first chunk", "[S]\n" + longLine, "S", "Function1",
       std::string(89, 'v')},
  };
  for (const ReadCase& c : cases) {
    Put(c.file);
    EXPECT_EQ(Read(c.section, c.key), c.expected) << c.name;
  }
}

struct WriteCase {
  const char* name;
  std::optional<std::string> before;
  const char* section;
  const char* key;
  const char* value;
  std::optional<std::string> after;  // nullopt: no file
};

TEST_F(Store, Writes) {
  const std::string longTail(400, 't');
  const WriteCase cases[] = {
      {"creates a missing file", std::nullopt, "CONFIG", "Debug", "1", "[CONFIG]\nDebug=1\n"},
      {"updates in place", "[S]\nK=old\nL=2\n", "S", "K", "new", "[S]\nK=new\nL=2\n"},
      {"keeps text in front of the key", "[S]\n  K=old\n", "S", "K", "new", "[S]\n  K=new\n"},
      {"appends to the last section", "[S]\nL=2\n", "S", "K", "v", "[S]\nL=2\nK=v\n"},
      {"inserts before the next section", "[S]\nL=2\n[T]\nK=x\n", "S", "K", "v",
       "[S]\nL=2\nK=v\n[T]\nK=x\n"},
      {"appends a missing section", "[T]\nK=x\n", "S", "K", "v", "[T]\nK=x\n[S]\nK=v\n"},
      {"comment is copied unchanged", "[S]\n;K=old\n", "S", "K", "v", "[S]\n;K=old\nK=v\n"},
      {"duplicate key lines disappear", "[S]\nK=1\nK=2\nL=3\n", "S", "K", "9", "[S]\nK=9\nL=3\n"},
      {"blanks around the separator are not the key", "[S]\nK = 1\n[T]\n", "S", "K", "2",
       "[S]\nK = 1\nK=2\n[T]\n"},
      {"empty value removes the key", "[S]\nK=1\nL=2\n", "S", "K", "", "[S]\nL=2\n"},
      {"empty value for an absent key changes nothing", "[S]\nL=2\n[T]\n", "S", "K", "",
       "[S]\nL=2\n[T]\n"},
      {"empty value never creates a key in the last section", "[S]\nL=2\n", "S", "K", "",
       "[S]\nL=2\n"},
      {"empty value never creates a section", "[T]\n", "S", "K", "", "[T]\n"},
      {"empty value never creates a file", std::nullopt, "S", "K", "", std::nullopt},
      {"a last line without newline is ended first", "[S]\nL=2", "S", "K", "v", "[S]\nL=2\nK=v\n"},
      {"... also before a new section", "[T]\nL=2", "S", "K", "v", "[T]\nL=2\n[S]\nK=v\n"},
      {"unit 1 does not write into unit 10", "[OVB8_10]\nFunction1=A\n", "OVB8_1", "Function1",
       "B", "[OVB8_10]\nFunction1=A\n[OVB8_1]\nFunction1=B\n"},
      {"a long key line leaves no stray tail", "[S]\nK=" + longTail + "\nL=2\n", "S", "K", "v",
       "[S]\nK=v\nL=2\n"},
      {"a long key line is removed whole", "[S]\nK=" + longTail + "\nL=2\n", "S", "K", "",
       "[S]\nL=2\n"},
      {"long other lines are copied whole", "[S]\nL=" + longTail + "\n", "S", "K", "v",
       "[S]\nL=" + longTail + "\nK=v\n"},
      {"section re-entered after a later header", "[S]\nA=1\n[T]\nB=2\n[S]\nK=7\n", "S", "K", "8",
       "[S]\nA=1\nK=8\n[T]\nB=2\n[S]\n"},
  };
  for (const WriteCase& c : cases) {
    Put(c.before);
    WriteSetting("XPOV.ini", c.section, c.key, c.value);
    if (c.after) {
      EXPECT_EQ(Slurp(path_), *c.after) << c.name;
    } else {
      EXPECT_FALSE(Exists(path_)) << c.name;
    }
    EXPECT_FALSE(Exists(path_ + "_TMP")) << c.name;
  }
}

TEST_F(Store, WrittenValueReadsBackAndRemovedValueGivesDefault) {
  WriteSetting("XPOV.ini", "OVB8_1", "Function1", "COM1_ACTIVE");
  WriteSetting("XPOV.ini", "OVB8_1", "Function2", "AP_MASTER");
  EXPECT_EQ(Read("OVB8_1", "Function1"), "COM1_ACTIVE");
  EXPECT_EQ(Read("OVB8_1", "Function2"), "AP_MASTER");
  WriteSetting("XPOV.ini", "OVB8_1", "Function1", "");
  EXPECT_EQ(Read("OVB8_1", "Function1"), "DEF");
  EXPECT_EQ(Read("OVB8_1", "Function2"), "AP_MASTER");
}

// Whatever step of a write fails, the old file survives whole and no temporary is left.
TEST_F(Store, FailedWriteLeavesTheOldFile) {
  const std::string old = "[S]\nK=old\nL=2\n";
  const std::string temp = path_ + "_TMP";
  struct Fault {
    const char* name;
    void (*arm)(const std::string& temp);
  };
  const Fault faults[] = {
      {"temporary cannot be created", [](const std::string& t) { mkdir(t.c_str(), 0700); }},
      {"disk full while writing",
       [](const std::string& t) { ASSERT_EQ(symlink("/dev/full", t.c_str()), 0); }},
      {"rename fails", [](const std::string&) { gFailRename = true; }},
  };
  for (const Fault& f : faults) {
    Put(old);
    const size_t logBefore = xpsim::LogText().size();
    f.arm(temp);
    WriteSetting("XPOV.ini", "S", "K", "new");
    gFailRename = false;
    EXPECT_EQ(Slurp(path_), old) << f.name;
    const std::string log = xpsim::LogText().substr(logBefore);
    EXPECT_NE(log.find("settings not saved"), std::string::npos) << f.name << ": " << log;
    EXPECT_EQ(log.find("settings not saved"), log.rfind("settings not saved")) << f.name;
    rmdir(temp.c_str());
    EXPECT_FALSE(Exists(temp)) << f.name;
  }
}

TEST_F(Store, TraceLineOnlyAtDebugOne) {
  Put("[CONFIG]\nDebug=1\n");
  xpov::SetDebugLevel(2);
  Read("CONFIG", "Debug");
  EXPECT_EQ(xpsim::LogText().find("found:"), std::string::npos);

  xpov::SetDebugLevel(1);
  Read("CONFIG", "Debug", "0");
  const std::string expected =
      "file: XPOV.ini, found: 1, section: [CONFIG], key: Debug, value: 1, default: 0 \n";
  EXPECT_NE(xpsim::LogText().find(expected), std::string::npos);
  EXPECT_STREQ(xpov::Shell().statusText, expected.c_str());

  // A trace of long values is cut to the overlay's line, never past it.
  const std::string longValue(98, 'x');
  WriteSetting("XPOV.ini", "CONFIG", "Long", longValue.c_str());
  Read("CONFIG", "Long", longValue.c_str());
  EXPECT_EQ(strlen(xpov::Shell().statusText), size_t{xpov::kStatusTextSize - 1});
}

// Whatever their length, log lines reach Log.txt whole and end their line, so the next
// line never runs on behind a cut one.
TEST_F(Store, LongLogLinesStayWholeAndEnded) {
  xpov::SetDebugLevel(1);
  const std::string longDefault(900, 'd');
  Read("CONFIG", "Missing", longDefault.c_str());
  xpov::LogLine(std::string(700, 'm').c_str(), false);
  xpov::LogLine("next", false);
  const std::string log = xpsim::LogText();
  EXPECT_NE(log.find("default: " + std::string(900, 'd') + " \n"), std::string::npos);
  EXPECT_NE(log.find("\n" + std::string(700, 'm') + "\nnext\n"), std::string::npos);
  EXPECT_EQ(strlen(xpov::Shell().statusText), size_t{xpov::kStatusTextSize - 1});
}
