// What writers leave beside a settings file.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace xpov::testing {

// The writers' temporaries beside path, by name: "<name>_TMP" of old and
// "<name>_TMP.<own part>". The writers' lock file on Windows, "<name>_TMP.lock", is none.
inline std::vector<std::string> Temporaries(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string prefix = p.filename().string() + "_TMP";
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && name != prefix + ".lock") found.push_back(name);
  }
  return found;
}

}  // namespace xpov::testing
