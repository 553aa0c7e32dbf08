/*
 * Works out which settings files apply to the user's aircraft and saves settings into that
 * aircraft's profile. SetUserAircraft, fed by ReadUserAircraft, turns the .acf name into a usable
 * file name and stores the result in gAircraft, which the path, layer, log and write functions
 * read. Until that has run, or after ForgetUserAircraft, only the all-aircraft layer is filled in
 * and profile writes fail. Once a SettingsFile has been read, ProfileInForceOf picks the strongest
 * layer found in it.
 */
#include "settings/profiles.h"

#include <cstdio>
#include <cstring>

#include "base/guard.h"
#include "base/log.h"
#include "base/os/file.h"
#include "sdk/xplm.h"
#include "settings/unit_settings.h"

namespace xpov {
namespace {

UserAircraftInfo gAircraft;

constexpr const char* kProfilesFolder = "XPOV";
constexpr const char* kProfilesSubfolder = "profiles";

// The byte must be unsigned: as a signed char, the bytes of UTF-8 characters would be negative and
// count as control characters. A zero byte is caught by the first test, before strchr could match
// its own terminator.
bool Forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || strchr("\\/:*?\"<>|", c) != nullptr;
}

// Bytes of the well-formed UTF-8 character at text[at], 0 for a broken one.
size_t CharacterSize(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t size = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range, narrower after some leads
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
  // The narrowed ranges below do the same for longer forms: E0 80 80 fails since E0 needs A0 or
  // more next.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) lo = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point there is.
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (at + size > text.size()) return 0;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (size_t i = 2; i < size; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return size;
}

bool SameAsciiName(std::string_view a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    // Only a is folded to upper case, so b must be given in capitals.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// Windows opens a device for these, whatever follows the first dot.
bool IsDeviceName(std::string_view stem) {
  static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* d : kDevices)
    if (SameAsciiName(stem, d)) return true;
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return SameAsciiName(stem.substr(0, 3), "COM") || SameAsciiName(stem.substr(0, 3), "LPT");
}

// 32-bit FNV-1a; the multiplication wraps on purpose. The result becomes part of file names, so a
// change here would cut long-named aircraft off from their saved profiles.
uint32_t NameHash(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

char Separator() {
  const char* sep = XPLMGetDirectorySeparator();
  return (sep && sep[0]) ? sep[0] : '/';
}

std::string ProfilesFolder(size_t depth) {
  std::string name = kProfilesFolder;
  if (depth > 1) name = name + Separator() + kProfilesSubfolder;
  return SettingsFilePath(name.c_str());
}

}  // namespace

std::string ProfileName(std::string_view acf) {
  const size_t dot = acf.rfind('.');
  // Drops only the last extension: "glider.v2.acf" gives "glider.v2". A dot in first place is
  // kept, so ".acf" does not become empty.
  if (dot != std::string_view::npos && dot > 0) acf = acf.substr(0, dot);

  std::string name;
  for (size_t i = 0; i < acf.size();) {
    const size_t n = CharacterSize(acf, i);
    if (n == 0 || (n == 1 && Forbidden(static_cast<unsigned char>(acf[i])))) {
      name += '_';
      // A broken byte is skipped alone, so decoding picks up again at the next byte.
      i += n == 0 ? 1 : n;
      continue;
    }
    name.append(acf.substr(i, n));
    i += n;
  }
  // Windows drops these from the end: two names would meet in one file.
  for (size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i)
    name[i - 1] = '_';
  const size_t stemEnd = name.find('.');
  // The underscore goes before the first dot, since the device check looks only at that part:
  // "con.v2" becomes "con_.v2".
  if (IsDeviceName(std::string_view(name).substr(0, stemEnd)))
    name.insert(stemEnd == std::string::npos ? name.size() : stemEnd, "_");

  // The hash of the whole name keeps two long names with the same beginning apart after the cut.
  if (name.size() > kMaxProfileNameSize) {
    char tail[16];
    snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(NameHash(name)));
    // If the cut would fall inside a UTF-8 character, it moves back to that character's first
    // byte, so no half character is left.
    size_t keep = kMaxProfileNameSize - strlen(tail);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep) + tail;
  }
  return name;
}

const UserAircraftInfo& UserAircraft() { return gAircraft; }

