/*
 * Reads, inspects, locks and replaces files through POSIX calls. A replacement is written to a
 * temporary beside the target and renamed over it, so a reader opening the target finds the old
 * contents or the new ones. Descriptors are opened close-on-exec, so a program started by the
 * process does not inherit them or the folder lock. Failures pass through Fail, which records the
 * step and leaves the error code in errno.
 */
#include "base/os/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace xpov::os {
namespace {

// Gives false so that a caller can return it directly. errno is set last because filling the
// strings may change it.
bool Fail(FileError* error, const char* step, int code) {
  if (error != nullptr) {
    error->step = step;
    error->reason = strerror(code);
  }
  errno = code;
  return false;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.exists = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// Keeps the slash, so a file in the root folder gives "/" and not an empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}


// Owns one descriptor and closes it on every way out. Here release closes too, rather than handing
// the descriptor over, and sets fd_ to -1 so the destructor cannot close a number the system may
// have given to another file since.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // The close's own result: the last chance to hear of a write the disk refused.
  int release() {
    const int r = close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// One write may take only part of the data, so the loop drops what was taken and goes on. A write
// of zero bytes counts as an I/O error, or the loop could spin for ever.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Flush(int fd) {
  if (WriteFaultAt(WriteStep::kFlush)) {
    errno = ENOSPC;
    return false;
  }
  return fsync(fd) == 0;
}

// Makes a rename last: a crash of the machine after it keeps the new name.
void SyncFolderOf(const std::string& path) {
  // Errors are ignored: the rename has already happened, and reporting a failure now would tell
  // the caller that the old file is still there.
  const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}


}  // namespace

ReadOutcome ReadFile(const std::string& path, size_t maxBytes, std::string* out,
                     FileStamp* stamp, FileError* error) {
  // Non-blocking: a FIFO placed there must not hang the simulator in open.
  const int raw = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (raw < 0) {
    const int e = errno;
    Fail(error, "open", e);
    return e == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  }
  Fd fd(raw);
  struct stat before;
  if (fstat(fd.get(), &before) != 0) {
    Fail(error, "stat", errno);
    return ReadOutcome::kFailed;
  }
  if (!S_ISREG(before.st_mode)) {
    Fail(error, "open", S_ISDIR(before.st_mode) ? EISDIR : EINVAL);
    return ReadOutcome::kFailed;
  }
  // Checked before reserve, so a huge file never leads to a huge allocation. The loop below checks
  // again, because the file can grow after fstat.
  if (static_cast<uint64_t>(before.st_size) > maxBytes) {
    Fail(error, "open", EFBIG);
    return ReadOutcome::kTooBig;
  }
  out->clear();
  out->reserve(static_cast<size_t>(before.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      if (out->size() + static_cast<size_t>(n) > maxBytes) {  // grew meanwhile
        Fail(error, "open", EFBIG);
        return ReadOutcome::kTooBig;
      }
      out->append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      Fail(error, "reading", errno);
      return ReadOutcome::kFailed;
    }
  }
  // Both stamps come from the same open descriptor, so they describe the file actually read even
  // if the path was given to another one meanwhile.
  if (stamp != nullptr) {
    struct stat after;
    if (fstat(fd.get(), &after) != 0) {
      Fail(error, "stat", errno);
      return ReadOutcome::kFailed;
    }
    *stamp = StampOf(after);
    if (!(StampOf(before) == *stamp)) {
      Fail(error, "reading", EAGAIN);
      return ReadOutcome::kChanged;
    }
  }
  return ReadOutcome::kRead;
}

bool StatFile(const std::string& path, FileStamp* stamp, FileError* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      *stamp = FileStamp{};
      return true;
    }
    return Fail(error, "stat", errno);
  }
  *stamp = StampOf(st);
  return true;
}

// With no write bit set for anyone the file counts as read-only, which also holds for root, whom
// access would let through. Otherwise access decides, and only refusals of permission or a
// read-only file system count.
bool IsReadOnly(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         (access(path.c_str(), W_OK) != 0 &&
          (errno == EACCES || errno == EPERM || errno == EROFS));
}

