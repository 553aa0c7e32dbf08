#include "settings/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "base/log.h"
#include "sdk/xplm.h"

namespace xpov {
namespace {

// Both spellings callers use reach the same file on a case-sensitive file system. ASCII
// only: strcasecmp follows the locale, and in a Turkish one 'I' is no capital 'i'.
bool SameNameIgnoringCase(const char* a, const char* b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *a && *b; ++a, ++b) {
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

std::string CanonicalName(const char* fileName) {
  if (SameNameIgnoringCase(fileName, "XPOV.ini")) return "XPOV.ini";
  return fileName;
}

// ---- The lines of the file, as reader and writer alike see them ----------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  s = SkipBlanks(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One line of the file: text is without its line end (a carriage return in front of the
// newline, or at the end of the file, belongs to the end); raw is all of it.
struct Line {
  std::string_view raw;
  std::string_view text;
  bool crlf;
};

class Lines {
 public:
  explicit Lines(std::string_view all) : rest_(all) {}
  bool next(Line* line) {
    if (rest_.empty()) return false;
    const size_t nl = rest_.find('\n');
    const size_t length = nl == std::string_view::npos ? rest_.size() : nl + 1;
    line->raw = rest_.substr(0, length);
    rest_.remove_prefix(length);
    std::string_view text = line->raw;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    line->crlf = !text.empty() && text.back() == '\r';
    if (line->crlf) text.remove_suffix(1);
    line->text = text;
    return true;
  }

 private:
  std::string_view rest_;
};

// First non-blank character ';' or '#'.
bool IsComment(std::string_view text) {
  text = SkipBlanks(text);
  return !text.empty() && (text.front() == ';' || text.front() == '#');
}

// First non-blank character '[': a header, or a broken one. Either ends the section it is
// in; only a whole header starts one.
bool EndsSection(std::string_view text) {
  text = SkipBlanks(text);
  return !text.empty() && text.front() == '[';
}

// "[name]", blanks around it, then nothing or a ';' comment.
bool IsHeader(std::string_view text, std::string_view section) {
  text = SkipBlanks(text);
  if (text.empty() || text.front() != '[') return false;
  text.remove_prefix(1);
  if (text.substr(0, section.size()) != section) return false;
  text.remove_prefix(section.size());
  if (text.empty() || text.front() != ']') return false;
  text = SkipBlanks(text.substr(1));
  return text.empty() || text.front() == ';';
}

// The value of a line that sets key: the whole key at the start (after blanks), blanks,
// '=', the value with the blanks around it dropped. Nothing for any other line.
std::optional<std::string_view> KeyValue(std::string_view text, std::string_view key) {
  text = SkipBlanks(text);
  if (text.substr(0, key.size()) != key) return std::nullopt;
  text = SkipBlanks(text.substr(key.size()));
  if (text.empty() || text.front() != '=') return std::nullopt;
  return TrimBlanks(text.substr(1));
}

// ---- Files -----------------------------------------------------------------------------------

// The whole file. False when it cannot be opened or read; errno tells why. Only regular
// files count: a FIFO or device placed there would block or never end.
bool ReadWholeFile(const std::string& path, std::string* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  out->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out->append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int e = errno;
      close(fd);
      errno = e;
      return false;
    }
  }
  close(fd);
  return true;
}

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

// Where a chain of symbolic links at path ends (path itself when it is no link), so the
// file is replaced behind the link and the link stays.
bool FollowLinks(std::string path, std::string* out) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = path;
      return true;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= target.size()) {  // grew meanwhile: read it again
      continue;
    }
    target.resize(static_cast<size_t>(n));
    if (target.empty()) {
      errno = ENOENT;
      return false;
    }
    if (target.front() != '/') {
      const size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  errno = ELOOP;
  return false;
}