void ForgetUserAircraft() { gAircraft = UserAircraftInfo{}; }

void SetUserAircraft(const char* acfFileName, const char* acfPath) {
  UserAircraftInfo a;
  a.acfFile = acfFileName ? acfFileName : "";
  a.name = ProfileName(a.acfFile);
  const std::string path = acfPath ? acfPath : "";
  const size_t slash = path.find_last_of("/\\");
  if (!a.name.empty() && slash != std::string::npos)
    a.ownFile = path.substr(0, slash + 1) + kSettingsFile;
  // Told of an aircraft without a name to make one of (none at all is no aircraft yet).
  if (a.name.empty() && !path.empty()) {
    const std::string line = "XPOV: no profile for the aircraft at \"" + path +
                             "\" (no file name can be made of its name); the all-aircraft set "
                             "stays in force";
    LogLine(line.c_str(), false);
  }
  // Stored last: if building the strings throws, the previous aircraft stays in place whole.
  gAircraft = std::move(a);
}

void ReadUserAircraft() {
  char file[256] = {};
  char path[256] = {};
  XPLMGetNthAircraftModel(0, file, path);
  file[sizeof file - 1] = '\0';
  path[sizeof path - 1] = '\0';
  SetUserAircraft(file, path);
}

std::string UserProfileFileName() {
  if (gAircraft.name.empty()) return {};
  const char s = Separator();
  return std::string(kProfilesFolder) + s + kProfilesSubfolder + s + gAircraft.name + ".ini";
}

std::vector<SettingsLayer> LayersInForce() {
  // Always three entries, indexed by the layer constants. A layer that does not apply stays empty
  // instead of being removed, so the other indexes keep their meaning.
  std::vector<SettingsLayer> layers(3);
  const std::string profile = UserProfileFileName();
  if (!profile.empty()) {
    layers[kUserProfileLayer] = {profile, SettingsFilePath(profile.c_str()),
                                 "this aircraft's profile is left out"};
  }
  if (!gAircraft.ownFile.empty()) {
    layers[kAircraftFileLayer] = {gAircraft.ownFile, gAircraft.ownFile,
                                  "the aircraft's own assignments are left out"};
  }
  layers[kAllAircraftLayer] = {kSettingsFile, SettingsFilePath(kSettingsFile)};
  return layers;
}

ProfileInForce ProfileInForceOf(const SettingsFile& layers) {
  // The order of the tests is the precedence: user profile, then the aircraft's own file, then the
  // all-aircraft set.
  if (layers.layerRead(kUserProfileLayer)) return ProfileInForce::UserProfile;
  if (layers.layerRead(kAircraftFileLayer)) return ProfileInForce::AircraftOwn;
  return ProfileInForce::AllAircraft;
}

void LogProfileInForce(const SettingsFile& layers) {
  // Indexed by the numeric value of ProfileInForce, so the order must follow that enum.
  static constexpr const char* kWords[] = {"all aircraft", "aircraft's own", "user profile"};
  const std::string name = gAircraft.name.empty() ? "this aircraft" : gAircraft.name;
  const std::string line = "XPOV: assignments for " + name + ": " +
                           kWords[static_cast<int>(ProfileInForceOf(layers))];
  LogLine(line.c_str(), false);
}

bool WriteProfileSetting(const char* section, const char* key, const char* value,
                         std::string* why) {
  const std::string file = UserProfileFileName();
  std::string failure;
  std::string where;
  if (file.empty()) {
    failure = "this aircraft has no profile name";
    where = gAircraft.acfFile;
  }
  // Makes the parent folder before the one inside it. The first failure ends the loop, leaving
  // where at the folder that could not be made.
  for (size_t depth = 1; failure.empty() && depth <= 2; ++depth) {
    os::FileError error;
    where = ProfilesFolder(depth);
    if (!os::MakeFolder(where, &error)) failure = error.step + " failed: " + error.reason;
  }
  if (failure.empty()) return WriteSetting(file.c_str(), section, key, value, why);
  Guarded("logging a settings failure", [&] {
    const std::string line = "XPOV: settings not saved (" + failure + "): " + where;
    LogLine(line.c_str(), false);
  });
  if (why != nullptr) *why = failure;
  return false;
}

}  // namespace xpov