bool ResolveLinks(const std::string& start, std::string* out, FileError* error) {
  std::string path = start;
  // Bounds the walk, so links that point at each other end in ELOOP. A path that does not exist
  // also ends the chain and is a valid result: the file can then be created where the link points.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = path;
      return true;
    }
    // The spare 256 bytes cover links whose reported size is zero or has grown. A result that
    // fills the buffer may be cut, so it is not used.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return Fail(error, "following the link", errno);
    if (static_cast<size_t>(n) >= target.size()) continue;  // grew meanwhile: read it again
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return Fail(error, "following the link", ENOENT);
    // A relative link counts from the folder of the link itself: "a/b" pointing to "c" leads to
    // "a/c".
    if (target.front() != '/') target = (path.rfind('/') == std::string::npos ? "" : FolderOf(path)) + target;
    path = std::move(target);
  }
  return Fail(error, "following the link", ELOOP);
}

// The lock is on the folder: it exists whether or not the file does yet, and it is the
// same folder whatever link led a writer there.
ChangeLock::Outcome ChangeLock::Lock(const std::string& target, int waitMs, FileError* error) {
  // An earlier lock of this object must go first: flock treats a second open of the same folder as
  // a rival, even within one process.
  Unlock();
  const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, "locking", errno);
    return Outcome::kUnsupported;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      handle_ = fd;
      return Outcome::kHeld;
    }
    const int e = errno;
    if (e != EWOULDBLOCK && e != EINTR) {
      close(fd);
      Fail(error, "locking", e);
      return Outcome::kUnsupported;
    }
    // Tested after an attempt, so a waitMs of 0 still makes one try.
    if (std::chrono::steady_clock::now() >= until) {
      close(fd);
      Fail(error, "locking", e);
      return Outcome::kBusy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ChangeLock::Unlock() {
  if (handle_ < 0) return;
  close(static_cast<int>(handle_));  // releases the lock
  handle_ = -1;
}

void RemoveLeftoverTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsLeftoverTemporary(target, name)) continue;
    const std::string path = folder + std::string(name);
    struct stat st;
    // Only files: a folder of that name is nobody's temporary.
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

bool ReplaceFile(const std::string& target, std::string_view contents,
                 const std::function<bool()>& stillAsRead, FileError* error) {
  static std::atomic<unsigned> sequence{0};
  // Process id and counter keep writers apart: the first call in process 812 for "a.ini" uses
  // "a.ini_TMP.812.1", a form IsLeftoverTemporary recognises after a crash.
  const std::string temp = TemporaryPrefix(target) + std::to_string(getpid()) + "." +
                           std::to_string(sequence.fetch_add(1) + 1);
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  // Exclusive: never another writer's file, never through a link someone put there.
  const int raw = WriteFaultAt(WriteStep::kCreateTemporary)
                      ? (errno = EACCES, -1)
                      : open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (raw < 0) return Fail(error, "creating the temporary", errno);
  Fd fd(raw);
  // The code is passed by value, so errno is read before unlink can overwrite it.
  auto giveUp = [&](const char* step, int code) {
    unlink(temp.c_str());
    return Fail(error, step, code);
  };
  if (!WriteAll(fd.get(), contents) || !Flush(fd.get())) return giveUp("write", errno);
  // The mode the user gave the file, whatever the umask.
  if (exists && fchmod(fd.get(), old.st_mode & 07777) != 0) return giveUp("write", errno);
  if (fd.release() != 0) return giveUp("write", errno);
  // Asked only once the slow writing and flushing are done, which keeps the time between this
  // check and the rename short.
  if (!stillAsRead()) return giveUp("checking", EAGAIN);
  if (WriteFaultAt(WriteStep::kRename) ? (errno = EXDEV, true) : rename(temp.c_str(), target.c_str()) != 0)
    return giveUp("rename", errno);
  SyncFolderOf(target);
  return true;
}

bool MakeFolder(const std::string& path, FileError* error) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  // Creating first and looking afterwards leaves no gap in which another process could make the
  // folder. EEXIST also comes when a file has the name, which is then reported as ENOTDIR.
  const int e = errno;
  struct stat st;
  if (e == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return Fail(error, "creating the folder", e == EEXIST ? ENOTDIR : e);
}

}  // namespace xpov::os
