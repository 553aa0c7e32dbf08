// Assignments per aircraft. For each key the user's profile of the aircraft loaded
// ("XPOV/profiles/<name>.ini" in the plugins folder) wins, then the aircraft's own
// "XPOV.ini" in its folder (read, never written), then "XPOV.ini", the set of all
// aircraft; then the load default. All three are in XPOV.ini's format. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/store.h"

namespace xpov {

// The layers of SettingsFile(LayersInForce()), in this order; an absent one reads empty.
enum SettingsLayerIndex : int { kUserProfileLayer = 0, kAircraftFileLayer = 1, kAllAircraftLayer = 2 };

// The profile name of an aircraft file name: its name without the extension; characters
// no file name may hold on Windows or Linux, control characters and broken UTF-8 become
// '_', as do trailing dots and blanks; device names of Windows get a '_' behind; a name
// longer than kMaxProfileNameSize bytes is cut (on a character boundary) and ends in a
// hash of the whole name, so two long names stay apart. Empty when nothing is left.
constexpr size_t kMaxProfileNameSize = 64;
std::string ProfileName(std::string_view acfFileName);

// The user's aircraft as last told: profile name (empty when none could be made) and the
// full path of its own "XPOV.ini" (empty when its folder is unknown).
struct UserAircraftInfo {
  std::string acfFile;
  std::string name;
  std::string ownFile;
};
const UserAircraftInfo& UserAircraft();

// Takes the aircraft from the file name and full path of its .acf file (what
// XPLMGetNthAircraftModel gives). A name that gives no profile name: one log line, the
// all-aircraft set stays in force.
void SetUserAircraft(const char* acfFileName, const char* acfPath);
// The same from XPLMGetNthAircraftModel(0, ...).
void ReadUserAircraft();
// No aircraft known, as at a fresh load.
void ForgetUserAircraft();

// The profile's file name as SettingsFilePath takes it ("XPOV/profiles/C172.ini", with
// the system's separator); empty without a profile name.
std::string UserProfileFileName();

// The three layers for the aircraft loaded now.
std::vector<SettingsLayer> LayersInForce();

// Which file the aircraft's assignments come from, judged by the files read.
enum class ProfileInForce { AllAircraft, AircraftOwn, UserProfile };
ProfileInForce ProfileInForceOf(const SettingsFile& layers);

// "XPOV: assignments for <name>: user profile" (or "aircraft's own", "all aircraft").
void LogProfileInForce(const SettingsFile& layers);

// Writes a key of the user's profile, creating its folders and the file as needed. False,
// with why in words and one log line, when it cannot (no profile name, a folder that
// cannot be made, the store's own failures).
bool WriteProfileSetting(const char* section, const char* key, const char* value,
                         std::string* why = nullptr);

}  // namespace xpov
