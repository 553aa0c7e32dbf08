// Profile names from aircraft file names, and where a profile's file is.
#include <string>

#include <gtest/gtest.h>

#include "settings/profiles.h"
#include "settings/store.h"
#include "xpsim/sim.h"

namespace {

using xpov::ProfileName;

// A path with '/' for each separator: the plugin uses the system's, the host '/' on Windows too.
std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

TEST(ProfileName, FromAircraftFileNames) {
  struct Case {
    const char* acf;
    std::string name;
  } const cases[] = {
      {"Cessna_172SP.acf", "Cessna_172SP"},
      {"Baron 58.ACF", "Baron 58"},
      {"A320.neo.acf", "A320.neo"},
      {"no_extension", "no_extension"},
      {".acf", ".acf"},  // a name that is all extension keeps it
      {"", ""},
      {"a\\b/c:d*e?f\"g<h>i|j.acf", "a_b_c_d_e_f_g_h_i_j"},  // no path is made of it
      {"tab\there\x01.acf", "tab_here_"},
      {"Übungsflugzeug Ä.acf", "Übungsflugzeug Ä"},  // UTF-8 kept
      {"broken\xC3(\xFF.acf", "broken_(_"},          // broken UTF-8 is not
      {"trailing dots...acf", "trailing dots__"},   // Windows would drop them
      {"blank at the end .acf", "blank at the end_"},
      {"CON.acf", "CON_"},
      {"com1.x.acf", "com1_.x"},
      {"Console.acf", "Console"},
      {"LPT0.acf", "LPT0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileName(c.acf), c.name) << c.acf;
}

TEST(ProfileName, LongNamesAreCutOnACharacterAndStayApart) {
  const std::string a = std::string(70, 'x') + "a.acf";
  const std::string b = std::string(70, 'x') + "b.acf";
  EXPECT_EQ(ProfileName(a).size(), xpov::kMaxProfileNameSize);
  EXPECT_NE(ProfileName(a), ProfileName(b));
  EXPECT_EQ(ProfileName(a), ProfileName(a));
  EXPECT_EQ(ProfileName(a).substr(0, 10), std::string(10, 'x'));
  // Two-byte characters: the cut never splits one.
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "é";
  const std::string cut = ProfileName(wide + ".acf");
  EXPECT_LE(cut.size(), xpov::kMaxProfileNameSize);
  const std::string kept = cut.substr(0, cut.find('~'));
  EXPECT_EQ(kept.size() % 2, 0u);
  for (size_t i = 0; i < kept.size(); i += 2) EXPECT_EQ(kept.substr(i, 2), "é");
}

TEST(ProfileName, TheProfileAndTheAircraftsOwnFile) {
  xpsim::Reset();
  xpov::SetUserAircraft("Baron_58.acf", "/X/Aircraft/Laminar Research/Baron B58/Baron_58.acf");
  EXPECT_EQ(xpov::UserAircraft().name, "Baron_58");
  EXPECT_EQ(xpov::UserAircraft().ownFile, "/X/Aircraft/Laminar Research/Baron B58/XPOV.ini");
  EXPECT_EQ(Slashed(xpov::SettingsFilePath(xpov::UserProfileFileName().c_str())),
            Slashed(xpsim::ProfilePath("Baron_58")));
  const std::vector<xpov::SettingsLayer> layers = xpov::LayersInForce();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(Slashed(layers[xpov::kUserProfileLayer].path), Slashed(xpsim::ProfilePath("Baron_58")));
  EXPECT_EQ(layers[xpov::kAircraftFileLayer].path, xpov::UserAircraft().ownFile);
  EXPECT_EQ(Slashed(layers[xpov::kAllAircraftLayer].path), Slashed(xpsim::SettingsPath()));
  // No name, no folder: XPOV.ini alone.
  xpov::SetUserAircraft("", "");
  EXPECT_TRUE(xpov::UserProfileFileName().empty());
  EXPECT_TRUE(xpov::LayersInForce()[xpov::kUserProfileLayer].path.empty());
  EXPECT_TRUE(xpov::LayersInForce()[xpov::kAircraftFileLayer].path.empty());
}

}  // namespace
