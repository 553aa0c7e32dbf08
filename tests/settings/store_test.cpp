// The settings store against real files in the simulated X-Plane's plugins folder.
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/scoped_locale.h"
#include "plugin/shell.h"
#include "file_faults.h"
#include "temporaries.h"
#include "sdk/xplm.h"
#include "settings/profiles.h"
#include "settings/store.h"
#include "xpsim/sim.h"

using xpov::ReadSetting;
using xpov::SettingsFilePath;
using xpov::WriteSetting;
using xpov::testing::FileFault;
using xpov::testing::SetFileFault;
using xpov::testing::Temporaries;
using namespace std::string_literals;

namespace {

// Lays settings files in the simulated X-Plane's plugins folder, reads and writes them through the
// store, and checks the values returned, the bytes on disk, the log and the temporaries left
// behind. A test puts the starting contents in place with Put, acts through ReadSetting or
// WriteSetting, then looks at the result twice: Read shows what the store makes of the file, while
// Slurp shows its raw bytes. The two big tables run against the all-aircraft file and a user's
// profile in turn, by way of UseFile. The simulator, the shell state, the debug level and the file
// faults are shared by the whole process, so the fixture resets them before a test body runs.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace fs = std::filesystem;

// A link counts, wherever it leads.
bool Exists(const std::string& path) {
  // Asks about the entry itself and does not follow a link, so a dangling link still counts as
  // present. With the error_code form a failed query does not throw; it yields a status that
  // counts as absent.
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The tests' common ground. file_ and path_ must name the same file at any time, because Read goes
// by the name and Put by the path.
class Store : public ::testing::Test {
 protected:
  // Resets the simulator before asking for the path, since the path lies below the simulator's
  // root folder. The sinks are set again here because tests compare both the log text and the
  // shell's status text.
  void SetUp() override {
    xpsim::Reset();
    // A fresh state also drops status text left by an earlier test, which the trace tests compare
    // with an exact line or length.
    xpov::Shell() = xpov::ShellState{};
    xpov::SetDebugLevel(0);
    xpov::SetLogSink(XPLMDebugString);
    xpov::SetStatusSink(xpov::SetStatusText);
    path_ = SettingsFilePath("XPOV.ini");
    SetFileFault(FileFault::kNone);
  }
  // The cases of a table hold for the all-aircraft file and for a user's profile alike.
  std::vector<std::string> AllFiles() {
    // The profile's name is asked for after the aircraft is set. The aircraft stays set for the
    // rest of the test.
    xpov::SetUserAircraft("Cessna_172SP.acf", "");
    const std::string profile = xpov::UserProfileFileName();
    // Opening an ofstream creates no folders, so the profile's folder has to exist before the
    // first Put. A folder that is already there does no harm.
    std::filesystem::create_directories(std::filesystem::path(SettingsFilePath(profile.c_str())).parent_path());
    return {"XPOV.ini", profile};
  }
  // Changes name and path together. Setting one alone would let Put prepare one file while Read
  // looks at another.
  void UseFile(const std::string& name) {
    file_ = name;
    path_ = SettingsFilePath(name.c_str());
  }
  // The fault outlives the fixture object, so it is switched off here even when a test ended early
  // with one set.
  void TearDown() override { SetFileFault(FileFault::kNone); }
  // As the user saved it a while ago: a file changed a moment ago would be given time
  // to be written whole before a write reads it.
  void Put(const std::optional<std::string>& content) {
    // Removing first means that a symbolic link is itself deleted instead of being written
    // through, and that the new file does not inherit the old one's mode. A missing file makes
    // this fail, which does not matter; with nullopt this is the whole job.
    std::remove(path_.c_str());
    if (!content) return;
    // The unnamed stream closes at the end of this statement, so its bytes are on disk before the
    // time is set back. A later flush would make the file look recent again.
    std::ofstream(path_, std::ios::binary) << *content;
    std::filesystem::last_write_time(path_, std::filesystem::file_time_type::clock::now() -
                                                std::chrono::hours(1));
  }
  // The default "DEF" sets the two outcomes apart: "DEF" comes back when the key is not found, an
  // empty string when it is there with an empty value.
  std::string Read(const char* section, const char* key, const char* def = "DEF") {
    char value[xpov::kSettingValueSize];
    // Filled with x so that a buffer the store left untouched, or left without its terminator,
    // shows up as stray characters in the comparison.
    memset(value, 'x', sizeof value);
    ReadSetting(file_.c_str(), section, key, value, def);
    return value;
  }
  // Tests that never call UseFile work on the all-aircraft file, matching the path SetUp stores.
  std::string file_ = "XPOV.ini";
  std::string path_;
};

}  // namespace

TEST_F(Store, PathIsInPluginsFolderAndBothNameFormsMeetInOneFile) {
  const std::string sep = XPLMGetDirectorySeparator();
  EXPECT_EQ(path_, xpsim::RootPath() + "Resources" + sep + "plugins" + sep + "XPOV.ini");
  EXPECT_EQ(SettingsFilePath("XPOV.INI"), path_);
  // Written under the upper-case name and read back under the other one, so the two forms have to
  // share a file in practice and not just give equal paths.
  WriteSetting("XPOV.INI", "CONFIG", "Debug", "1");
  EXPECT_EQ(Read("CONFIG", "Debug"), "1");
  EXPECT_TRUE(Exists(path_));
}

// One file content and one lookup in it. A nullopt file means that no file exists, which differs
// from an empty one.
struct ReadCase {
  const char* name;
  std::optional<std::string> file;
  const char* section;
  const char* key;
  std::string expected;
};

TEST_F(Store, Reads) {
  // 150 characters are more than the caller's buffer takes, so the row expects kSettingValueSize -
  // 1 of them, the last place going to the terminator.
  const std::string longLine = "Function1=" + std::string(150, 'v') + "\n";
  // Rows expecting "DEF" say that the line is no setting of that section. Contents with NUL bytes
  // need the s suffix: "[S]\nK=a\0b\n"s has 10 bytes, while the plain literal would become a
  // string of 7 that ends before the NUL, and the row would test nothing.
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
      {"blanks around the separator and the value are dropped", "[S]\nFunction1 = V\n", "S",
       "Function1", "V"},
      {"a key is never found inside a longer one", "[S]\nFunctionM=M\nFunction1=1\n", "S",
       "Function", "DEF"},
      {"text around a header makes it none", "junk [S] junk\nK=v\n", "S", "K", "DEF"},
      {"only '=' separates", "[S]\nK:v\n", "S", "K", "DEF"},
      {"header is case sensitive", "[s]\nK=v\n", "S", "K", "DEF"},
      {"carriage return is no part of the value", "[S]\r\nK=abc\r\n", "S", "K", "abc"},
      {"a key without '=' is no setting", "[S]\nK\n", "S", "K", "DEF"},
      {"... also at the very end of the file", "[S]\nK", "S", "K", "DEF"},
      {"empty value", "[S]\nK=\n", "S", "K", ""},
      {"a long value is read whole, cut only to the caller's buffer", "[S]\n" + longLine, "S",
       "Function1", std::string(xpov::kSettingValueSize - 1, 'v')},
      // Files as users edit them by hand.
      {"a comment naming a section starts none",
       "; [OVB8_2] is the right-hand panel\n[OVB8_1]\nFunction1=A\n[OVB8_2]\nFunction1=B\n",
       "OVB8_2", "Function1", "B"},
      {"a '#' comment is skipped", "[S]\n# Function1: strobes\nFunction1=STROBE\n", "S",
       "Function1", "STROBE"},
      {"a comment may be indented", "[S]\n  ; Function1=OLD\n\t# Function1=OLDER\n", "S",
       "Function1", "DEF"},
      {"the whole key at the start of the line", "[OVR1_1]\nFunctionX=junk\nFunction=COM1_ACTIVE\n",
       "OVR1_1", "Function", "COM1_ACTIVE"},
      {"a key inside a line is none", "[S]\nNoFunction1=A\nX Function1=B\n", "S", "Function1",
       "DEF"},
      {"a long comment's tail is no setting",
       "[S]\n; " + std::string(120, 'c') + " Function2=BAD\nFunction2=GOOD\n", "S", "Function2",
       "GOOD"},
      {"a value of 98 characters reads whole", "[S]\nFunction1=" + std::string(98, 'w') + "\n",
       "S", "Function1", std::string(98, 'w')},
      {"blanks around the separator", "[S]\nFunction1 = BEACON_LTS\n", "S", "Function1",
       "BEACON_LTS"},
      {"tabs count as blanks", "[S]\n\tK\t=\tv w\t\n", "S", "K", "v w"},
      {"blanks behind a value in front of CR LF", "[S]\r\nK = v \r\n", "S", "K", "v"},
      {"a value keeps '=' and ';'", "[S]\nK=a=b ; c\n", "S", "K", "a=b ; c"},
      {"an indented header with a comment", "  [S]\t; the left panel\nK=v\n", "S", "K", "v"},
      {"an indented key", "[S]\n    K=v\n", "S", "K", "v"},
      {"text behind a header makes it none", "[S] x\nK=v\n", "S", "K", "DEF"},
      {"a broken header ends the section", "[S]\nA=1\n[T junk\nK=v\n", "S", "K", "DEF"},
      {"... so does an indented one", "[S]\nA=1\n  [T]\nK=v\n", "S", "K", "DEF"},
      {"a NUL ends the value a caller can see", "[S]\nK=a\0b\n"s, "S", "K", "a"},
      {"a byte-order mark is no part of the first line", "\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v"},
      {"... nor of a first key line", "\xEF\xBB\xBF  K=v\n[S]\nK=w\n", "S", "K", "w"},
      {"a mark elsewhere is a character", "[T]\n\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "DEF"},
      {"a later copy of a section is not searched, also with an empty first",
       "[S]\n[T]\n[S]\nK=v\n", "S", "K", "DEF"},
      {"a header with brackets in its comment", "[S] ; [T] is next\nK=v\n", "S", "K", "v"},
      {"NULs elsewhere disturb nothing", "\0[x]\n[S]\nX=\0\0\nK=v\n"s, "S", "K", "v"},
      {"lines of any length", std::string(5000, ';') + "\n[S]\nK=v\n", "S", "K", "v"},
  };
  for (const std::string& file : AllFiles()) {
    UseFile(file);
    for (const ReadCase& c : cases) {
      // Replaces what the previous row left, so the rows do not depend on their order.
      Put(c.file);
      EXPECT_EQ(Read(c.section, c.key), c.expected) << c.name << " in " << file;
    }
  }
}

// One write and the exact bytes expected after it. In before, nullopt starts without a file; in
// value, an empty string asks for the key to be removed.
struct WriteCase {
  const char* name;
  std::optional<std::string> before;
  const char* section;
  const char* key;
  const char* value;
  std::optional<std::string> after;  // nullopt: no file
};

TEST_F(Store, Writes) {
  // 400 characters, long enough to expose a writer that handles lines in small fixed pieces and
  // takes the rest of a long line for a new one.
  const std::string longTail(400, 't');
  // The writer works in the first copy of the section: it replaces the key's first line, drops
  // further lines of that key there, and leaves later copies of the section alone. A key not there
  // yet goes behind the section's last line that is not blank: "[S]\nA=1\n\n\n[T]\n" gains K=v
  // right after A=1, and both blank lines stay in front of [T]. A missing section is added at the
  // end of the file. The value stops at its first line end, so "a\n[T]\nb" is stored as a and
  // cannot bring in a header.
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
      {"blanks around the separator: still the key, written as Key=value", "[S]\nK = 1\n[T]\n",
       "S", "K", "2", "[S]\nK=2\n[T]\n"},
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
      // Later copies of a section are other lines: they stay byte for byte.
      {"a later copy of the section keeps its lines", "[S]\nA=1\n[T]\nB=2\n[S]\nK=7\n", "S",
       "K", "8", "[S]\nA=1\nK=8\n[T]\nB=2\n[S]\nK=7\n"},
      {"... also when the key is removed", "[S]\nK=1\n[S]\nK=2\n[T]\n[S]\nK=3\n", "S", "K", "",
       "[S]\n[S]\nK=2\n[T]\n[S]\nK=3\n"},
      {"... and when the first copy is empty", "[S]\n[T]\n[S]\nK=7\n", "S", "K", "8",
       "[S]\nK=8\n[T]\n[S]\nK=7\n"},
      // A byte-order mark is read past and kept.
      {"a byte-order mark before the first section", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "2",
       "\xEF\xBB\xBF[S]\r\nK=2\r\n"},
      {"... a new section behind it", "\xEF\xBB\xBF[T]\nA=1", "S", "K", "v",
       "\xEF\xBB\xBF[T]\nA=1\n[S]\nK=v\n"},
      {"... a file of a mark alone", "\xEF\xBB\xBF", "S", "K", "v", "\xEF\xBB\xBF[S]\nK=v\n"},
      {"... only a leading one", "[T]\n\xEF\xBB\xBF[S]\nK=1\n", "S", "K", "2",
       "[T]\n\xEF\xBB\xBF[S]\nK=1\n[S]\nK=2\n"},
      // Files as users edit them by hand: the writer sees the lines the reader sees.
      {"blanks around the separator", "[S]\nFunction1 = OLD\nL=2\n", "S", "Function1", "NEW",
       "[S]\nFunction1=NEW\nL=2\n"},
      {"tabs and the indent", "[S]\n\tK\t=\t1\n", "S", "K", "2", "[S]\n\tK=2\n"},
      {"a blank-separated key is removed", "[S]\n  K = 1\nL=2\n", "S", "K", "", "[S]\nL=2\n"},
      {"copies in any form disappear", "[S]\nK=1\n  K = 2\n", "S", "K", "9", "[S]\nK=9\n"},
      {"a comment naming the section starts none",
       "; [S] is the right panel\n[T]\nK=x\n[S]\nK=1\n", "S", "K", "2",
       "; [S] is the right panel\n[T]\nK=x\n[S]\nK=2\n"},
      {"a '#' comment is copied unchanged", "[S]\n# K=old\n", "S", "K", "v",
       "[S]\n# K=old\nK=v\n"},
      {"a key inside a longer key is another key", "[S]\nAK=a\nK1=b\n", "S", "K", "v",
       "[S]\nAK=a\nK1=b\nK=v\n"},
      {"a long comment is copied whole", "[S]\n;" + longTail + "K=bad\n", "S", "K", "v",
       "[S]\n;" + longTail + "K=bad\nK=v\n"},
      {"NUL bytes are kept", "\0\n[S]\nX=a\0b\nK=1\n[T]\0\nY=\0\n"s, "S", "K", "2",
       "\0\n[S]\nX=a\0b\nK=2\n[T]\0\nY=\0\n"s},
      {"an indented header with a comment", "  [S]  ; left\nK=1\n", "S", "K", "2",
       "  [S]  ; left\nK=2\n"},
      {"a broken header ends the section", "[S]\nA=1\n[T junk\nK=x\n", "S", "K", "v",
       "[S]\nA=1\nK=v\n[T junk\nK=x\n"},
      {"text behind a header makes it none", "[S] x\nK=1\n", "S", "K", "2",
       "[S] x\nK=1\n[S]\nK=2\n"},
      {"a CR LF line keeps its line end", "[S]\r\nK=1\r\nL=2\r\n", "S", "K", "2",
       "[S]\r\nK=2\r\nL=2\r\n"},
      {"a new key goes in front of the blank lines before the next section",
       "[S]\nA=1\n\n\n[T]\n", "S", "K", "v", "[S]\nA=1\nK=v\n\n\n[T]\n"},
      {"... and before blank lines at the end", "[S]\nA=1\n\n", "S", "K", "v",
       "[S]\nA=1\nK=v\n\n"},
      {"a value ends at a line end", "[S]\n", "S", "K", "a\n[T]\nb", "[S]\nK=a\n"},
  };
  for (const std::string& file : AllFiles()) {
    UseFile(file);
    for (const WriteCase& c : cases) {
      Put(c.before);
      WriteSetting(file.c_str(), c.section, c.key, c.value);
      // Compares raw bytes instead of reading back through the store, since line ends, NULs,
      // comments and the byte-order mark would not show in a value. Without an expected content,
      // even an empty file is a failure.
      if (c.after) {
        EXPECT_EQ(Slurp(path_), *c.after) << c.name << " in " << file;
      } else {
        EXPECT_FALSE(Exists(path_)) << c.name << " in " << file;
      }
      // Holds for writes that change nothing too, such as removing an absent key.
      EXPECT_TRUE(Temporaries(path_).empty()) << c.name << " in " << file;
    }
  }
}

