// The temporaries' names, the same on every platform.
#include <string_view>

#include "base/os/file.h"

namespace xpov::os {
namespace {

// "<digits>.<digits>": the part of a temporary's name after the prefix.
bool IsOwnSuffix(std::string_view s) {
  const size_t dot = s.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (i != dot && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

std::string_view NameOf(std::string_view path) {
#ifdef _WIN32
  const size_t sep = path.find_last_of("/\\");  // X-Plane gives '\', names are added with '/'
#else
  const size_t sep = path.rfind('/');
#endif
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace

std::string TemporaryPrefix(const std::string& target) { return target + "_TMP."; }

bool IsLeftoverTemporary(const std::string& target, std::string_view name) {
  const std::string own = std::string(NameOf(TemporaryPrefix(target)));
  if (name.substr(0, own.size()) == own && IsOwnSuffix(name.substr(own.size()))) return true;
  return name == std::string(NameOf(target)) + "_TMP";
}

}  // namespace xpov::os
