// The formulas of a document through the formula engine, for the writers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "md/math/expr.h"

namespace md {

struct Document;
struct Node;

// Every formula span of one document, each parsed once: the writers serialise these trees, and
// whoever reports the formulas that do not parse reads the same parse. Keep it only while its
// document lives.
class Formulas {
public:
  explicit Formulas(const Document& document);

  // The tree of a formula span of the document, or null when its source does not parse.
  const math::Expr* tree(const Node& span) const;

private:
  const Node* first_;
  std::vector<std::pair<std::uint32_t, std::unique_ptr<math::Expr>>> trees_;  // by node index, in order
};

// The tree of one formula span's source, or null when it does not parse.
std::unique_ptr<math::Expr> formulaTree(const Node& span);

// The fragment that serialize makes of a formula span, or nothing when the formula cannot be
// parsed or serialised; the writers then show the source itself. The tree comes from formulas
// when given, otherwise from a parse of the span's source.
std::optional<std::string> mathFragment(const Formulas* formulas, const Node& span,
                                        const std::function<std::string(const math::Expr&)>& serialize);

}  // namespace md
