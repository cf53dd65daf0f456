// Footnotes in the tree: references "[^label]" and inline notes "^[text]" become FootnoteRef
// spans, and the notes they name a Footnotes block at the end of the document, numbered in
// the order of their first reference (markdown-it-footnote's reading).
#pragma once

#include <functional>
#include <vector>

#include "md/document.h"
#include "md/footnote_source.h"

namespace md {

// The document with its notes; read(text) reads a note's Markdown as the document is read.
// Returns the document unchanged when no reference names a note.
Document withNotes(Document document, const std::vector<FootnoteDefinition>& definitions,
                   const std::function<Document(std::string_view)>& read);

}  // namespace md
