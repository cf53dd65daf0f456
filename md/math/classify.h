// Character classes of the formula engine, fixed tables that do not depend on the process
// locale: ASCII keeps its usual rules, other code units follow Unicode.
#pragma once

namespace md::math {

bool isLetter(char16_t c);  // ASCII letters and the non-ASCII letters of Unicode
bool isDigit(char16_t c);   // "0" to "9" only
bool isSpace(char16_t c);   // ASCII white space and the breaking Unicode spaces

}  // namespace md::math
