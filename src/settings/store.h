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
#include <vector>

namespace xpov {

// Every caller's value buffer holds at least this many characters; a value is at most
// kSettingValueSize - 2 characters long.
constexpr int kSettingValueSize = 100;

// Full path of a file in the plugins folder. "XPOV.ini" and "XPOV.INI" name one file.
std::string SettingsFilePath(const char* fileName);

// Files larger than this are no settings file: reading one would stall the simulator. One
// is read as empty (the units keep their defaults) and never rewritten.
constexpr size_t kMaxSettingsFileSize = size_t{16} << 20;

// One file of a layered read: the name its trace lines show, its full path (empty: a
// layer without a file), and what the log line of an unreadable one says stays in force.
struct SettingsLayer {
  std::string name;
  std::string path;
  const char* whenUnreadable = "units keep their defaults";
};

// Layers a read takes at most: a user's profile, an aircraft's own file, "XPOV.ini".
constexpr int kMaxSettingsLayers = 3;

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

// One read of the settings file, or of a stack of them: each opened and scanned once, then
// every key of every section is looked up in memory, by the same line rules as
// ReadSetting; for each key the first layer that sets it wins. A missing file reads as
// empty; so does one that exists but cannot be read, or is too big, with one log line
// (not repeated while the file stays so). A leading UTF-8 byte-order mark is no part of
// the first line. Neither copied nor moved: its sections point into it.
class SettingsFile {
 public:
  // A file of the plugins folder; fileName as the caller spells it: the trace lines name
  // it so.
  explicit SettingsFile(const char* fileName);
  // The layers in order, the first winning; any beyond kMaxSettingsLayers are left out.
  explicit SettingsFile(const std::vector<SettingsLayer>& layers);
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // The first copy of a section in each layer (empty where a layer has none).
  class Section {
   public:
    // Fills valueOut (kSettingValueSize bytes) with the stored value, or with defaultValue
    // when the key is missing; at Debug 1 one trace line per call, naming the file the
    // value came from. Gives the layer it came from, -1 for the default.
    int Read(const char* key, char* valueOut, const char* defaultValue) const;
    // In any layer, or in that one.
    bool found() const;
    bool found(int layer) const;
    // Every line of the layer's copy that is neither blank nor a comment, in file order.
    // No trace.
    void ForEachLine(const std::function<void(const SettingLine&)>& f, int layer = 0) const;

   private:
    friend class SettingsFile;
    const SettingsFile* file_ = nullptr;
    std::string header_;  // "[name]", for the trace
    std::string_view bodies_[kMaxSettingsLayers];  // lines behind the header, up to the next '[' line
    bool found_[kMaxSettingsLayers] = {};
  };
  Section Find(const char* section) const;

  int layerCount() const { return layerCount_; }
  // Whether layer i is a file that was there and read.
  bool layerRead(int i) const { return i >= 0 && i < layerCount_ && layers_[i].read; }

  // Every line of the layer that ends a section, in file order, later copies of a section
  // too.
  void ForEachSectionStart(const std::function<void(const SectionStart&)>& f, int layer = 0) const;
  // The layer's name, as its trace lines show it.
  const std::string& name(int layer = 0) const;

 private:
  struct Layer {
    std::string name;
    std::string text;
    bool read = false;
    // The first header line naming each section, to the lines of that copy.
    std::unordered_map<std::string_view, std::string_view> sections;
  };
  void ReadLayer(Layer& layer, const SettingsLayer& from);
  Layer layers_[kMaxSettingsLayers];
  int layerCount_ = 0;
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
