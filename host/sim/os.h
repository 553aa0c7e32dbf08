// What the simulated X-Plane needs from the operating system, the way X-Plane itself does it
// there: loading a plugin library, the temporary X-Plane folder, counting what the process
// holds. One file per platform (os_posix.cpp, os_windows.cpp).
#pragma once

#include <string>

namespace xpsim::detail {

// X-Plane's folder for this platform's plugin binaries and its directory separator.
extern const char* const kPluginPlatformFolder;  // "lin_x64" or "win_x64"
extern const char* const kDirectorySeparator;    // "/" or "\"

// Loads the library with all its references resolved now; null with why set (the loader's
// own message) when it cannot.
void* OpenLibrary(const std::string& path, std::string& why);
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// The system's temporary folder (TMPDIR on POSIX), without a trailing separator; throws
// std::runtime_error when there is none.
std::string TemporaryBase();

// A new empty folder below TemporaryBase() named "<prefix><this process's id>-<random>",
// without a trailing separator; throws std::runtime_error when none can be made.
std::string MakeTemporaryFolder(const std::string& prefix);

// True only when no process with this id runs any more (a live one, or one that cannot be
// asked about, gives false).
bool ProcessEnded(long long id);

// The process's threads and open descriptors (handles on Windows); -1 when unknown.
int CountThreads();
int CountDescriptors();

}  // namespace xpsim::detail
