// The store's file calls on this platform, in a folder with a blank and a non-ASCII letter
// in its name (a Windows user's "X-Plane 12 Übung"), addressed with the platform's own
// separator as X-Plane gives paths.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/os/file.h"

namespace fs = std::filesystem;
using namespace xpov::os;

namespace {

#if defined(_WIN32)
const char kSep[] = "\\";
#else
const char kSep[] = "/";
#endif

// UTF-8 strings and paths, either way.
fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
// Goes through UTF-8 rather than path::string(), which on Windows converts to the system's narrow
// encoding and could lose the non-ASCII letter.
std::string U(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

class OsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's own name goes into the folder name, so two tests of this fixture never
    // work on the same files.
    const std::string name = "xpov-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The literal is split before "bung" because a hex escape takes in as many hex digits as
    // follow it: unsplit, the b would be read as part of \x9C.
    folder_ = fs::temp_directory_path() / name / P("X-Plane 12 \xC3\x9C" "bung");
    fs::create_directories(folder_);
    dir_ = U(folder_) + kSep;
    path_ = dir_ + "XPOV.ini";
  }
  void TearDown() override {
    std::error_code ec;
    // A test may leave the file read-only, and Windows refuses to delete such a file, so the write
    // permission comes back first. The error_code overloads keep a file that was never made from
    // throwing here.
    fs::permissions(P(path_), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(folder_.parent_path(), ec);
  }
  std::string Read(const std::string& path) {
    std::string text;
    EXPECT_EQ(ReadFile(path, 1 << 20, &text, nullptr, nullptr), ReadOutcome::kRead) << path;
    return text;
  }
  // Reports the failed step and its reason here, and returns the result so that a caller can stop
  // with ASSERT_TRUE.
  static bool Replace(const std::string& path, const std::string& text) {
    FileError error;
    const bool ok = ReplaceFile(path, text, [] { return true; }, &error);
    EXPECT_TRUE(ok) << error.step << ": " << error.reason;
    return ok;
  }

  fs::path folder_;
  std::string dir_, path_;
};

TEST_F(OsFile, ReplacesAnExistingFileWholeAndTellsItChanged) {
  std::string text;
  FileError error;
  EXPECT_EQ(ReadFile(path_, 100, &text, nullptr, &error), ReadOutcome::kMissing);
  ASSERT_TRUE(Replace(path_, "[CONFIG]\nDebug=0\n"));
  FileStamp first, second;
  ASSERT_TRUE(StatFile(path_, &first, nullptr));
  EXPECT_TRUE(first.exists);
  ASSERT_TRUE(Replace(path_, "[CONFIG]\nDebug=1\n"));  // over the file: rename alone would not
  EXPECT_EQ(Read(path_), "[CONFIG]\nDebug=1\n");
  ASSERT_TRUE(StatFile(path_, &second, nullptr));
  // Both texts are 17 bytes long, so the size alone cannot tell the two stamps apart.
  EXPECT_FALSE(first == second);
  EXPECT_EQ(ReadFile(path_, 4, &text, nullptr, &error), ReadOutcome::kTooBig);
  // Nothing of the writes is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(OsFile, AReadOnlyFileIsToldAndAFolderIsNeverRead) {
  ASSERT_TRUE(Replace(path_, "x=1\n"));
  EXPECT_FALSE(IsReadOnly(path_));
  fs::permissions(P(path_), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(IsReadOnly(path_));
  std::string text;
  // The path with "." names the folder itself, which must come back as a failure, not as a missing
  // file or an empty text.
  EXPECT_EQ(ReadFile(dir_ + ".", 100, &text, nullptr, nullptr), ReadOutcome::kFailed);
}

TEST_F(OsFile, LeftoverTemporariesGoAndNothingElse) {
  const std::string prefix = TemporaryPrefix(path_);
  // The first two names must go and the last two stay. The prefix alone is not enough to be
  // removed: "12.3" after it goes, while "x.3" stays.
  for (const std::string& name : {prefix + "12.3", path_ + "_TMP", prefix + "x.3", dir_ + "other.ini"})
    std::ofstream(P(name)) << "left";
  RemoveLeftoverTemporaries(path_);
  EXPECT_FALSE(fs::exists(P(prefix + "12.3")));
  EXPECT_FALSE(fs::exists(P(path_ + "_TMP")));
  EXPECT_TRUE(fs::exists(P(prefix + "x.3")));
  EXPECT_TRUE(fs::exists(P(dir_ + "other.ini")));
}

TEST_F(OsFile, OneWriterHoldsTheChangeLockAtATime) {
  ChangeLock first, second;
  ASSERT_EQ(first.Lock(path_, 0, nullptr), ChangeLock::Outcome::kHeld);
  // Both locks belong to this one process and thread, so the lock must shut out a second
  // ChangeLock object and not just another program.
  EXPECT_EQ(second.Lock(path_, 20, nullptr), ChangeLock::Outcome::kBusy);
  first.Unlock();
  EXPECT_EQ(second.Lock(path_, 0, nullptr), ChangeLock::Outcome::kHeld);
}

}  // namespace
