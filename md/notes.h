// Footnotes and emoji in the tree: references "[^label]" and inline notes "^[text]" become FootnoteRef
// spans, and the notes they name a Footnotes block at the end of the document, numbered in
// the order of their first reference (markdown-it-footnote's reading).
#pragma once

#include <functional>
#include <vector>

#include "md/document.h"
#include "md/footnote_source.h"

namespace md {

// The document with its notes; read(text) reads a note's Markdown as the document is read.
// With emoji, the emoji codes of its text become their characters too (md/emoji.h).
// Returns the document unchanged when there is nothing to change.
Document withNotes(Document document, const std::vector<FootnoteDefinition>& definitions,
                   const std::function<Document(std::string_view)>& read, bool emoji);

}  // namespace md
