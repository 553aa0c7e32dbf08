/*
 * Reads, inspects, locks and replaces files through the wide Win32 calls, converting UTF-8 paths
 * on the way in and system texts on the way out. A replacement is written to a temporary that no
 * one else can open, flushed, closed and then moved over the target. Writers take turns through a
 * byte lock on a separate file, since the target itself is swapped out. Failures pass through
 * Fail, which records the step and leaves the code as the thread's last error.
 */
#include <windows.h>
#undef ReplaceFile  // windows.h's name for ReplaceFileW; ours is the store's

#include <atomic>
#include <chrono>
#include <thread>

#include "base/os/file.h"

// Paths arrive as UTF-8 (X-Plane's own paths are): every call is the wide one, so a folder
// like "X-Plane 12 Übung" works whatever the system's code page is.
namespace xpov::os {
namespace {

// Lets others read, write, rename or delete the file while a handle here is open. Without the
// delete share, another program's attempt to replace the file would be refused for that time.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Converts in two calls, the first only to learn the length. Empty text is answered beforehand
// because the system call rejects a length of zero. A failed conversion gives an empty string.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The result has exactly the units that were converted. With a length of -1 the terminating zero
// is converted as well and becomes part of the string, so such a caller has to cut it off.
std::string Utf8(const wchar_t* wide, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), n, nullptr, nullptr);
  return out;
}

// Gives false so that a caller can return it directly. The system allocates the message, hence
// LocalFree, and ends it with a full stop and a line break, which are trimmed to let the reason
// sit inside a log line. The last error is set at the end because the calls before it may change
// it.
bool Fail(FileError* error, const char* step, DWORD code) {
  if (error != nullptr) {
    error->step = step;
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    error->reason = n > 0 ? Utf8(text, static_cast<int>(n)) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!error->reason.empty() && (error->reason.back() == '\n' || error->reason.back() == '\r' ||
                                      error->reason.back() == '.'))
      error->reason.pop_back();
  }
  SetLastError(code);
  return false;
}

// A missing folder on the way counts as a missing file too, so reading settings from a folder not
// yet created is no failure.
bool IsMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Both separators: X-Plane gives '\', the store adds names with either.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The separator stays on, and a bare name gives ".\", so a file name can be appended to either
// result.
std::string FolderOf(const std::string& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::string::npos ? ".\\" : path.substr(0, sep + 1);
}


// Owns one handle and closes it on every way out. Here release closes too, rather than handing the
// handle over, and marks it invalid so that neither the destructor nor giveUp closes it twice.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  bool release() {
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// FILETIME counts 100 ns from 1601.
int64_t Ns1970(LARGE_INTEGER t) { return (t.QuadPart - 116444736000000000LL) * 100; }

// Two queries are needed: the first gives volume, index and size, the second the change time,
// which the first lacks. The halves of the index join into one number: high 1 and low 5 give
// 4294967301.
bool StampOf(HANDLE h, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  stamp->exists = true;
  stamp->device = info.dwVolumeSerialNumber;
  stamp->inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp->modifiedNs = Ns1970(basic.LastWriteTime);
  stamp->changedNs = Ns1970(basic.ChangeTime);
  return true;
}

bool WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a 32-bit length, so long data goes out in pieces of at most 1 GiB; 2.5 GiB
    // takes at least three rounds.
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) return false;
    // Success with nothing written would repeat for ever, so it is turned into an error.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}


}  // namespace

