// UTF-8 <-> UTF-16 conversion shared by the whole program. Invalid input never fails:
// every ill-formed sequence becomes U+FFFD, as the system converters do.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// Decodes one code point starting at text[pos] and advances pos past it. An ill-formed
// sequence (overlong, surrogate, above U+10FFFF, truncated, stray continuation byte)
// yields U+FFFD and consumes its maximal ill-formed prefix (at least one byte).
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);  // unpaired surrogates become U+FFFD

// Replaces every ill-formed sequence with U+FFFD; valid text comes back unchanged.
std::string sanitizeUtf8(std::string_view text);

// Text for a terminal line: ill-formed sequences become U+FFFD, and control characters (C0,
// DEL, C1, the bidirectional overrides and isolates, line and paragraph separators) are
// written as "\x1b", "\n", "\u202e"…, so a name or a document cannot move the cursor, set
// the title or start a line of its own.
std::string visibleText(std::string_view text);

}  // namespace base
