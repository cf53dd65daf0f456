// The PDF of a document, made by the native layout engine. The engine (Pango, Cairo and their
// fonts) lives in a library of its own, loaded on the first PDF, so conversions to the other
// formats start without it.
#pragma once

#include <string>
#include <vector>

namespace md {
struct Document;
class Formulas;
class ImageCache;
}  // namespace md

namespace convert {

struct Pdf {
  std::string bytes;
  std::vector<std::string> warnings;  // Spanish, each a whole sentence
};

// The PDF of a parsed document, its pictures from images and its formulas' trees from formulas.
// Throws std::runtime_error with a Spanish message.
Pdf pdfOf(const md::Document& document, md::ImageCache& images, const md::Formulas& formulas, const std::string& title);

}  // namespace convert