ReadOutcome ReadFile(const std::string& path, size_t maxBytes, std::string* out,
                     FileStamp* stamp, FileError* error) {
  // Shared for everything: an editor or another writer may hold the file open.
  Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    const DWORD e = GetLastError();
    Fail(error, "open", e);
    return IsMissing(e) ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  }
  // Only files on a disk: a pipe or a device there is never read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    Fail(error, "open", ERROR_INVALID_FUNCTION);
    return ReadOutcome::kFailed;
  }
  FileStamp before;
  if (!StampOf(file.get(), &before)) {
    Fail(error, "stat", GetLastError());
    return ReadOutcome::kFailed;
  }
  // Checked before reserve, so a huge file never leads to a huge allocation.
  if (before.size > maxBytes) {
    Fail(error, "open", ERROR_FILE_TOO_LARGE);
    return ReadOutcome::kTooBig;
  }
  out->clear();
  out->reserve(static_cast<size_t>(before.size));
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    // The leading :: picks the system's function; without it the name would mean the ReadFile
    // being defined here.
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      Fail(error, "reading", GetLastError());
      return ReadOutcome::kFailed;
    }
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    if (out->size() + n > maxBytes) {  // grew meanwhile
      Fail(error, "open", ERROR_FILE_TOO_LARGE);
      return ReadOutcome::kTooBig;
    }
    out->append(buffer, n);
  }
  // Both stamps come from the same open handle, so they describe the file actually read even if
  // the path was given to another one meanwhile.
  if (stamp != nullptr) {
    if (!StampOf(file.get(), stamp)) {
      Fail(error, "stat", GetLastError());
      return ReadOutcome::kFailed;
    }
    if (!(before == *stamp)) {
      Fail(error, "reading", ERROR_LOCK_VIOLATION);
      return ReadOutcome::kChanged;
    }
  }
  return ReadOutcome::kRead;
}

bool StatFile(const std::string& path, FileStamp* stamp, FileError* error) {
  // No access asked: a file another program holds exclusively still tells its state.
  Handle file(CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.ok()) {
    const DWORD e = GetLastError();
    if (IsMissing(e)) {
      *stamp = FileStamp{};
      return true;
    }
    return Fail(error, "stat", e);
  }
  if (!StampOf(file.get(), stamp)) return Fail(error, "stat", GetLastError());
  return true;
}

bool IsReadOnly(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) return true;
  // Or its access rights let this user read only.
  Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  // Opening for writing with OPEN_EXISTING alters nothing in the file. Only a refusal of access
  // counts: a sharing violation means that another program is using the file, not that the user
  // protected it.
  return !file.ok() && GetLastError() == ERROR_ACCESS_DENIED;
}

bool ResolveLinks(const std::string& path, std::string* target, FileError* error) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *target = path;
    return true;
  }
  // A symbolic link (rare on Windows): where the system ends up when it opens the path.
  Handle file(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.ok()) {
    const DWORD e = GetLastError();
    // A link to nothing is an error, whereas any other failure to open it falls back to the path
    // as given.
    if (IsMissing(e)) return Fail(error, "following the link", e);
    *target = path;
    return true;
  }
  std::wstring final(MAX_PATH, L'\0');
  // On success the call returns the length without the terminator; when the buffer is too small,
  // it returns the size needed including it. A path of 300 characters thus gives 301 at first, and
  // the second try, with 301 units, returns 300 and passes the test below.
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return Fail(error, "following the link", GetLastError());
    if (n < final.size()) {
      final.resize(n);
      // "\\?\C:\..." back to "C:\...", "\\?\UNC\server\..." to "\\server\...".
      if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) final = L"\\" + final.substr(7);
      else if (final.rfind(L"\\\\?\\", 0) == 0) final = final.substr(4);
      *target = Utf8(final.data(), static_cast<int>(final.size()));
      return true;
    }
    final.assign(n, L'\0');
  }
  return Fail(error, "following the link", ERROR_INSUFFICIENT_BUFFER);
}

