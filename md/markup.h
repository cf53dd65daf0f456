// Text for XML and HTML output.
#pragma once

#include <string>
#include <string_view>

namespace md {

// Html::escape of text that is first made fit for XML: ill-formed UTF-8 and the
// non-characters U+FFFE and U+FFFF become U+FFFD, so any input yields a well-formed part.
std::string xmlText(std::string_view text);

}  // namespace md
