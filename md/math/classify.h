// Character classes of the formula engine, fixed tables that do not depend on the process
// locale: ASCII keeps its usual rules, other code units follow Unicode.
#pragma once

namespace md::math {

bool isNonAsciiLetter(char16_t c);

// ASCII letters and the non-ASCII letters of Unicode.
inline bool isLetter(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  return isNonAsciiLetter(c);
}

// "0" to "9" only.
inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII white space and the breaking Unicode spaces; no-break spaces (U+00A0, U+2007,
// U+202F) are not white space.
inline bool isSpace(char16_t c) {
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x2028 || c == 0x2029 ||
         c == 0x205F || c == 0x3000;
}

}  // namespace md::math
