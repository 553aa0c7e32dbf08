/*
 * Takes the place of the C library's rename in the test program, so that one atomic setting
 * decides whether a rename goes through, fails with EXDEV or kills the process.
 */
#include "rename_fault.h"

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cerrno>

namespace xpov::testing {
namespace {

std::atomic<RenameFault> gFault{RenameFault::kNone};

}  // namespace

void SetRenameFault(RenameFault fault) { gFault = fault; }

}  // namespace xpov::testing

extern "C" int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
  switch (xpov::testing::gFault.load()) {
    case xpov::testing::RenameFault::kNone:
      break;
    case xpov::testing::RenameFault::kFail:
      errno = EXDEV;
      return -1;
    case xpov::testing::RenameFault::kKill:
      // SIGKILL cannot be caught, so the process ends before the rename and without any cleanup.
      raise(SIGKILL);
      break;
  }
  return real(from, to);
}
