// Text for XML and HTML output.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The XML text escaping every XML and HTML writer shares, byte by byte: & < > " ' become
// entities, tab, line feed and carriage return are kept, other bytes below 0x20 are dropped,
// all other bytes (multi-byte characters included) are kept.
void appendXmlEscaped(std::string& out, std::string_view text);
std::string xmlEscape(std::string_view text);

// Appends text escaped by the rule above, after making it fit for XML: ill-formed UTF-8 and
// the non-characters U+FFFE and U+FFFF become U+FFFD, so any input yields a well-formed part.
// Writes straight into out, which is what the writers' speed rests on.
void appendXmlText(std::string& out, std::string_view text);

// The same as a new string.
std::string xmlText(std::string_view text);

}  // namespace base
