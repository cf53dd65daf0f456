// Decoding of the 8-bit text of RTF documents (\'hh escapes and raw bytes) by code page.
#pragma once

#include <string>
#include <string_view>

namespace native {

// Decodes bytes of the given Windows code page to UTF-16. 1252 (the default of RTF) uses our
// own table; other code pages go through iconv, and fall back to 1252 when iconv lacks them.
// Bytes that cannot be decoded become U+FFFD.
std::u16string decodeCodePage(std::string_view bytes, int codePage);

// The Windows code page of an RTF \fcharset value, or 0 when the charset names none.
int charsetCodePage(int charset);

}  // namespace native
