// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string base64(std::string_view bytes);

// Decodes the same alphabet up to the first "=" (leftover bits are dropped); nothing when
// any other character (a blank, a line break, the URL-safe alphabet) stands before it.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace base