TEST_F(Store, WrittenValueReadsBackAndRemovedValueGivesDefault) {
  WriteSetting("XPOV.ini", "OVB8_1", "Function1", "COM1_ACTIVE");
  WriteSetting("XPOV.ini", "OVB8_1", "Function2", "AP_MASTER");
  EXPECT_EQ(Read("OVB8_1", "Function1"), "COM1_ACTIVE");
  EXPECT_EQ(Read("OVB8_1", "Function2"), "AP_MASTER");
  // Removing one key must leave its neighbour in the same section as it was, which the last check
  // below confirms.
  WriteSetting("XPOV.ini", "OVB8_1", "Function1", "");
  EXPECT_EQ(Read("OVB8_1", "Function1"), "DEF");
  EXPECT_EQ(Read("OVB8_1", "Function2"), "AP_MASTER");
}

// Whatever step of a write fails, the old file survives whole and no temporary is left.
TEST_F(Store, FailedWriteLeavesTheOldFile) {
  const std::string old = "[S]\nK=old\nL=2\n";
  // Pairs a failure to simulate with the name shown when its checks fail.
  struct Fault {
    const char* name;
    FileFault fault;
  };
  const Fault faults[] = {
      {"temporary cannot be created", FileFault::kNoTemporary},
      {"disk full while writing", FileFault::kDiskFull},
      {"rename fails", FileFault::kRenameFails},
  };
  for (const Fault& f : faults) {
    // With no file yet, a failed first write leaves none: never an empty one.
    for (const std::optional<std::string>& before : {std::optional<std::string>(old),
                                                     std::optional<std::string>()}) {
      SCOPED_TRACE(before ? "old file" : "no file");
      Put(before);
      // Remembers the log's length so that the search below covers this write's lines alone and
      // not those of earlier rounds.
      const size_t logBefore = xpsim::LogText().size();
      // The fault is on for the write alone and taken off before the file is inspected.
      SetFileFault(f.fault);
      EXPECT_FALSE(WriteSetting("XPOV.ini", "S", "K", "new")) << f.name;
      SetFileFault(FileFault::kNone);
      if (before) {
        EXPECT_EQ(Slurp(path_), old) << f.name;
      } else {
        EXPECT_FALSE(Exists(path_)) << f.name;
      }
      const std::string log = xpsim::LogText().substr(logBefore);
      EXPECT_NE(log.find("settings not saved"), std::string::npos) << f.name << ": " << log;
      // The first and last match being the same place means that the message appears exactly once;
      // the check before it rules out that both searches found nothing.
      EXPECT_EQ(log.find("settings not saved"), log.rfind("settings not saved")) << f.name;
      EXPECT_TRUE(Temporaries(path_).empty()) << f.name;
    }
  }
}

