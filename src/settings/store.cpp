#include "settings/store.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/guard.h"
#include "base/log.h"
#include "base/os/file.h"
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

// Editors on some systems put one in front of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// How long a writer waits for another writer of the file to finish.
constexpr int kLockWaitMs = 2000;
// A file another program changed in place less than this long ago may still be in the
// middle of being rewritten (a copy over it empties it first): its writer is given the time.
// Long enough for a copy held up by a busy machine between emptying and writing.
constexpr int64_t kStillNs = 250'000'000;
constexpr auto kStillWaitLimit = std::chrono::seconds(1);
// An empty file is given until it is this old to fill: a copy emptied it and has not
// written yet, or someone really emptied it, and then a second costs nothing.
constexpr int64_t kEmptiedNs = 1'000'000'000;
// Reads again when another program changed the file between read and rename.
constexpr int kWriteAttempts = 4;

// The file as this process last left it: no other writer since, when it is still so.
os::FileStamp gOwnStamp;
// The file as this process last read or left it: a file under another name (device,
// inode) since then was put there by a rename, whole.
os::FileStamp gLastSeen;
std::string gLastSeenPath;

// The last read failure logged of each file, so that one state of a file is logged once.
std::unordered_map<std::string, std::string> gReportedReadProblems;

void ReportReadProblem(const std::string& path, const std::string& line) {
  if (line.empty()) {
    gReportedReadProblems.erase(path);
    return;
  }
  std::string& reported = gReportedReadProblems[path];
  if (line == reported) return;
  reported = line;
  LogLine(line.c_str(), false);
}

void LogWriteFailure(const std::string& path, const std::string& why) {
  const std::string line = "XPOV: settings not saved (" + why + "): " + path;
  LogLine(line.c_str(), false);
}

std::string StepFailure(const os::FileError& e) { return e.step + " failed: " + e.reason; }

// ---- Reading and rewriting -------------------------------------------------------------------

void CopyValue(char* out, std::string_view text) {
  const size_t n = text.size() < size_t{kSettingValueSize - 1} ? text.size()
                                                                 : size_t{kSettingValueSize - 1};
  memmove(out, text.data(), n);  // a caller may pass its value buffer as the default
  out[n] = '\0';
}

// The first line setting key among the lines of one section's copy.
std::optional<std::string_view> FindValue(std::string_view body, std::string_view key) {
  Lines lines(body);
  Line line;
  while (lines.next(&line)) {
    if (IsComment(line.text)) continue;
    if (std::optional<std::string_view> value = KeyValue(line.text, key)) return value;
  }
  return std::nullopt;
}

// Names longer than this are looked up by a scan rather than kept in the index, so that
// no line costs more than a bounded amount of work.
constexpr size_t kIndexedNameSize = 256;

// Every name the header line text starts a section of: "[name]" then blanks, then nothing
// or a ';' comment. Mostly one; "[a] ;b]" is a header of "a" and of "a] ;b".
template <class F>
void ForEachHeaderName(std::string_view text, size_t maxName, F&& f) {
  text = SkipBlanks(text);
  if (text.empty() || text.front() != '[') return;
  text.remove_prefix(1);
  for (size_t close = text.find(']'); close != std::string_view::npos && close <= maxName;
       close = text.find(']', close + 1)) {
    const std::string_view rest = SkipBlanks(text.substr(close + 1));
    if (rest.empty() || rest.front() == ';') f(text.substr(0, close));
  }
}

