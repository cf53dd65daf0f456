/*
 * Parses formula spans into expression trees and passes them to whatever serialiser a writer
 * brings. A formula that fails, in parsing or in serialising, becomes a null tree or an empty
 * optional, so one bad formula does not stop the document.
 */
#include "md/writers/formula.h"

#include <algorithm>
#include <stdexcept>

#include "md/document.h"
#include "md/math/parser.h"

namespace md {
namespace {

bool isFormula(const Node& n) { return n.isSpan(span::LatexMath) || n.isSpan(span::LatexMathDisplay); }

}  // namespace

std::unique_ptr<math::Expr> formulaTree(const Node& span) {
  try {
    // Only runtime errors mean a bad formula; others, such as running out of memory, go on to the
    // caller.
    return math::Parser(plain(span)).parse();
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

Formulas::Formulas(const Document& document) : first_(&document.root()) {
  const Node* end = first_ + first_->extent;
  for (const Node* n = first_; n != end; ++n)
    if (isFormula(*n)) trees_.emplace_back(static_cast<std::uint32_t>(n - first_), formulaTree(*n));
}

const math::Expr* Formulas::tree(const Node& span) const {
  // The index is a distance between pointers, so the span must be a node of the same document, not
  // a copy.
  const auto index = static_cast<std::uint32_t>(&span - first_);
  const auto found = std::lower_bound(trees_.begin(), trees_.end(), index,
                                      [](const auto& entry, std::uint32_t i) { return entry.first < i; });
  return found != trees_.end() && found->first == index ? found->second.get() : nullptr;
}

std::optional<std::string> mathFragment(const Formulas* formulas, const Node& span,
                                        const std::function<std::string(const math::Expr&)>& serialize) {
  // Holds a tree parsed here until serialize has finished with it.
  std::unique_ptr<math::Expr> own;
  const math::Expr* tree = formulas ? formulas->tree(span) : (own = formulaTree(span)).get();
  if (tree == nullptr) return std::nullopt;
  try {
    return serialize(*tree);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace md
