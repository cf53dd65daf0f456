// Word output: the .docx package of a document.
#pragma once

#include <string>

namespace md {

struct Document;
class ImageCache;
class Formulas;

struct DocxOptions {
  bool compress = false;    // deflate the parts; otherwise they are stored
  bool shareMedia = false;  // a picture used several times is stored once
  bool shareNumbering = false;  // lists share one numbering definition per kind
  bool shareLinks = false;      // links to one address share one relationship
  const Formulas* formulas = nullptr;  // the document's formulas parsed; null: parsed where written
};

// The .docx file of a document; images may be null (then no picture is usable). Throws
// std::runtime_error when the package would exceed the ZIP limits.
std::string writeDocx(const Document& document, ImageCache* images, DocxOptions options = {});

}  // namespace md