// The file with key set to value in the first copy of section (removed when value is
// empty). Every other line stays byte for byte, and so does a byte-order mark.
std::string Rewrite(std::string_view whole, std::string_view section, std::string_view key,
                    std::string_view value) {
  const std::string_view file = WithoutByteOrderMark(whole);
  const bool removing = value.empty();
  std::string out(whole.substr(0, whole.size() - file.size()));
  out.reserve(whole.size() + section.size() + key.size() + value.size() + 8);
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

  bool sawHeader = false;  // of the first copy; later copies are other lines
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
    if (!sawHeader && IsHeader(line.text, section)) {
      sawHeader = inSection = true;
      insertAt = out.size();
    }
  }

  if (!removing) {
    if (!sawHeader) {
      if (out.size() > whole.size() - file.size() && out.back() != '\n') out += '\n';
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

void Trace(const std::string& fileName, int found, const std::string& header, const char* key,
           const char* value, const char* defaultValue) {
  if (!Tracing()) return;
  // Built whole, so Log.txt never gets a cut line (the overlay cuts its own copy).
  std::string line = "file: " + fileName;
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

int64_t WallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Another program's change of a moment ago may still be under way: wait, a bounded time,
// until the file's bytes have been still for a while. The file as this process left it
// needs no wait, nor one another writer replaced by rename (a new file, whole at once).
void WaitUntilStill(const std::string& path) {
  const auto giveUpAt = std::chrono::steady_clock::now() + kStillWaitLimit;
  for (;;) {
    os::FileStamp now;
    if (!os::StatFile(path, &now, nullptr) || !now.exists || now == gOwnStamp) return;
    const bool renamedOver = gLastSeen.exists && path == gLastSeenPath &&
                             (now.device != gLastSeen.device || now.inode != gLastSeen.inode);
    if (renamedOver) return;
    const int64_t age = WallNs() - now.modifiedNs;
    const auto clock = std::chrono::steady_clock::now();
    if (now.size == 0) {
      // Bounded on its own: a copy storm may have used up the wait for stillness.
      if (age >= kEmptiedNs || clock >= giveUpAt + kStillWaitLimit) return;
    } else if (age >= kStillNs || clock >= giveUpAt) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The file still as it was read: nothing moved in, nothing rewrote it in place.
bool StillAsRead(const std::string& path, const os::FileStamp& read, std::string_view text) {
  std::string again;
  os::FileStamp stamp;
  switch (os::ReadFile(path, kMaxSettingsFileSize, &again, &stamp, nullptr)) {
    case os::ReadOutcome::kRead:
      return read.exists && stamp == read && again == text;
    case os::ReadOutcome::kMissing:
      return !read.exists;
    default:
      return false;
  }
}

// Why the write did not happen, or empty when the file now holds the value.
std::string Write(const char* fileName, const char* section, const char* key, const char* value,
                  std::string* logPath) {
  // A value ends at a line end: anything behind it would become lines of its own.
  const std::string_view newValue(value, strcspn(value, "\r\n"));
  const bool removing = newValue.empty();
  const std::string link = SettingsFilePath(fileName);
  std::string& path = *logPath;
  path = link;
  os::FileError error;
  if (!os::ResolveLinks(link, &path, &error)) return StepFailure(error);

  // Other writers of the file (a second simulator sharing it through a link) wait for
  // this one's whole read, change and rename, and this one for theirs.
  os::ChangeLock lock;
  switch (lock.Lock(path, kLockWaitMs, &error)) {
    case os::ChangeLock::Outcome::kHeld:
      os::RemoveLeftoverTemporaries(path);
      break;
    case os::ChangeLock::Outcome::kBusy:
      return "another program kept the file locked";
    case os::ChangeLock::Outcome::kUnsupported:
      break;  // a file system without locks: still saved, as before there were any
  }

  for (int attempt = 1;; ++attempt) {
    WaitUntilStill(path);
    std::string old;
    os::FileStamp stamp;
    switch (os::ReadFile(path, kMaxSettingsFileSize, &old, &stamp, &error)) {
      case os::ReadOutcome::kRead:
        break;
      case os::ReadOutcome::kMissing:
        if (removing) return {};  // nothing to remove; a file appears only with something in it
        stamp = os::FileStamp{};
        break;
      case os::ReadOutcome::kTooBig:
        return "the file is too big";
      case os::ReadOutcome::kChanged:
        if (attempt < kWriteAttempts) continue;
        return "the file kept changing";
      case os::ReadOutcome::kFailed:
        return StepFailure(error);
    }
    gLastSeen = stamp;
    gLastSeenPath = path;
    // Emptied between the wait and the read: a copy over it has not written yet.
    if (stamp.exists && old.empty() && !(stamp == gOwnStamp) &&
        WallNs() - stamp.modifiedNs < kEmptiedNs) {
      if (attempt < kWriteAttempts) continue;
      // Written over the rest of the file, the pick would lose it.
      return "another program was rewriting the file";
    }
    const std::string text = Rewrite(old, section, key, newValue);
    if (stamp.exists && text == old) return {};
    // The user made it read-only: it is not ours to replace.
    if (stamp.exists && os::IsReadOnly(path)) return "the file is read-only";
    // The settings file comes into being, or changes, only by the rename: a kill at any
    // point leaves the old file (or none) and at most a temporary that is never read.
    if (os::ReplaceFile(path, text, [&] { return StillAsRead(path, stamp, old); }, &error)) {
      // Another program may have written it in place since the rename: then it is not
      // as this one left it.
      if (!os::StatFile(path, &gOwnStamp, nullptr) || gOwnStamp.size != text.size())
        gOwnStamp = os::FileStamp{};
      gLastSeen = gOwnStamp;
      return {};
    }
    if (error.step != "checking") return StepFailure(error);
    if (attempt == kWriteAttempts) return "the file kept changing";
  }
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

SettingsFile::SettingsFile(const char* fileName)
    : SettingsFile(std::vector<SettingsLayer>{{fileName, SettingsFilePath(fileName)}}) {}

SettingsFile::SettingsFile(const std::vector<SettingsLayer>& layers) {
  for (const SettingsLayer& from : layers) {
    if (layerCount_ == kMaxSettingsLayers) break;
    ReadLayer(layers_[layerCount_++], from);
  }
}

void SettingsFile::ReadLayer(Layer& layer, const SettingsLayer& from) {
  layer.name = from.name;
  const std::string& path = from.path;
  if (path.empty()) return;
  os::FileError error;
  os::ReadOutcome outcome = os::ReadFile(path, kMaxSettingsFileSize, &layer.text, nullptr, &error);
  switch (outcome) {
    case os::ReadOutcome::kRead:
    case os::ReadOutcome::kMissing:
      ReportReadProblem(path, {});
      break;
    case os::ReadOutcome::kTooBig:
      ReportReadProblem(path, std::string("XPOV: settings file not read (larger than 16 MB), ") +
                                  from.whenUnreadable + ": " + path);
      break;
    case os::ReadOutcome::kChanged:
    case os::ReadOutcome::kFailed:
      ReportReadProblem(path, "XPOV: settings file cannot be read (" + StepFailure(error) + "), " +
                                  from.whenUnreadable + ": " + path);
      break;
  }
  layer.read = outcome == os::ReadOutcome::kRead;
  if (!layer.read) layer.text.clear();

  // One scan: where each section's first copy starts and ends.
  const std::string& text = layer.text;
  std::vector<std::string_view*> open;  // bodies of the last header line, still growing
  const char* begin = text.data();
  Lines lines(WithoutByteOrderMark(text));
  Line line;
  const char* bodyStart = nullptr;
  auto close = [&](const char* end) {
    for (std::string_view* body : open) *body = std::string_view(bodyStart, static_cast<size_t>(end - bodyStart));
    open.clear();
  };
  while (lines.next(&line)) {
    if (!EndsSection(line.text)) continue;
    close(line.raw.data());
    bodyStart = line.raw.data() + line.raw.size();
    ForEachHeaderName(line.text, kIndexedNameSize, [&](std::string_view name) {
      auto [at, added] = layer.sections.try_emplace(name, std::string_view());
      if (added) open.push_back(&at->second);
    });
  }
  close(begin + text.size());
}

namespace {

// The first copy of section in text, scanned for: names too long for the index.
bool ScanForSection(std::string_view text, std::string_view name, std::string_view* body) {
  bool found = false;
  Lines lines(WithoutByteOrderMark(text));
  Line line;
  while (lines.next(&line)) {
    if (found) {
      if (EndsSection(line.text)) break;
      *body = std::string_view(body->data(), body->size() + line.raw.size());
    } else if (IsHeader(line.text, name)) {
      found = true;
      *body = std::string_view(line.raw.data() + line.raw.size(), 0);
    }
  }
  return found;
}

}  // namespace

SettingsFile::Section SettingsFile::Find(const char* section) const {
  Section s;
  s.file_ = this;
  s.header_ = std::string("[") + section + "]";
  const std::string_view name(section);
  for (int i = 0; i < layerCount_; ++i) {
    const Layer& layer = layers_[i];
    if (name.size() > kIndexedNameSize) {
      s.found_[i] = ScanForSection(layer.text, name, &s.bodies_[i]);
      continue;
    }
    const auto at = layer.sections.find(name);
    if (at == layer.sections.end()) continue;
    s.bodies_[i] = at->second;
    s.found_[i] = true;
  }
  return s;
}

bool SettingsFile::Section::found() const {
  for (bool f : found_)
    if (f) return true;
  return false;
}

bool SettingsFile::Section::found(int layer) const {
  return layer >= 0 && layer < kMaxSettingsLayers && found_[layer];
}

const std::string& SettingsFile::name(int layer) const {
  return layers_[layer >= 0 && layer < layerCount_ ? layer : 0].name;
}

void SettingsFile::ForEachSectionStart(const std::function<void(const SectionStart&)>& f,
                                       int layer) const {
  if (layer < 0 || layer >= layerCount_) return;
  Lines lines(WithoutByteOrderMark(layers_[layer].text));
  Line line;
  while (lines.next(&line)) {
    if (!EndsSection(line.text)) continue;
    bool header = false;
    ForEachHeaderName(line.text, kIndexedNameSize, [&](std::string_view name) {
      header = true;
      f({name, true});
    });
    if (!header) f({TrimBlanks(line.text), false});
  }
}

void SettingsFile::Section::ForEachLine(const std::function<void(const SettingLine&)>& f,
                                        int layer) const {
  if (!found(layer)) return;
  xpov::Lines lines(bodies_[layer]);
  Line line;
  while (lines.next(&line)) {
    if (IsComment(line.text) || TrimBlanks(line.text).empty()) continue;
    const size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) {
      f({TrimBlanks(line.text), {}, false});
    } else {
      f({TrimBlanks(line.text.substr(0, eq)), TrimBlanks(line.text.substr(eq + 1)), true});
    }
  }
}

int SettingsFile::Section::Read(const char* key, char* valueOut,
                                const char* defaultValue) const {
  if (valueOut == nullptr) return -1;
  if (defaultValue == nullptr) defaultValue = "";
  int from = -1;
  const int count = file_ != nullptr ? file_->layerCount_ : 0;
  for (int i = 0; key != nullptr && i < count && from < 0; ++i) {
    if (!found_[i]) continue;
    if (std::optional<std::string_view> value = FindValue(bodies_[i], key)) {
      CopyValue(valueOut, *value);
      from = i;
    }
  }
  if (from < 0) CopyValue(valueOut, defaultValue);
  if (key == nullptr || count == 0) return from;
  try {
    // A default is told as the last layer's: the file a user would add the key to.
    Trace(file_->layers_[from >= 0 ? from : count - 1].name, from >= 0, header_, key, valueOut,
          defaultValue);
  } catch (const std::exception&) {
  }
  return from;
}

void ReadSetting(const char* fileName, const char* section, const char* key, char* valueOut,
                 const char* defaultValue) {
  if (valueOut == nullptr) return;
  if (defaultValue == nullptr) defaultValue = "";
  if (fileName == nullptr || section == nullptr || key == nullptr) {
    CopyValue(valueOut, defaultValue);
    return;
  }
  try {
    const SettingsFile file(fileName);
    file.Find(section).Read(key, valueOut, defaultValue);
  } catch (const std::exception&) {
    // Out of memory: the default, like a missing file.
    CopyValue(valueOut, defaultValue);
  }
}

bool WriteSetting(const char* fileName, const char* section, const char* key, const char* value,
                  std::string* why) {
  if (fileName == nullptr || section == nullptr || key == nullptr || value == nullptr) return false;
  std::string failure;
  std::string path;
  try {
    failure = Write(fileName, section, key, value, &path);
  } catch (const std::exception&) {
    failure = "out of memory";
  }
  if (failure.empty()) return true;
  Guarded("logging a settings failure", [&] { LogWriteFailure(path, failure); });
  if (why != nullptr) *why = failure;
  return false;
}

}  // namespace xpov
