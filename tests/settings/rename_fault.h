// rename() as the settings store sees it in these tests: it can be made to fail, as a full
// disk or a yanked USB stick would, or to kill the process right inside it, as a crash in
// the middle of a write would.
#pragma once

namespace xpov::testing {

enum class RenameFault { kNone, kFail, kKill };

void SetRenameFault(RenameFault fault);

}  // namespace xpov::testing
