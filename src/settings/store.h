// The settings file "XPOV.ini" in the simulator's plugins folder. No cache: every read
// scans the file, every write rewrites it through a temporary copy.
//
// The file as users edit it by hand: a line whose first non-blank character is ';' or '#'
// is a comment; "[name]" starts section name (blanks around it and a ';' comment behind it
// allowed); any line whose first non-blank character is '[' ends a section; a setting is
// the whole key at the start of a line (after blanks), blanks, '=' and the value, the
// blanks around the value dropped. Lines may be of any length and hold any byte. The
// first setting of a key in the first copy of its section counts; later copies are kept as
// they are. Blanks are ' ' and tab.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>

namespace xpov {

// Every caller's value buffer holds at least this many characters; a value is at most
// kSettingValueSize - 2 characters long.
constexpr int kSettingValueSize = 100;

// Full path of a file in the plugins folder. "XPOV.ini" and "XPOV.INI" name one file.
std::string SettingsFilePath(const char* fileName);

// Files larger than this are no settings file: reading one would stall the simulator. One
// is read as empty (the units keep their defaults) and never rewritten.
constexpr size_t kMaxSettingsFileSize = size_t{16} << 20;

// One read of the settings file: opened and scanned once, then every key of every section
// is looked up in memory, by the same line rules as ReadSetting. A missing file reads as
// empty; so does one that exists but cannot be read, or is too big, with one log line
// (not repeated while the file stays so). A leading UTF-8 byte-order mark is no part of
// the first line. Neither copied nor moved: its sections point into it.
// A line of a section as a hand-edited file has it, for explaining mistakes: key is the
// text in front of the first '=' and value the text behind it, blanks around each dropped;
// a line without '=' is all key, and separator is false.
struct SettingLine {
  std::string_view key;
  std::string_view value;
  bool separator;
};

// A line that ends a section: a header starting name's section (one per name when a line
// starts several), or one that only looks like a header (header false, name the line).
struct SectionStart {
  std::string_view name;
  bool header;
};

class SettingsFile {
 public:
  // fileName as the caller spells it: the trace lines name it so.
  explicit SettingsFile(const char* fileName);
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // The first copy of a section (empty when the file has none).
  class Section {
   public:
    // Fills valueOut (kSettingValueSize bytes) with the stored value, or with defaultValue
    // when the key is missing; at Debug 1 one trace line per call.
    void Read(const char* key, char* valueOut, const char* defaultValue) const;
    bool found() const { return found_; }
    // Every line of the copy that is neither blank nor a comment, in file order. No trace.
    void ForEachLine(const std::function<void(const SettingLine&)>& f) const;

   private:
    friend class SettingsFile;
    const SettingsFile* file_ = nullptr;
    std::string header_;    // "[name]", for the trace
    std::string_view body_;  // its lines behind the header, up to the next '[' line
    bool found_ = false;
  };
  Section Find(const char* section) const;

  // Every line that ends a section, in file order, later copies of a section too.
  void ForEachSectionStart(const std::function<void(const SectionStart&)>& f) const;
  const std::string& name() const { return fileName_; }

 private:
  std::string fileName_;
  std::string text_;
  // The first header line naming each section, to the lines of that copy.
  std::unordered_map<std::string_view, std::string_view> sections_;
};

// Fills valueOut (kSettingValueSize bytes) with the stored value, or with defaultValue
// when the file, the section or the key is missing. One read of the file, like a
// SettingsFile.
void ReadSetting(const char* fileName, const char* section, const char* key, char* valueOut,
                 const char* defaultValue);

// Stores value (up to its first line end) under key in the first copy of section as
// "key=value", creating file, section or key line as needed; an empty value removes the
// key's lines there. Other lines stay byte for byte, a byte-order mark too; a write that
// would not change the file's bytes does not touch it. The file is replaced only by
// renaming a complete new copy over it (behind a symbolic link, with the file's mode);
// a read-only file is left alone. Writers of this file in other processes wait for each
// other, and a file changed by another program meanwhile is read again. A failure leaves
// the file as it was, logs one line and gives false, with why (when not null) in words.
bool WriteSetting(const char* fileName, const char* section, const char* key, const char* value,
                  std::string* why = nullptr);

}  // namespace xpov
