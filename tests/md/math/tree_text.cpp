/*
 * Turns a formula tree into one line of text by recursion: the switch writes a node's label and
 * the shared tail adds its children in brackets. A failed parse becomes text as well, so tests
 * compare good and bad formulas in the same way.
 */
#include "tree_text.h"

#include <stdexcept>

#include "md/math/parser.h"
#include "base/utf.h"

namespace mathtest {

using md::math::Kind;

std::string treeText(const md::math::Expr* node) {
  // An empty slot is printed, not skipped, so the children after it keep their visible position.
  if (!node) return "_";
  std::string out;
  switch (node->kind) {
    // Text returns before the shared tail, so it gets no brackets.
    case Kind::Text:
      out = '"' + base::toUtf8(node->text) + '"';
      if (node->upright) out += '!';
      if (!node->extra.empty()) out += ':' + base::toUtf8(node->extra);
      return out;
    case Kind::Row: out = node->text.empty() ? "Row" : "Row:" + base::toUtf8(node->text); break;
    case Kind::Table: out = "Table:" + base::toUtf8(node->text) + ':' + base::toUtf8(node->extra); break;
    case Kind::Over: out = "Over:" + base::toUtf8(node->text); break;
    case Kind::Group: out = "Group:" + base::toUtf8(node->text); break;
    case Kind::Enclose: out = "Enclose:" + base::toUtf8(node->text); break;
    case Kind::Color: out = "Color:" + base::toUtf8(node->text); break;
    case Kind::Fraction: out = node->text.empty() ? "Frac" : "Frac:" + base::toUtf8(node->text); break;
    case Kind::Radical: out = "Root"; break;
    case Kind::Scripts: out = "Scripts"; break;
    case Kind::Fence: out = "Fence\"" + base::toUtf8(node->text) + "\" \"" + base::toUtf8(node->extra) + '"'; break;
    case Kind::Accent: out = "Accent:" + base::toUtf8(node->text); break;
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
    // The temporary tree lives until the whole expression ends, so the raw pointer stays valid
    // throughout treeText.
    return treeText(md::math::Parser(formula).parse().get());
  } catch (const std::runtime_error& error) {
    return std::string("error: ") + error.what();
  }
}

}  // namespace mathtest
