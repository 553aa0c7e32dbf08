#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "os.h"

namespace xpsim::detail {

const char* const kPluginPlatformFolder = "lin_x64";
const char* const kDirectorySeparator = "/";

void* OpenLibrary(const std::string& path, std::string& why) {
  dlerror();
  int flags = RTLD_NOW | RTLD_LOCAL;
#if defined(__SANITIZE_ADDRESS__)
  // Keep the code mapped after dlclose: the leak checker must still see what the plugin's
  // statics point to, and name the plugin's frames in its reports.
  flags |= RTLD_NODELETE;
#endif
  void* library = dlopen(path.c_str(), flags);
  if (!library) {
    const char* e = dlerror();
    why = e ? e : path + ": unknown error";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

std::string TemporaryBase() {
  // The plugin gets the root in a 512-byte buffer: keep it well inside that.
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp && std::strlen(tmp) < 256 ? tmp : "/tmp";
}

std::string MakeTemporaryFolder(const std::string& prefix) {
  std::string pattern = TemporaryBase() + "/" + prefix + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary X-Plane root");
  return buf.data();
}

bool ProcessEnded(long long id) {
  return id > 0 && static_cast<pid_t>(id) == id && kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

namespace {

// Entries of a /proc/self folder, without "." and "..".
int CountEntries(const char* folder, bool ownDescriptor) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return ownDescriptor ? n - 1 : n;  // the descriptor opendir itself held
}

}  // namespace

int CountThreads() { return CountEntries("/proc/self/task", false); }
int CountDescriptors() { return CountEntries("/proc/self/fd", true); }

}  // namespace xpsim::detail
