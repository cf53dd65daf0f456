// A parsed Markdown document as the layout's content, built from the tree in one walk: the
// paragraphs, rows, pictures and formulas the pages show, with the places of its headings and
// links counted as the text is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "native/text_model.h"

namespace md {
struct Document;
class Formulas;
class ImageCache;
}  // namespace md

namespace native {

struct DocumentContent {
  struct Link {
    std::uint32_t start = 0, end = 0;  // text positions
    std::string target;                // as the document gives it
  };
  struct Heading {
    std::string text;
    std::string id;
    std::int32_t level = 1;  // 1-6
    std::uint32_t position = 0;
  };
  struct Anchor {
    std::string id;  // an HTML anchor's id or name
    std::uint32_t position = 0;
  };
  Content content;
  std::vector<Link> links;        // in text order of their ends
  std::vector<Heading> headings;  // in text order
  std::vector<Anchor> anchors;    // in text order
};

// The document set for a text width in twips; images may be null (then every picture shows
// its alternative text); formulas are the document's formulas, parsed.
DocumentContent documentContent(const md::Document& document, md::ImageCache* images, const md::Formulas& formulas,
                                std::int32_t width);

}  // namespace native
