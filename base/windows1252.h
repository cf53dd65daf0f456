// The legacy Western code page of documents written on Windows systems.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Decodes Windows-1252 bytes to UTF-8. The five undefined bytes (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the C1 control characters of the same value.
std::string windows1252ToUtf8(std::string_view bytes);

// The same decoding to UTF-16: one code unit per byte.
std::u16string windows1252ToUtf16(std::string_view bytes);

}  // namespace base
