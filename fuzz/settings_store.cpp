// The settings store on any file, through its public calls only: reads, writes and
// removals, with what must hold whatever the store's line rules are.
//
// Input: 5 control bytes (flags, section, key, value length, value seed), then the file.
// Flag bit 0 picks the file: a raw file (the bytes as they are) or a structured one (the
// bytes drive a generator of files every line rule reads alike: unique sections and keys,
// short lines, no key text inside comments or values). Bit 1 leaves a killed write's
// temporary behind, bit 2 (raw) starts without a file.
//
// Always checked: reads end inside the caller's buffer, leave the file alone and find what
// a plain scan by the line rules finds (the section read's index against the rules); no
// temporary survives a write (a removal with nothing to remove may leave a killed write's
// one); a removal never creates the file; without a file every read gives the default,
// whatever temporary lies there. On structured files also: a written value reads back, a
// removed one gives the default, every other key of every section reads as before, other
// sections keep their bytes, and writing or removing the same again changes nothing.
// XPOV_FUZZ_STORE_STRICT=1 asks the same reads of raw files (the hand-edited-file rules:
// lines of any length, any byte kept, keys matched whole).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.h"
#include "fuzz_check.h"
#include "settings/store.h"
#include "xpsim/sim.h"

using xpov::kSettingValueSize;

namespace {

constexpr const char* kFile = "XPOV.ini";
constexpr const char* kDefault = "<default>";

const char* const kSections[] = {"CONFIG", "OVR1_1", "OVR8_1", "OVB8_1", "OVB8_2", "OVB8_10", "OVAPC_1", "A"};
// None is a part of another, and none can appear in a structured value or comment.
const char* const kKeys[] = {"Function1", "Function2", "Function3", "Function4", "Function5",
                             "Function6", "Function7", "Function8", "Function9", "FunctionA",
                             "FunctionB", "FunctionC", "FunctionD", "FunctionL", "FunctionW"};
constexpr char kValueChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";
constexpr char kCommentChars[] = "abcdefghijklmnopqrstuvwxyz0123456789 ,:=";

bool gStrict = false;
std::string gPath, gTemp;

std::optional<std::string> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// As saved a while ago: a file changed a moment ago makes a write wait for it to be still.
void Put(const std::string& path, const std::optional<std::string>& content) {
  unlink(path.c_str());
  if (!content) return;
  std::ofstream(path, std::ios::binary) << *content;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The line rules restated the plain way, one scan per key, for the section read's index:
// past a leading byte-order mark, lines up to the first header of the section, then its
// lines up to the next line beginning (after blanks) with '['.
std::optional<std::string> ScanFor(std::string file, const std::string& section, const std::string& key) {
  if (file.rfind("\xEF\xBB\xBF", 0) == 0) file.erase(0, 3);
  auto skip = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    return t;
  };
  bool in = false;
  std::string_view rest = file;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = skip(line);
    if (!in) {
      if (t.substr(0, section.size() + 2) != "[" + section + "]") continue;
      const std::string_view after = skip(t.substr(section.size() + 2));
      in = after.empty() || after.front() == ';';
      continue;
    }
    if (!t.empty() && (t.front() == ';' || t.front() == '#')) continue;
    if (!t.empty() && t.front() == '[') break;
    if (t.substr(0, key.size()) != key) continue;
    t = skip(t.substr(key.size()));
    if (t.empty() || t.front() != '=') continue;
    t = skip(t.substr(1));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return std::string(t.substr(0, t.find('\0')).substr(0, kSettingValueSize - 1));
  }
  return std::nullopt;
}

std::string Read(const std::string& section, const std::string& key) {
  // Exactly the documented size, so a write past it is an ASan report.
  std::vector<char> value(kSettingValueSize, 'x');
  const std::optional<std::string> before = Slurp(gPath);
  xpov::ReadSetting(kFile, section.c_str(), key.c_str(), value.data(), kDefault);
  const size_t len = strnlen(value.data(), value.size());
  FUZZ_CHECK(len < value.size(), "value of %s/%s not ended", section.c_str(), key.c_str());
  FUZZ_CHECK(Slurp(gPath) == before, "reading %s/%s changed the file", section.c_str(), key.c_str());
  // The section read (one scan, an index of every section) finds what a plain scan finds.
  const std::optional<std::string> scanned = before ? ScanFor(*before, section, key) : std::nullopt;
  FUZZ_CHECK(std::string(value.data(), len) == (scanned ? *scanned : kDefault),
             "%s/%s reads \"%s\", a plain scan finds \"%s\"", section.c_str(), key.c_str(),
             value.data(), scanned ? scanned->c_str() : kDefault);
  return std::string(value.data(), len);
}

void Write(const std::string& section, const std::string& key, const std::string& value) {
  const bool existed = Exists(gPath);
  const bool leftover = Exists(gTemp);
  xpov::WriteSetting(kFile, section.c_str(), key.c_str(), value.c_str());
  // A removal may have nothing to write, and then leaves a killed write's temporary be.
  if (!value.empty() || !leftover)
    FUZZ_CHECK(!Exists(gTemp), "the temporary copy is left after writing %s/%s", section.c_str(), key.c_str());
  if (value.empty() && !existed) FUZZ_CHECK(!Exists(gPath), "removing created the file");
  if (!value.empty()) FUZZ_CHECK(Exists(gPath), "writing left no file");
}