// Whatever a hand-edited file holds, a write changes what the reader sees of that one key
// and of nothing else: writer and reader take the same lines for the same things.
TEST_F(Store, AWriteChangesWhatTheReaderSeesOfItsKeyAlone) {
  // Contents chosen where a reader and a writer could disagree: comments naming sections, broken
  // headers, keys without a separator, repeated sections, NULs, CR LF, very long lines and last
  // lines without an end.
  const std::string files[] = {
      "",
      "[S]\nK=1\n",
      "; [S] is the left panel\n# [T] too\n[T]\nK=t\n\n[S] ; left\n  K = 1\nKK=2\n\n",
      "[S]\nK\nK:1\nXK=2\n[S\nK=3\n[T] x\nK=4\n",
      "[S]\r\n\tK\t=\t1 \r\n[T]\r\nK=2\r\n",
      "[S]\nA=\0\n[T]\nK=1\n[S]\nK=2\n"s,
      "[S]\n;" + std::string(300, 'c') + "K=x\nK=" + std::string(300, 'v') + "\n[T]",
      "[T]\nK=1",
      "  [S]\n  [T]\n  K=1\n[S]\nK=2\n",
  };
  const char* sections[] = {"S", "T", "U"};
  const char* keys[] = {"K", "KK", "A", "XK"};
  // Reads the 12 combinations of section and key, with the section as the outer loop. The expected
  // list relies on this order.
  auto snapshot = [&] {
    std::vector<std::string> seen;
    for (const char* section : sections)
      for (const char* key : keys) seen.push_back(Read(section, key));
    return seen;
  };
  for (const std::string& file : files) {
    for (size_t si = 0; si < std::size(sections); ++si) {
      for (size_t ki = 0; ki < std::size(keys); ++ki) {
        for (const char* value : {"NEW", ""}) {
          SCOPED_TRACE(testing::Message() << "file '" << file << "' " << sections[si] << "/"
                                          << keys[ki] << " = '" << value << "'");
          // Each write starts from the same untouched content, so one value cannot affect the next
          // round. In all, 9 files, 12 keys and 2 values give 216 writes.
          Put(file);
          std::vector<std::string> expected = snapshot();
          // Changes one entry of the earlier reading: T with A sits at 1 * 4 + 2 = 6. An empty
          // value has to read as the default, so a second line of the same key that survived the
          // removal would be noticed here.
          expected[si * std::size(keys) + ki] = *value ? value : "DEF";
          WriteSetting("XPOV.ini", sections[si], keys[ki], value);
          EXPECT_EQ(snapshot(), expected);
        }
      }
    }
  }
}

