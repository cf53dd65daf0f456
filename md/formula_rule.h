// The reader page's formula rule over md4c's formula spans: a single "$" opens only before a
// non-space and not after a digit, and closes only after a non-space and not before a
// digit, so "Price $5 and $10" stays text; "\(…\)" and "\[…\]" are formulas too.
#pragma once

#include <vector>

#include "md/document.h"
#include "md/source_edit.h"

namespace md {

// The edits after which md4c reads the formulas of the document's text as the page does
// (dollars that open nothing escaped, bracket delimiters written with dollars); empty when
// it already does.
std::vector<SourceEdit> formulaEdits(const Document& document);

}  // namespace md
