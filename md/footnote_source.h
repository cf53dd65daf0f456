// Footnote definitions as markdown-it-footnote reads them, taken out of the text before md4c
// reads it (md4c would take "[^a]: text" for a link reference definition):
//
//   [^label]: The note's first paragraph,
//   lazily continued.
//
//       Further blocks, indented by four spaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace md {

struct FootnoteDefinition {
  std::string_view label;
  std::string content;  // the note's Markdown, the indent of its later lines removed
};

struct FootnoteSource {
  std::string text;  // the document with the definitions' lines left empty
  std::vector<FootnoteDefinition> definitions;
};

// The definitions at the top level of the document, outside fenced code; none (and an
// empty text) when it has no definition.
FootnoteSource takeFootnotes(std::string_view text);

// Whether a reference "[^label]" could stand in the text at all.
inline bool mayHoldFootnotes(std::string_view text) {
  return text.find("[^") != std::string_view::npos || text.find("^[") != std::string_view::npos;
}

}  // namespace md
