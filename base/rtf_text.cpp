#include "base/rtf_text.h"

#include <charconv>
#include <cstdint>

namespace base {

void appendRtfUnicode(std::string& out, char16_t unit) {
  // The longest number, "-32768", needs six characters, so to_chars always has room.
  char number[8];
  const auto end = std::to_chars(number, number + sizeof number, static_cast<std::int16_t>(unit)).ptr;
  out += "\\u";
  out.append(number, end);
  out += '?';
}

void appendRtfEscaped(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) appendRtfUnit(out, unit);
}

std::string rtfEscape(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  appendRtfEscaped(out, text);
  return out;
}

}  // namespace base
