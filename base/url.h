// The schemes a link may open outside the program.
#pragma once

#include <string_view>

namespace base {

// True when target starts, in any letter case, with "https://", "http://" or "mailto:".
constexpr bool webScheme(std::string_view target) {
  auto startsLower = [&](std::string_view prefix) {
    if (target.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = target[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsLower("https://") || startsLower("http://") || startsLower("mailto:");
}

// True when target begins with a URI scheme and its colon: a letter, then letters, digits,
// "+", "-" or "."; "foo):" or "a b:" name no scheme, so such a target is a relative path.
constexpr bool hasScheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(target[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = target[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace base