// Makes the rename itself last: a crash of the machine after it keeps the new name.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void LogWriteFailure(const std::string& path, const char* why) {
  const std::string line = std::string("XPOV: settings not saved (") + why + "): " + path;
  LogLine(line.c_str(), false);
}

void LogStepFailure(const std::string& path, const char* step) {
  LogWriteFailure(path, (std::string(step) + " failed: " + strerror(errno)).c_str());
}

// ---- Reading and rewriting -------------------------------------------------------------------

void CopyValue(char* out, std::string_view text) {
  const size_t n = text.size() < size_t{kSettingValueSize - 1} ? text.size()
                                                                 : size_t{kSettingValueSize - 1};
  memmove(out, text.data(), n);  // a caller may pass its value buffer as the default
  out[n] = '\0';
}

// The first line setting key in the first section named section.
std::optional<std::string_view> FindValue(std::string_view file, std::string_view section,
                                          std::string_view key) {
  Lines lines(file);
  Line line;
  bool inSection = false;
  while (lines.next(&line)) {
    if (!inSection) {
      inSection = IsHeader(line.text, section);
      continue;
    }
    if (IsComment(line.text)) continue;
    // Later lines, even a second copy of the same section, are not searched.
    if (EndsSection(line.text)) break;
    if (std::optional<std::string_view> value = KeyValue(line.text, key)) return value;
  }
  return std::nullopt;
}

// The file with key set to value in section (removed when value is empty). Every other
// line stays byte for byte.
std::string Rewrite(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) {
  const bool removing = value.empty();
  std::string out;
  out.reserve(file.size() + section.size() + key.size() + value.size() + 8);
  auto keyLine = [&](bool crlf) {
    std::string line(key);
    line += '=';
    line += value;
    line += crlf ? "\r\n" : "\n";
    return line;
  };
  // A missing key goes behind the last line of its section that is not blank, so the
  // blank lines in front of the next section stay there.
  size_t insertAt = 0;
  auto insertKeyLine = [&] {
    std::string line = keyLine(false);
    if (insertAt > 0 && out[insertAt - 1] != '\n') line.insert(0, "\n");
    out.insert(insertAt, line);
  };

  bool sawHeader = false;
  bool inSection = false;
  bool handled = false;
  Lines lines(file);
  Line line;
  while (lines.next(&line)) {
    if (inSection) {
      if (IsComment(line.text)) {
        out += line.raw;
        insertAt = out.size();
        continue;
      }
      if (!EndsSection(line.text)) {
        if (KeyValue(line.text, key)) {
          // The first such line gets the value, keeping its indent; copies disappear.
          if (!handled && !removing) {
            out += line.text.substr(0, line.text.size() - SkipBlanks(line.text).size());
            out += keyLine(line.crlf);
            insertAt = out.size();
          }
          handled = true;
          continue;
        }
        out += line.raw;
        if (!SkipBlanks(line.text).empty()) insertAt = out.size();
        continue;
      }
      if (!handled && !removing) insertKeyLine();
      handled = true;
      inSection = false;
    }
    out += line.raw;
    if (IsHeader(line.text, section)) {
      sawHeader = inSection = true;
      insertAt = out.size();
    }
  }

  if (!removing) {
    if (!sawHeader) {
      if (!out.empty() && out.back() != '\n') out += '\n';
      out += '[';
      out += section;
      out += "]\n";
      out += keyLine(false);
    } else if (inSection && !handled) {
      insertKeyLine();
    }
  }
  return out;
}

void Trace(const char* fileName, int found, const std::string& header, const char* key,
           const char* value, const char* defaultValue) {
  if (!Tracing()) return;
  // Built whole, so Log.txt never gets a cut line (the overlay cuts its own copy).
  std::string line = "file: ";
  line += fileName;
  line += found ? ", found: 1" : ", found: 0";
  line += ", section: " + header + ", key: ";
  line += key;
  line += ", value: ";
  line += value;
  line += ", default: ";
  line += defaultValue;
  line += " \n";
  ShowStatus(line.c_str());
  LogLine(line.c_str(), false);
}

