// Text for XML and HTML output.
#pragma once

#include <string>
#include <string_view>

namespace md {

// Appends text escaped by the rule of Html::escape, after making it fit for XML: ill-formed
// UTF-8 and the non-characters U+FFFE and U+FFFF become U+FFFD, so any input yields a
// well-formed part. Writes straight into out, which is what the writers' speed rests on.
void appendXmlText(std::string& out, std::string_view text);

// The same as a new string.
std::string xmlText(std::string_view text);

}  // namespace md