// A kill in the middle of a write leaves a temporary behind (of its own name, or the
// fixed one of older versions): it is never read as settings, and the next write removes
// it. Files that only look alike stay.
TEST_F(Store, LeftoverTemporaryIsNeverReadAndIsRemoved) {
  const std::string plugins = xpsim::PluginsPath();
  // The two forms of name a leftover can have: the fixed one, and the one with a part of its own.
  for (const char* leftover : {"XPOV.ini_TMP", "XPOV.ini_TMP.4242.7"}) {
    for (const std::optional<std::string>& before :
         {std::optional<std::string>("[S]\nK=old\n"), std::optional<std::string>()}) {
      SCOPED_TRACE(testing::Message() << leftover << (before ? ", old file" : ", no file"));
      Put(before);
      // The half-written content is well-formed enough to be read: if the store took it for
      // settings, K would come back as half and L as an empty string.
      std::ofstream(plugins + leftover, std::ios::binary) << "[S]\nK=half\nL=";
      std::ofstream(plugins + "XPOV.ini_TMP.bak", std::ios::binary) << "mine";
      EXPECT_EQ(Read("S", "K"), before ? "old" : "DEF");
      EXPECT_EQ(Read("S", "L"), "DEF");
      // Writes a third key, so that K=old in the result shows the old content was carried over,
      // and nothing from the leftover came with it.
      EXPECT_TRUE(WriteSetting("XPOV.ini", "S", "M", "new"));
      EXPECT_EQ(Slurp(path_), before ? "[S]\nK=old\nM=new\n" : "[S]\nM=new\n");
      // The helper lists whatever starts with the temporary's prefix, the look-alike included.
      // Finding exactly that one name shows both that the leftover is gone and that the user's
      // file stayed.
      EXPECT_EQ(Temporaries(path_), std::vector<std::string>{"XPOV.ini_TMP.bak"});
      std::remove((plugins + "XPOV.ini_TMP.bak").c_str());
    }
  }
}

