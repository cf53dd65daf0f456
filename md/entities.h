// Character references: the HTML named reference table and the decoder used for entity
// text and entity parts of link attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace md {

struct NamedReference {
  const char* name;  // with "&" and ";", e.g. "&amp;"
  std::uint32_t first;
  std::uint32_t second;  // 0 when the reference has one code point
};

inline constexpr std::size_t kNamedReferenceCount = 2125;
extern const NamedReference kNamedReferences[kNamedReferenceCount];  // sorted by bytes

// Decodes a whole reference ("&amp;", "&#65;", "&#x41;") into out. Out-of-range numbers,
// 0 and surrogates become U+FFFD; an unknown reference is appended as written.
void decodeReference(std::string_view reference, std::string& out);

}  // namespace md
