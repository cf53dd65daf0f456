// Raw HTML in a parsed document: read by an HTML5 parser, sanitised with the reader page's
// allowlist, and turned into nodes the writers know.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace md {

struct Document;
struct Node;

// Rewrites the document's raw HTML (md4c's HTML blocks and inline tags) into elements. The HTML
// parser reads only the top-level blocks that hold raw HTML, and the blocks up to where the
// elements they open are closed again.
void resolveRawHtml(Document& document);

// What an inline element of raw HTML (span::Html) means to the writers that write meaning
// rather than markup (Word, RTF, PDF). Hidden: a browser never shows its content (a video's
// fallback text, a template…). Text: its content as it is.
enum class HtmlInline : std::uint8_t { Text, Underline, Subscript, Superscript, Italic, Anchor, Picture, Checkbox, Hidden };
HtmlInline htmlInline(const Node& node);

// An img element: its source, alternative text and the size it asks for in pixels (0: none).
struct HtmlPicture {
  std::string source;
  std::string alt;
  std::string title;
  std::int64_t width = 0;
  std::int64_t height = 0;
};
HtmlPicture htmlPicture(const Node& node);

// An anchor's name (its id, else its name attribute).
std::string htmlAnchor(const Node& node);

}  // namespace md
