// HTML output of the document engine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "md/document.h"

namespace md {

struct Document;
struct Node;
class ImageCache;

// One self-contained HTML page: a restrictive content security policy, an embedded style
// sheet, pictures as PNG data addresses, formulas as MathML, link targets checked.
class Html {
public:
  // The whole page for a document; title is UTF-8. images may be null (no picture is usable).
  static std::string page(const Document& document, ImageCache* images, std::string_view title);

  // Percent-encodes every byte of an address except ASCII letters, digits and
  // "-._~:/?#[]@!$&'()*+,;=%" (so existing escapes survive).
  static std::string url(std::string_view href);

  ImageCache* images = nullptr;               // shared with the other writers
  HeadingIds ids;   // heading identifier counter of this page

  std::string node(const Node& n);
  std::string children(const Node& n);
  std::string element(std::string_view tag, const Node& n);

private:
  // Appends the HTML of top and everything below it, without recursion.
  void write(const Node& top, std::string& out);
};

// Whether a link target may be kept: relative addresses and fragments, and absolute ones
// whose scheme base::webScheme accepts, once blanks and control characters are squeezed out.
bool safeHref(std::string_view href);


}  // namespace md