// A settings file that is a symbolic link stays one: the file behind it is replaced, with
// its temporary beside it.
TEST_F(Store, WritesThroughASymbolicLink) {
  const std::string plugins = xpsim::PluginsPath();
  const std::string elsewhere = xpsim::RootPath() + "elsewhere/";
  // Returns true only when the folder is newly made, so a folder already there stops the test at
  // once.
  ASSERT_TRUE(fs::create_directory(elsewhere));
#if defined(_WIN32)
  // They need the right to make them on Windows, and Wine has none.
  std::error_code noLinks;
  // A trial link in the same folder shows whether links can be made; the error code turns a
  // refusal into a skipped test instead of an exception.
  fs::create_symlink("XPOV.ini", plugins + "probe.ini", noLinks);
  if (noLinks) GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
  fs::remove(plugins + "probe.ini");
#endif
  // A chain of links and the file at its end. With targetExists false the chain dangles, and the
  // write has to create the file it points to.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, its text
    std::string target;
    bool targetExists;
  };
  // A relative link text counts from the link's own folder: from Resources/plugins,
  // "../../elsewhere" climbs to the simulator's root and goes down from there.
  const Case cases[] = {
      {"relative", {{path_, "../../elsewhere/real.ini"}}, elsewhere + "real.ini", true},
      {"absolute", {{path_, elsewhere + "real.ini"}}, elsewhere + "real.ini", true},
      {"a chain", {{path_, "hop.ini"}, {plugins + "hop.ini", elsewhere + "real.ini"}},
       elsewhere + "real.ini", true},
      {"to a file not made yet", {{path_, "../../elsewhere/new.ini"}}, elsewhere + "new.ini",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the settings file's place, because create_symlink fails where something already
    // exists. The target goes too, since several rows share real.ini.
    Put(std::nullopt);
    std::remove(c.target.c_str());
    if (c.targetExists) std::ofstream(c.target, std::ios::binary) << "[S]\nK=old\n";
    for (const auto& [link, text] : c.links) {
      std::remove(link.c_str());
      fs::create_symlink(text, link);
    }
    WriteSetting("XPOV.ini", "S", "K", "new");
    EXPECT_EQ(Slurp(c.target), "[S]\nK=new\n");
    EXPECT_EQ(Read("S", "K"), "new");
    for (const auto& [link, text] : c.links) {
      // A rename onto the link's own path would put a plain file in its place; the settings would
      // still read correctly, so this has to be checked separately.
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_TRUE(Temporaries(link).empty());
    }
    EXPECT_TRUE(Temporaries(c.target).empty());
    // Put clears path_ alone, so further links such as hop.ini are removed here.
    for (const auto& link : c.links) std::remove(link.first.c_str());
  }

  // Links that lead nowhere: nothing is written, one line says why.
  Put(std::nullopt);
  // The two links point at each other, so following them never reaches a file.
  fs::create_symlink("loop.ini", path_);
  fs::create_symlink("XPOV.ini", plugins + "loop.ini");
  const size_t logBefore = xpsim::LogText().size();
  WriteSetting("XPOV.ini", "S", "K", "new");
  const std::string log = xpsim::LogText().substr(logBefore);
  EXPECT_NE(log.find("settings not saved"), std::string::npos) << log;
  EXPECT_EQ(log.find("settings not saved"), log.rfind("settings not saved")) << log;
  EXPECT_TRUE(Temporaries(plugins + "loop.ini").empty());
  EXPECT_TRUE(Temporaries(path_).empty());
  std::remove((plugins + "loop.ini").c_str());
}

