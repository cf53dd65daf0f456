// Raw HTML in a parsed document: read by an HTML5 parser, sanitised with the reader page's
// allowlist, and turned into nodes the writers know.
#pragma once

#include <string_view>

namespace md {

struct Document;

// Rewrites the document's raw HTML (md4c's HTML blocks and inline tags) into elements. The HTML
// parser reads only the top-level blocks that hold raw HTML, and the blocks up to where the
// elements they open are closed again.
void resolveRawHtml(Document& document);

// Elements a browser never shows the content of (a video's fallback text, a template…): the
// writers that give an element's text leave theirs out.
bool htmlHidden(std::string_view tag);

}  // namespace md
