// Text for RTF output.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Appends a code unit as \uN? with N its signed 16-bit value (as RTF's \uc1 expects).
void appendRtfUnicode(std::string& out, char16_t unit);

// Appends one UTF-16 code unit as RTF text: backslash and braces escaped, printable ASCII
// kept, every other unit by appendRtfUnicode. Inline: the writers call it for every unit.
inline void appendRtfUnit(std::string& out, char16_t unit) {
  if (unit == u'\\' || unit == u'{' || unit == u'}') {
    out += '\\';
    out += static_cast<char>(unit);
  } else if (unit >= 0x20 && unit <= 0x7E) {
    out += static_cast<char>(unit);
  } else {
    appendRtfUnicode(out, unit);
  }
}

// Every unit of text by the rule above.
void appendRtfEscaped(std::string& out, std::u16string_view text);
std::string rtfEscape(std::u16string_view text);

}  // namespace base
