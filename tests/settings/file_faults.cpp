/*
 * Holds one process-wide fault and answers the file writer's hook from it, failing or killing at a
 * single step.
 */
#include "file_faults.h"

#include <atomic>

#include "base/os/file.h"
#include "child_process.h"

namespace xpov::testing {
namespace {

using os::WriteStep;

std::atomic<FileFault> gFault{FileFault::kNone};

bool Fails(WriteStep step) {
  switch (gFault.load()) {
    case FileFault::kNoTemporary:
      return step == WriteStep::kCreateTemporary;
    case FileFault::kDiskFull:
      return step == WriteStep::kFlush;
    case FileFault::kRenameFails:
      return step == WriteStep::kRename;
    case FileFault::kKillInRename:
      // Earlier steps pass, so the kill leaves a whole temporary behind.
      if (step == WriteStep::kRename) KillThisProcess();
      return false;
    case FileFault::kNone:
      break;
  }
  return false;
}

}  // namespace

void SetFileFault(FileFault fault) {
  // Stored first, so a newly installed hook never sees the old fault.
  gFault = fault;
  os::SetWriteFaultHook(fault == FileFault::kNone ? nullptr : Fails);
}

}  // namespace xpov::testing
