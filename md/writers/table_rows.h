// The rows of a table, as the writers lay them out.
#pragma once

#include <vector>

#include "md/document.h"

namespace md {

// Every row block below the table in document order (head rows, then body rows); rows are
// not searched for rows.
std::vector<const Node*> tableRows(const Node& table);

}  // namespace md
