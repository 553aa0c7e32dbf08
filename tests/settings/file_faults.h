// File calls as the settings store sees them in these tests: a write can be made to fail as
// a full disk or a yanked USB stick would (at the temporary's creation, its flush or the
// rename), or the process killed right at the rename, as a crash in the middle of a write
// would.
#pragma once

namespace xpov::testing {

enum class FileFault { kNone, kRenameFails, kKillInRename, kNoTemporary, kDiskFull };

void SetFileFault(FileFault fault);

}  // namespace xpov::testing