#if !defined(_WIN32)  // Windows files have no modes
// The replaced file keeps the mode the user gave it, whatever the umask.
TEST_F(Store, KeepsTheModeOfTheFile) {
  // The mask is fixed so that the expected modes do not depend on who runs the test. With 022, a
  // file created with 0660 ends up as 0640, so the rows with group write catch a writer that
  // merely passes the mode on creation.
  const mode_t oldMask = umask(022);
  for (mode_t mode : {0600, 0640, 0660, 0664, 0644, 0755}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    Put("[S]\nK=old\n");
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
    WriteSetting("XPOV.ini", "S", "K", "new");
    EXPECT_EQ(Read("S", "K"), "new");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // Masks off the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  // A file the plugin makes gets the usual mode.
  Put(std::nullopt);
  WriteSetting("XPOV.ini", "S", "K", "new");
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The usual 0666 of a new file less the mask 022 gives 0644.
  EXPECT_EQ(st.st_mode & 07777, mode_t{0644});
  umask(oldMask);
}
#endif

// A file the user made read-only is not the plugin's to replace (even when the plugin runs
// as root, which may write anything): it stays, and one line says so.
TEST_F(Store, ReadOnlyFileIsLeftWithOneLogLine) {
  using fs::perms;
  // On Windows, the read-only attribute.
  for (perms mode : {perms::owner_read | perms::group_read | perms::others_read, perms::owner_read}) {
    SCOPED_TRACE(testing::Message() << std::oct << static_cast<int>(mode));
    Put("[S]\nK=old\n");
    fs::permissions(path_, mode);
    // Reads back what the system made of the request: Windows keeps just a read-only attribute, so
    // the result can differ from the mode asked for.
    const perms made = fs::status(path_).permissions();
    // Removing a key is a change to the file as well and has to be refused in the same way.
    for (const char* value : {"new", ""}) {
      const size_t logBefore = xpsim::LogText().size();
      WriteSetting("XPOV.ini", "S", "K", value);
      EXPECT_EQ(Slurp(path_), "[S]\nK=old\n");
      EXPECT_EQ(fs::status(path_).permissions(), made);
      EXPECT_TRUE(Temporaries(path_).empty());
      const std::string log = xpsim::LogText().substr(logBefore);
      EXPECT_NE(log.find("settings not saved (the file is read-only): " + path_), std::string::npos)
          << log;
      // Counting line ends over the log's new part makes sure that nothing else was logged besides
      // the message.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
    // Windows does not delete a read-only file, so without this the next Put could not replace it.
    fs::permissions(path_, perms::owner_write, fs::perm_options::add);
  }
}

// The window's "XPOV.INI" reaches "XPOV.ini" in every locale; in a Turkish one the C
// library's case folding does not take 'I' to 'i'.
TEST_F(Store, BothNameFormsMeetInATurkishLocale) {
  xpov::testing::ScopedLocale turkish("tr_TR", "UTF-8");
  // Stops the test where the locale is not installed; under the default one the checks below would
  // pass without showing anything.
  ASSERT_TRUE(turkish.active());
  EXPECT_EQ(SettingsFilePath("XPOV.INI"), path_);
  EXPECT_EQ(SettingsFilePath("xpov.ini"), path_);
  WriteSetting("XPOV.INI", "CONFIG", "Debug", "1");
  EXPECT_EQ(Read("CONFIG", "Debug"), "1");
}

TEST_F(Store, TraceLineOnlyAtDebugOne) {
  Put("[CONFIG]\nDebug=1\n");
  // This half comes first because it searches the whole log: once a read at level 1 has left its
  // trace there, the check for none could not hold.
  xpov::SetDebugLevel(2);
  Read("CONFIG", "Debug");
  EXPECT_EQ(xpsim::LogText().find("found:"), std::string::npos);

  xpov::SetDebugLevel(1);
  Read("CONFIG", "Debug", "0");
  const std::string expected =
      "file: XPOV.ini, found: 1, section: [CONFIG], key: Debug, value: 1, default: 0 \n";
  EXPECT_NE(xpsim::LogText().find(expected), std::string::npos);
  // The same line goes to the overlay's status text, trailing blank and line end included.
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
  // The trace of a read is written at level 1, and the long default makes that line more than 900
  // characters.
  xpov::SetDebugLevel(1);
  const std::string longDefault(900, 'd');
  Read("CONFIG", "Missing", longDefault.c_str());
  xpov::LogLine(std::string(700, 'm').c_str(), false);
  xpov::LogLine("next", false);
  const std::string log = xpsim::LogText();
  EXPECT_NE(log.find("default: " + std::string(900, 'd') + " \n"), std::string::npos);
  // The line end in front shows that the trace before it was finished, and the one behind shows
  // that a text given without a line end gets one.
  EXPECT_NE(log.find("\n" + std::string(700, 'm') + "\nnext\n"), std::string::npos);
  // The long trace stays whole in the log while its copy for the overlay is cut.
  EXPECT_EQ(strlen(xpov::Shell().statusText), size_t{xpov::kStatusTextSize - 1});
}