// Reads a byte at a time; zeros once the input is used up.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  bool empty() const { return n == 0; }
};

std::string Pick(Bytes& in, const char* chars, size_t length) {
  const size_t count = std::strlen(chars);
  std::string s;
  for (size_t i = 0; i < length; ++i) s += chars[in.next() % count];
  return s;
}

// A file as a person or the plugin writes it, and what each of its keys holds.
struct Structured {
  std::string text;
  std::map<std::pair<std::string, std::string>, std::string> values;
  // The bytes before the first header, then each section's header and lines, in order.
  std::vector<std::pair<std::string, std::string>> blocks;  // (section or "", text)
};

std::string Lines(Bytes& in, std::map<std::string, std::string>* keys) {
  std::string text;
  const int count = in.next() % 8;
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = in.next();
    switch (kind % 6) {
      case 0:
      case 1: {
        const std::string key = kKeys[in.next() % std::size(kKeys)];
        if (keys->count(key)) break;  // each key once per section
        const std::string value = Pick(in, kValueChars, in.next() % 81);
        (*keys)[key] = value;
        text += (kind & 0x80 ? "  " : "") + key + "=" + value + "\n";
        break;
      }
      case 2: text += ";" + Pick(in, kCommentChars, in.next() % 40) + "\n"; break;
      case 3: text += "#" + Pick(in, kCommentChars, in.next() % 40) + "\n"; break;
      case 4: text += (kind & 0x80 ? "   " : "") + std::string("\n"); break;
      case 5: text += " ; " + Pick(in, kCommentChars, in.next() % 40) + "\n"; break;
    }
  }
  return text;
}

Structured Generate(Bytes& in) {
  Structured f;
  std::map<std::string, std::string> outside;  // key lines before any section count for none
  std::string preamble = Lines(in, &outside);
  f.blocks.push_back({"", preamble});
  bool used[std::size(kSections)] = {};
  const int sections = in.next() % 6;
  for (int s = 0; s < sections; ++s) {
    const size_t pick = in.next() % std::size(kSections);
    if (used[pick]) continue;
    used[pick] = true;
    const std::string name = kSections[pick];
    // A header with blanks in front is one the old line rules did not see.
    static const char* const kHeaders[] = {"[%s]", "[%s] ; note", "[%s]\t"};
    char header[64];
    std::snprintf(header, sizeof header, kHeaders[in.next() % 3], name.c_str());
    std::map<std::string, std::string> keys;
    const std::string block = std::string(header) + "\n" + Lines(in, &keys);
    for (const auto& [k, v] : keys) f.values[{name, k}] = v;
    f.blocks.push_back({name, block});
  }
  for (const auto& b : f.blocks) f.text += b.second;
  // A last line without its newline.
  if (in.next() & 1 && !f.text.empty() && f.text.back() == '\n') {
    f.text.pop_back();
    f.blocks.back().second.pop_back();
  }
  return f;
}

void CheckStructured(const Structured& f, const std::string& section, const std::string& key,
                     const std::string& value) {
  Put(gPath, f.text);
  auto values = f.values;
  for (const auto& [sk, v] : values) FUZZ_CHECK(Read(sk.first, sk.second) == v, "as generated");

  // Write, the same write again, remove, remove again: each repeat changes nothing.
  const std::string steps[] = {value, value, std::string(), std::string()};
  for (int step = 0; step < 4; ++step) {
    const std::string& v = steps[step];
    const std::optional<std::string> before = Slurp(gPath);
    Write(section, key, v);
    if (step % 2 == 1)
      FUZZ_CHECK(Slurp(gPath) == before, "repeating the write of %s/%s changed the file",
                 section.c_str(), key.c_str());
    if (v.empty()) values.erase({section, key});
    else values[{section, key}] = v;
    const std::string got = Read(section, key);
    FUZZ_CHECK(got == (v.empty() ? kDefault : v), "%s/%s reads \"%s\" after writing \"%s\"",
               section.c_str(), key.c_str(), got.c_str(), v.c_str());
    for (const auto& [sk, expected] : values)
      FUZZ_CHECK(Read(sk.first, sk.second) == expected, "%s/%s changed by writing %s/%s",
                 sk.first.c_str(), sk.second.c_str(), section.c_str(), key.c_str());
    const std::optional<std::string> after = Slurp(gPath);
    // Other sections keep their bytes and their order; the last may gain its newline.
    size_t at = 0;
    for (size_t b = 0; b < f.blocks.size(); ++b) {
      if (f.blocks[b].first == section) continue;
      std::string text = f.blocks[b].second;
      if (text.empty()) continue;
      if (b == 0) FUZZ_CHECK(after && after->rfind(text, 0) == 0, "the lines before any section changed");
      const size_t found = after ? after->find(text, at) : std::string::npos;
      FUZZ_CHECK(found != std::string::npos, "section [%s] changed by writing %s/%s",
                 f.blocks[b].first.c_str(), section.c_str(), key.c_str());
      at = found + text.size();
    }
  }
}