void Write(const char* fileName, const char* section, const char* key, const char* value) {
  // A value ends at a line end: anything behind it would become lines of its own.
  const std::string_view newValue(value, strcspn(value, "\r\n"));
  const bool removing = newValue.empty();
  const std::string link = SettingsFilePath(fileName);
  std::string path;
  if (!FollowLinks(link, &path)) {
    LogStepFailure(link, "following the link");
    return;
  }
  const std::string temp = path + "_TMP";

  std::string old;
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    // The user made it read-only: it is not ours to replace.
    const bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                          (access(path.c_str(), W_OK) != 0 &&
                           (errno == EACCES || errno == EPERM || errno == EROFS));
    if (readOnly) {
      LogWriteFailure(path, "the file is read-only");
      return;
    }
    if (!ReadWholeFile(path, &old)) {
      LogStepFailure(path, "reading");
      return;
    }
  } else if (errno != ENOENT) {
    LogStepFailure(path, "stat");
    return;
  } else if (removing) {
    return;  // nothing to remove; a file appears only with something in it
  }
  const std::string text = Rewrite(old, section, key, newValue);

  // The settings file comes into being, or changes, only by the rename: a kill at any
  // point leaves the old file (or none) and at most a temporary that is never read.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    LogStepFailure(temp, "open");
    unlink(temp.c_str());
    return;
  }
  int failure = WriteAll(fd, text) && fsync(fd) == 0 ? 0 : errno;
  if (failure == 0 && exists) {
    // The mode the user gave the file, whatever the umask; a temporary that is not a
    // plain file (a device) is never touched.
    struct stat made;
    if (fstat(fd, &made) == 0 && S_ISREG(made.st_mode) && fchmod(fd, st.st_mode & 07777) != 0) {
      failure = errno;
    }
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    errno = failure;
    LogStepFailure(temp, "write");
    unlink(temp.c_str());
    return;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    LogStepFailure(path, "rename");
    unlink(temp.c_str());
    return;
  }
  SyncFolderOf(path);
}

}  // namespace

std::string SettingsFilePath(const char* fileName) {
  char root[2048] = {};
  XPLMGetSystemPath(root);
  const char* sep = XPLMGetDirectorySeparator();
  const char s = (sep && sep[0]) ? sep[0] : '/';
  std::string path = root;
  path += "Resources";
  path += s;
  path += "plugins";
  path += s;
  path += CanonicalName(fileName);
  return path;
}

void ReadSetting(const char* fileName, const char* section, const char* key, char* valueOut,
                 const char* defaultValue) {
  if (valueOut == nullptr) return;
  if (defaultValue == nullptr) defaultValue = "";
  if (fileName == nullptr || section == nullptr || key == nullptr) {
    CopyValue(valueOut, defaultValue);
    return;
  }
  int found = 0;
  std::string header;
  try {
    header = std::string("[") + section + "]";
    std::string file;
    if (ReadWholeFile(SettingsFilePath(fileName), &file)) {
      if (std::optional<std::string_view> value = FindValue(file, section, key)) {
        CopyValue(valueOut, *value);
        found = 1;
      }
    }
  } catch (const std::exception&) {
    // A file too large to hold gives the default, like a missing one.
    found = 0;
  }
  if (!found) CopyValue(valueOut, defaultValue);
  try {
    Trace(fileName, found, header, key, valueOut, defaultValue);
  } catch (const std::exception&) {
  }
}

void WriteSetting(const char* fileName, const char* section, const char* key,
                  const char* value) {
  if (fileName == nullptr || section == nullptr || key == nullptr || value == nullptr) return;
  try {
    Write(fileName, section, key, value);
  } catch (const std::exception&) {
    LogLine("XPOV: settings not saved (out of memory)", false);
  }
}

}  // namespace xpov
