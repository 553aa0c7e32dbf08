#include "file_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace xpov::testing {
namespace {

std::atomic<FileFault> gFault{FileFault::kNone};

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void SetFileFault(FileFault fault) { gFault = fault; }

}  // namespace xpov::testing

using xpov::testing::FileFault;
using xpov::testing::gFault;

extern "C" int rename(const char* from, const char* to) {
  static auto real = xpov::testing::Next<int (*)(const char*, const char*)>("rename");
  switch (gFault.load()) {
    case FileFault::kRenameFails:
      errno = EXDEV;
      return -1;
    case FileFault::kKillInRename:
      raise(SIGKILL);
      break;
    default:
      break;
  }
  return real(from, to);
}

// Only the exclusive creation of a temporary fails.
extern "C" int open(const char* path, int flags, ...) {
  static auto real = xpov::testing::Next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (gFault.load() == FileFault::kNoTemporary && (flags & O_EXCL) != 0) {
    errno = EACCES;
    return -1;
  }
  return real(path, flags, mode);
}

extern "C" int fsync(int fd) {
  static auto real = xpov::testing::Next<int (*)(int)>("fsync");
  if (gFault.load() == FileFault::kDiskFull) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd);
}