// A folder cannot be locked on Windows, so the writers lock a small hidden file beside the
// settings file: "<target>_TMP.lock", never taken for a leftover temporary. The system
// releases the lock when the process ends, however it ends.
ChangeLock::Outcome ChangeLock::Lock(const std::string& target, int waitMs, FileError* error) {
  // An earlier lock of this object must go first: a lock held through another handle blocks the
  // new one, even within one process.
  Unlock();
  // The ending "lock" is not made of digits, so IsLeftoverTemporary passes over this file. It
  // stays in the folder after Unlock, and OPEN_ALWAYS takes it as it is or creates it.
  HANDLE h = CreateFileW(Wide(TemporaryPrefix(target) + "lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                         kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Fail(error, "locking", GetLastError());
    return Outcome::kUnsupported;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // Offset zero and a length of one: all writers contend for the first byte. Windows allows
    // locking beyond the end of a file, so the file can stay empty.
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      handle_ = reinterpret_cast<intptr_t>(h);
      return Outcome::kHeld;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) {
      CloseHandle(h);
      Fail(error, "locking", e);
      return Outcome::kUnsupported;
    }
    // Tested after an attempt, so a waitMs of 0 still makes one try.
    if (std::chrono::steady_clock::now() >= until) {
      CloseHandle(h);
      Fail(error, "locking", e);
      return Outcome::kBusy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ChangeLock::Unlock() {
  if (handle_ < 0) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));  // releases the lock
  handle_ = -1;
}

void RemoveLeftoverTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(Wide(folder + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // Only files: a folder of that name is nobody's temporary.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The -1 makes Utf8 include the terminating zero; going through c_str() drops it, since a name
    // with a zero at its end would match no pattern.
    const std::string name = Utf8(entry.cFileName, -1).c_str();
    if (IsLeftoverTemporary(target, name)) DeleteFileW(Wide(folder + name).c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

bool ReplaceFile(const std::string& target, std::string_view contents,
                 const std::function<bool()>& stillAsRead, FileError* error) {
  static std::atomic<unsigned> sequence{0};
  // Process id and counter keep writers apart: the first call in process 812 for "a.ini" uses
  // "a.ini_TMP.812.1", a form IsLeftoverTemporary recognises after a crash.
  const std::wstring temp = Wide(TemporaryPrefix(target) + std::to_string(GetCurrentProcessId()) +
                                 "." + std::to_string(sequence.fetch_add(1) + 1));
  const std::wstring wideTarget = Wide(target);
  // Exclusive: never another writer's file.
  if (WriteFaultAt(WriteStep::kCreateTemporary))
    return Fail(error, "creating the temporary", ERROR_ACCESS_DENIED);
  Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file.ok()) return Fail(error, "creating the temporary", GetLastError());
  // The code is passed by value, so GetLastError is read before closing and deleting can overwrite
  // it.
  auto giveUp = [&](const char* step, DWORD code) {
    if (file.ok()) file.release();  // an open file (shared with no one) cannot be deleted
    DeleteFileW(temp.c_str());
    return Fail(error, step, code);
  };
  if (!WriteAll(file.get(), contents)) return giveUp("write", GetLastError());
  if (WriteFaultAt(WriteStep::kFlush)) return giveUp("write", ERROR_DISK_FULL);
  if (!FlushFileBuffers(file.get())) return giveUp("write", GetLastError());
  // Closed before the move, because a handle opened without sharing would make the system refuse
  // to rename the file.
  if (!file.release()) return giveUp("write", GetLastError());
  if (!stillAsRead()) return giveUp("checking", ERROR_LOCK_VIOLATION);
  // Replaces the old file in one step and returns once the new name is on the disk. A
  // virus scanner or an indexer may hold the old file for a moment: try again briefly.
  if (WriteFaultAt(WriteStep::kRename)) return giveUp("rename", ERROR_NOT_SAME_DEVICE);
  // Only the two errors a passing holder causes are tried again. Attempts run from 0 to 20, so
  // there are at most 21 moves with 20 pauses of 10 ms, about 200 ms or somewhat more, during
  // which the calling thread is blocked.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD e = GetLastError();
    if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt == 20)
      return giveUp("rename", e);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool MakeFolder(const std::string& path, FileError* error) {
  const std::wstring wide = Wide(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  // Saved before GetFileAttributesW can replace it. If the name is taken by a file rather than a
  // folder, the error becomes ERROR_DIRECTORY, since "already exists" would hide the real
  // obstacle.
  const DWORD e = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (e == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  return Fail(error, "creating the folder", e == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : e);
}

}  // namespace xpov::os
