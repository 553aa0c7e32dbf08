// Files by path, the few calls the settings store makes of the operating system. Paths
// are UTF-8 strings; '/' separates folders (the platform's own separator works too).
// Nothing here throws except std::bad_alloc; a failure fills FileError with the step that
// failed and the system's reason, for a log line. One implementation per platform
// (file_posix.cpp, ...); nothing else in the store knows which.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace xpov::os {

struct FileError {
  std::string step;    // "open", "rename", ...
  std::string reason;  // the system's words for it
};

// What identifies one state of a file: a rewrite in place or a replacement changes it.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;  // since 1970, on the wall clock
  bool operator==(const FileStamp&) const = default;
};

enum class ReadOutcome { kRead, kMissing, kTooBig, kChanged, kFailed };

// The whole regular file at path into out, when it holds at most maxBytes. stamp (when not
// null) is the file's state, the same before and after the read (else kChanged: it was
// written meanwhile). A folder, FIFO or device there is kFailed, never read.
ReadOutcome ReadFile(const std::string& path, size_t maxBytes, std::string* out,
                     FileStamp* stamp, FileError* error);

// The state of the file at path; exists false when there is none. False on other errors.
bool StatFile(const std::string& path, FileStamp* stamp, FileError* error);

// Whether the user made the existing file at path read-only (as root too, who may write
// anything).
bool IsReadOnly(const std::string& path);

// Where a chain of symbolic links at path ends (path itself when it is no link), so a
// file is replaced behind its link and the link stays.
bool ResolveLinks(const std::string& path, std::string* target, FileError* error);

// An advisory lock among the writers of the files in one folder that use it: held from
// Lock to the destructor (or Unlock), released too when the process dies.
class ChangeLock {
 public:
  ChangeLock() = default;
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;
  ~ChangeLock() { Unlock(); }

  enum class Outcome { kHeld, kBusy, kUnsupported };
  // Waits at most waitMs for the lock on changes of target. kBusy: another writer kept
  // it that long. kUnsupported: the file system has no such locks; go on without.
  Outcome Lock(const std::string& target, int waitMs, FileError* error);
  void Unlock();
  bool held() const { return handle_ >= 0; }

 private:
  intptr_t handle_ = -1;
};

// The name of this writer's temporaries for target begins so; the rest is its own.
std::string TemporaryPrefix(const std::string& target);
// A file name (no folder) in target's folder that a writer's temporary for target had:
// "<name>_TMP.<digits>.<digits>", or the older fixed "<name>_TMP".
bool IsLeftoverTemporary(const std::string& target, std::string_view name);

// Removes the temporaries writers killed in the middle of a write left beside target
// (theirs and the older fixed "<target>_TMP"). Only while holding the ChangeLock: then no
// living writer has one.
void RemoveLeftoverTemporaries(const std::string& target);

// Replaces target by a file holding contents, or leaves it as it was: a temporary of this
// writer's own is created exclusively beside target, written, given target's mode (when
// target exists), flushed to the disk, then renamed over target, and the folder flushed so
// the new name lasts. A kill at any point leaves target old or new, whole. stillAsRead is
// asked right before the rename; false gives up (step "checking", the file changed).
bool ReplaceFile(const std::string& target, std::string_view contents,
                 const std::function<bool()>& stillAsRead, FileError* error);

// Creates the folder at path (its parent must exist); one that is there already is fine.
bool MakeFolder(const std::string& path, FileError* error);

// For tests: a write made to fail at one step of ReplaceFile, as a refused creation, a
// full disk or a yanked USB stick would, or the process killed there. The hook is asked
// at each step; true makes the step fail with the system's usual reason for it.
enum class WriteStep { kCreateTemporary, kFlush, kRename };
using WriteFaultHook = bool (*)(WriteStep step);
namespace detail {
inline std::atomic<WriteFaultHook> gWriteFaultHook{nullptr};
}
inline void SetWriteFaultHook(WriteFaultHook hook) { detail::gWriteFaultHook = hook; }
inline bool WriteFaultAt(WriteStep step) {
  const WriteFaultHook hook = detail::gWriteFaultHook.load(std::memory_order_relaxed);
  return hook != nullptr && hook(step);
}

}  // namespace xpov::os
