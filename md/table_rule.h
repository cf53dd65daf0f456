// GitHub's table rule, which md4c 0.4.8 does not keep: a header row and the delimiter row
// under it must have the same number of cells, or the lines are no table but a paragraph.
// md4c cuts the header to the delimiter's cells instead, losing the text of the others.
#pragma once

#include <vector>

#include "md/document.h"
#include "md/source_edit.h"

namespace md {

// For each table whose rows differ so, an escape before the delimiter row's first "|", after
// which md4c reads the lines as text; empty when there is none.
std::vector<SourceEdit> tableEdits(const Document& document);

}  // namespace md
