/*
 * Walks a table's tree and collects pointers to its row nodes; they point into the tree, which
 * must outlive them.
 */
#include "md/writers/table_rows.h"

namespace md {

std::vector<const Node*> tableRows(const Node& table) {
  std::vector<const Node*> rows;
  walk(
      table,
      [&](const Node& below, std::size_t level) {
        if (level > 0 && below.isBlock(block::Tr)) {
          rows.push_back(&below);
          return false;
        }
        return true;
      },
      [](const Node&, std::size_t) {});
  return rows;
}

}  // namespace md
