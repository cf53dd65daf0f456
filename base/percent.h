// Percent-encoding of URL paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class PercentBytes {
  Latin1,  // each %XX is the character U+00XX
  Utf8,    // the %XX bytes together form UTF-8; ill-formed sequences become U+FFFD
  Bytes,   // each %XX is the byte XX, as a file name on Linux may hold any byte but NUL
};

// Decodes every "%" followed by two hexadecimal digits; any other "%" stays as it is. Fails
// (nothing) when the result would hold a NUL character, which no file name can contain.
std::optional<std::string> percentDecode(std::string_view text, PercentBytes bytes);

// Keeps ASCII letters, digits and "-" "." "/" "_" "~"; every other byte becomes "%XX" with
// upper-case hexadecimal digits.
std::string percentEncodePath(std::string_view bytes);

}  // namespace base
