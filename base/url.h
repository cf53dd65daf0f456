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

}  // namespace base
