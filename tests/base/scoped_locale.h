// Switches the whole process to another locale for one scope, as another plugin in the
// simulator's process may do at any time, and back to the old one at its end. A locale the
// system lacks is made with localedef (from Debian's locales package) into a folder beside
// the test program, so the test never depends on which locales were generated. Windows
// knows its locales by language and country alone ("de_DE"), in its own code page.
#pragma once

#include <locale.h>
#include <stdlib.h>
#if !defined(_WIN32)
#include <gnu/libc-version.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace xpov::testing {

class ScopedLocale {
 public:
  // name: as localedef's input, e.g. "de_DE"; charset: e.g. "UTF-8".
  ScopedLocale(const std::string& name, const std::string& charset) {
    const char* current = setlocale(LC_ALL, nullptr);
    old_ = current ? current : "C";
#if defined(_WIN32)
    (void)charset;
    active_ = setlocale(LC_ALL, name.c_str()) != nullptr;
    if (!active_) ADD_FAILURE() << "locale " << name << " is not available";
  }
#else
    const std::string full = name + "." + charset;
    if (setlocale(LC_ALL, full.c_str()) != nullptr) {
      active_ = true;
      return;
    }
    // Compiled locales fit one version of the C library only. Looked for on disk, not by
    // setlocale: the C library remembers a locale it failed to load.
    const std::filesystem::path dir =
        ProgramFolder() / (std::string("locales-glibc-") + gnu_get_libc_version());
    std::error_code ec;
    if (!std::filesystem::exists(dir / full / "LC_NUMERIC", ec)) Make(dir, name, charset, full);
    const char* locpath = getenv("LOCPATH");
    oldLocpath_ = locpath ? locpath : "";
    hadLocpath_ = locpath != nullptr;
    ownLocpath_ = true;
    setenv("LOCPATH", dir.c_str(), 1);
    active_ = setlocale(LC_ALL, full.c_str()) != nullptr;
    if (!active_) ADD_FAILURE() << "locale " << full << " is not available";
  }
#endif
  ~ScopedLocale() {
    setlocale(LC_ALL, old_.c_str());
#if !defined(_WIN32)
    // The C library remembers a failed load by name and LOCPATH: the next scope's first
    // try, for a locale not made yet, must not be made with ours.
    if (ownLocpath_ && hadLocpath_) {
      setenv("LOCPATH", oldLocpath_.c_str(), 1);
    } else if (ownLocpath_) {
      unsetenv("LOCPATH");
    }
#endif
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool active() const { return active_; }

 private:
#if !defined(_WIN32)
  static std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::temp_directory_path() : exe.parent_path();
  }

  // Made into a folder of its own and moved into place whole, so test programs running
  // side by side never see a half-made locale.
  static void Make(const std::filesystem::path& dir, const std::string& name,
                   const std::string& charset, const std::string& full) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string work = (dir / (full + ".XXXXXX")).string();
    if (mkdtemp(work.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a folder in " << dir;
      return;
    }
    const std::string made = work + "/" + full;
    const std::string command = "localedef -i '" + name + "' -f '" + charset + "' '" + made +
                                "' >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    if (rc != 0) {
      ADD_FAILURE() << command << " failed (" << rc << "); is Debian's locales package installed?";
    } else {
      // Fails only when another test program has just put its own in place.
      rename(made.c_str(), (dir / full).c_str());
    }
    std::filesystem::remove_all(work, ec);
  }
#endif

  std::string old_;
  bool active_ = false;
  bool ownLocpath_ = false;  // LOCPATH set here, to be put back
  bool hadLocpath_ = false;
  std::string oldLocpath_;
};

}  // namespace xpov::testing
