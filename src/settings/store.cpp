#include "settings/store.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "sdk/xplm.h"

namespace xpov {
namespace {

constexpr int kReadChunk = 100;   // one read yields at most 99 characters
constexpr int kWriteChunk = 256;  // one copy read yields at most 255 characters

// Both spellings callers use reach the same file on a case-sensitive file system.
std::string CanonicalName(const char* fileName) {
  if (strcasecmp(fileName, "XPOV.ini") == 0) return "XPOV.ini";
  return fileName;
}

bool StartsWith(const char* text, char c) { return text[0] == c; }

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

void CopyValue(char* out, const char* text) {
  snprintf(out, kSettingValueSize, "%s", text);
}

// A write that failed at any step leaves the settings file as it was.
class TempWriter {
 public:
  explicit TempWriter(FILE* f) : file_(f) {}
  bool put(const char* text) {
    if (!ok_ || text[0] == '\0') return ok_;
    if (fputs(text, file_) == EOF) ok_ = false;
    last_ = text[strlen(text) - 1];
    return ok_;
  }
  // Ends a last line that had no newline before anything is appended to it.
  void endLine() {
    if (last_ != '\n' && last_ != '\0') put("\n");
  }
  bool ok() const { return ok_; }

 private:
  FILE* file_;
  bool ok_ = true;
  char last_ = '\0';
};

void LogWriteFailure(const std::string& path, const char* step) {
  const std::string reason = strerror(errno);
  const std::string line =
      std::string("XPOV: settings not saved (") + step + " failed: " + reason + "): " + path;
  LogLine(line.c_str(), false);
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
  const std::string path = SettingsFilePath(fileName);
  const std::string header = std::string("[") + section + "]";
  int found = 0;

  if (FILE* f = fopen(path.c_str(), "r")) {
    char line[kReadChunk];
    bool inSection = false;
    const size_t keyLen = strlen(key);
    while (fgets(line, sizeof line, f)) {
      if (!inSection) {
        inSection = strstr(line, header.c_str()) != nullptr;
        continue;
      }
      const char* at = strstr(line, key);
      if (at && !StartsWith(line, ';')) {
        line[strcspn(line, "\n")] = '\0';
        size_t len = strlen(line);
        if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
        // The character right behind the key is the separator; a key that ends the
        // line has an empty value.
        const char* value = at + keyLen;
        if (*value) ++value;
        CopyValue(valueOut, value);
        found = 1;
        break;
      }
      if (StartsWith(line, '[')) break;
    }
    fclose(f);
  }
  if (!found) CopyValue(valueOut, defaultValue);
  Trace(fileName, found, header, key, valueOut, defaultValue);
}

void WriteSetting(const char* fileName, const char* section, const char* key,
                  const char* value) {
  const std::string path = SettingsFilePath(fileName);
  const std::string temp = path + "_TMP";
  const std::string header = std::string("[") + section + "]";
  const std::string prefix = std::string(key) + "=";
  const bool removing = value[0] == '\0';

  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      LogWriteFailure(path, "stat");
      return;
    }
    // Only a file that does not exist yet is created; one we merely cannot read is kept.
    if (removing) return;
    if (FILE* created = fopen(path.c_str(), "w+")) {
      fclose(created);
    } else {
      LogWriteFailure(path, "create");
      return;
    }
  }

  FILE* in = fopen(path.c_str(), "r");
  if (!in) {
    LogWriteFailure(path, "open");
    unlink(temp.c_str());
    return;
  }
  FILE* out = fopen(temp.c_str(), "w+");
  if (!out) {
    LogWriteFailure(temp, "open");
    fclose(in);
    unlink(temp.c_str());
    return;
  }

  TempWriter w(out);
  const std::string keyLine = prefix + value + "\n";
  bool sawHeader = false;
  bool inSection = false;
  bool handled = false;
  // Long lines come in chunks; only a line's first chunk is examined, the rest follow
  // its fate so a replaced or dropped line never leaves its old tail behind.
  bool atLineStart = true;
  bool dropRest = false;
  char chunk[kWriteChunk];
  while (fgets(chunk, sizeof chunk, in)) {
    const size_t len = strlen(chunk);
    const bool endsLine = len > 0 && chunk[len - 1] == '\n';
    const bool first = atLineStart;
    atLineStart = endsLine;
    if (!first) {
      if (!dropRest) w.put(chunk);
      continue;
    }
    dropRest = false;

    if (!inSection) {
      w.put(chunk);
      if (strstr(chunk, header.c_str())) sawHeader = inSection = true;
      continue;
    }
    char* at = strstr(chunk, prefix.c_str());
    if (at && !StartsWith(chunk, ';')) {
      if (!handled && !removing) {
        // Text in front of the key on that line stays.
        at[prefix.size()] = '\0';
        w.put(chunk);
        w.put(value);
        w.put("\n");
      }
      handled = true;
      dropRest = !endsLine;
      continue;
    }
    if (StartsWith(chunk, '[')) {
      if (!handled && !removing) {
        w.endLine();
        w.put(keyLine.c_str());
        handled = true;
      }
      inSection = false;
      w.put(chunk);
      continue;
    }
    w.put(chunk);
  }
  const bool readFailed = ferror(in) != 0;
  fclose(in);

  if (!removing) {
    if (!sawHeader) {
      w.endLine();
      w.put(header.c_str());
      w.put("\n");
      w.put(keyLine.c_str());
    } else if (inSection && !handled) {
      w.endLine();
      w.put(keyLine.c_str());
    }
  }

  bool ok = w.ok() && !readFailed;
  if (fflush(out) != 0) ok = false;
  if (ok && fsync(fileno(out)) != 0) ok = false;
  if (fclose(out) != 0) ok = false;
  if (!ok) {
    LogWriteFailure(temp, readFailed ? "read" : "write");
    unlink(temp.c_str());
    return;
  }
  // One atomic step: the settings file is either the old or the complete new copy.
  if (rename(temp.c_str(), path.c_str()) != 0) {
    LogWriteFailure(path, "rename");
    unlink(temp.c_str());
  }
}

}  // namespace xpov
