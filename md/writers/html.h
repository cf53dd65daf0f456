// HTML output of the document engine.
#pragma once

#include <string>
#include <string_view>

namespace md {

struct Document;
class ImageCache;
class Formulas;

// One self-contained HTML page: a restrictive content security policy, an embedded style
// sheet, pictures as PNG data addresses, formulas as MathML, link targets checked. title is
// UTF-8; images may be null (no picture is usable).
// formulas, when given, holds the document's formulas parsed; otherwise each is parsed where
// it is written.
std::string writeHtml(const Document& document, ImageCache* images, std::string_view title,
                      const Formulas* formulas = nullptr);

// Percent-encodes every byte of an address except ASCII letters, digits and
// "-._~:/?#[]@!$&'()*+,;=%" (so existing escapes survive).
std::string htmlUrl(std::string_view href);

// Whether a link target may be kept: relative addresses and fragments (no scheme before the
// first ":"), and absolute ones whose scheme base::webScheme accepts, once blanks and control
// characters are squeezed out.
bool safeHref(std::string_view href);

}  // namespace md
