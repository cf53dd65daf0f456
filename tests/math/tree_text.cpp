#include "tree_text.h"

#include <stdexcept>

#include "md/math/parser.h"
#include "md/utf.h"

namespace mathtest {

using md::math::Kind;

std::string treeText(const md::math::Expr* node) {
  if (!node) return "_";
  std::string out;
  switch (node->kind) {
    case Kind::Text:
      out = '"' + md::toUtf8(node->text) + '"';
      if (node->upright) out += '!';
      if (!node->extra.empty()) out += ':' + md::toUtf8(node->extra);
      return out;
    case Kind::Row: out = "Row"; break;
    case Kind::Fraction: out = node->text.empty() ? "Frac" : "Frac:" + md::toUtf8(node->text); break;
    case Kind::Radical: out = "Root"; break;
    case Kind::Scripts: out = "Scripts"; break;
    case Kind::Fence: out = "Fence\"" + md::toUtf8(node->text) + "\" \"" + md::toUtf8(node->extra) + '"'; break;
    case Kind::Accent: out = "Accent:" + md::toUtf8(node->text); break;
  }
  out += '[';
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    if (i) out += ',';
    out += treeText(node->children[i].get());
  }
  return out + ']';
}

std::string parsed(const std::string& formula) {
  try {
    return treeText(md::math::Parser(formula).parse().get());
  } catch (const std::runtime_error& error) {
    return std::string("error: ") + error.what();
  }
}

}  // namespace mathtest
