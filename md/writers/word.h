// Word output: the .docx package of a document.
#pragma once

#include <string>

namespace md {

struct Document;
class ImageCache;

// The .docx file of a document; images may be null (then no picture is usable). Throws
// std::runtime_error when the package would exceed the ZIP limits.
std::string writeDocx(const Document& document, ImageCache* images);

}  // namespace md