// Names in a raw file that look like sections and keys, so writes meet what is there.
void Candidates(const std::string& file, std::vector<std::string>& sections, std::vector<std::string>& keys) {
  auto word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (size_t i = 0; i < file.size() && sections.size() < 6; ++i) {
    if (file[i] != '[') continue;
    size_t j = i + 1;
    while (j < file.size() && word(file[j])) ++j;
    if (j > i + 1 && j < file.size() && file[j] == ']') sections.push_back(file.substr(i + 1, j - i - 1));
  }
  size_t line = 0;
  while (line < file.size() && keys.size() < 6) {
    size_t i = line;
    while (i < file.size() && (file[i] == ' ' || file[i] == '\t')) ++i;
    size_t j = i;
    while (j < file.size() && word(file[j])) ++j;
    if (j > i) keys.push_back(file.substr(i, j - i));
    const size_t nl = file.find('\n', line);
    line = nl == std::string::npos ? file.size() : nl + 1;
  }
}

void CheckRaw(const std::string& file, bool noFile, const std::string& section, const std::string& key,
              const std::string& value, std::vector<std::string> sections, std::vector<std::string> keys) {
  Put(gPath, noFile ? std::nullopt : std::optional<std::string>(file));
  sections.push_back(section);
  keys.push_back(key);
  std::map<std::pair<std::string, std::string>, std::string> probes;
  for (const std::string& s : sections)
    for (const std::string& k : keys) probes[{s, k}] = Read(s, k);
  if (noFile)
    for (const auto& [sk, v] : probes) FUZZ_CHECK(v == kDefault, "read without a file: \"%s\"", v.c_str());

  const std::string steps[] = {value, value, std::string(), std::string()};
  for (int step = 0; step < 4; ++step) {
    const std::string& v = steps[step];
    const std::optional<std::string> before = Slurp(gPath);
    Write(section, key, v);
    const std::string got = Read(section, key);
    if (!gStrict) continue;
    if (step % 2 == 1)
      FUZZ_CHECK(Slurp(gPath) == before, "repeating the write of %s/%s changed the file",
                 section.c_str(), key.c_str());
    FUZZ_CHECK(got == (v.empty() ? kDefault : v), "%s/%s reads \"%s\" after writing \"%s\"",
               section.c_str(), key.c_str(), got.c_str(), v.c_str());
    probes[{section, key}] = got;
    for (const auto& [sk, expected] : probes)
      FUZZ_CHECK(Read(sk.first, sk.second) == expected, "%s/%s changed by writing %s/%s",
                 sk.first.c_str(), sk.second.c_str(), section.c_str(), key.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A scratch X-Plane root in memory when there is one: every write syncs its file.
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  const char* strict = std::getenv("XPOV_FUZZ_STORE_STRICT");
  gStrict = strict && std::strcmp(strict, "1") == 0;
  xpsim::Reset();
  xpov::SetDebugLevel(0);
  gPath = xpov::SettingsFilePath(kFile);
  gTemp = gPath + "_TMP";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > 2048) return -1;
  const uint8_t flags = data[0];
  Bytes rest{data + 5, size - 5};
  // A write killed before its rename leaves its temporary behind.
  unlink(gTemp.c_str());
  if (flags & 2) Put(gTemp, std::string("[CONFIG]\nDebug=1\n[OVB8_1]\nFunction1=LEFTOVER\n"));

  if (flags & 1) {
    const std::string section = kSections[data[1] % std::size(kSections)];
    const std::string key = kKeys[data[2] % std::size(kKeys)];
    std::string value;
    for (int i = 0; i < data[3] % 81; ++i) value += kValueChars[(data[4] + i * 7) % (sizeof kValueChars - 1)];
    const Structured f = Generate(rest);
    CheckStructured(f, section, key, value);
  } else {
    const std::string file(reinterpret_cast<const char*>(rest.p), rest.n);
    std::vector<std::string> sections, keys;
    Candidates(file, sections, keys);
    const std::string section = !sections.empty() && (data[1] & 0x80) == 0
                                    ? sections[data[1] % sections.size()]
                                    : kSections[data[1] % std::size(kSections)];
    const std::string key = !keys.empty() && (data[2] & 0x80) == 0 ? keys[data[2] % keys.size()]
                                                                     : kKeys[data[2] % std::size(kKeys)];
    // Any bytes but blanks at either end, newlines and NUL; at most the documented length.
    std::string value;
    const int length = data[3] % (kSettingValueSize - 1);
    for (int i = 0; i < length; ++i) {
      unsigned char c = static_cast<unsigned char>(data[4] * 31 + i * 17 + (i * i) % 13);
      if (c <= ' ' || c == 0x7F) c = static_cast<unsigned char>('a' + i % 26);
      value += static_cast<char>(c);
    }
    CheckRaw(file, (flags & 4) != 0, section, key, value, sections, keys);
  }
  unlink(gTemp.c_str());
  return 0;
}
