// How the output forms read a formula tree: the slots, the style a part is set in, the
// operators and tags the parser marks, the records of accents and constructs, and the shape of
// arrays. MathML, RTF and the Word file's Office math all read the tree through these rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "md/math/accents.h"
#include "md/math/constructs.h"
#include "md/math/expr.h"

namespace md::math {

// A child slot; an empty or missing slot is null and writes nothing.
inline const Expr* slot(const Expr& node, std::size_t index) {
  return index < node.children.size() ? node.children[index].get() : nullptr;
}

inline bool bold(const Expr& node) { return node.extra == u"mathbf"; }

// The Office math name of a Scripts node, after the scripts that are present; MathML's names
// follow from it.
inline const char* scriptsName(const Expr& node) {
  const bool sub = slot(node, 1) != nullptr;
  const bool sup = slot(node, 2) != nullptr;
  return sub && sup ? "sSubSup" : sub ? "sSub" : "sSup";
}

// The style the items being written are set in. The Office math forms start it from the
// formula's display flag (MathML leaves it free, to the renderer); \displaystyle and its kin
// switch it to the end of their group; fractions and scripts lower it. Only the constructs
// beyond the first subset read it, so the subset's output never depends on it.
enum class Setting : std::uint8_t { Free, Display, Text, Script, ScriptScript };

// The setting of a fraction's parts, or of scripts, inside s.
inline Setting lowered(Setting s, bool fraction) {
  switch (s) {
    case Setting::Free: return Setting::Free;
    case Setting::Display: return fraction ? Setting::Text : Setting::Script;
    case Setting::Text: return Setting::Script;
    default: return Setting::ScriptScript;
  }
}

// The setting a style switch (an empty row named after it) selects; nothing for any other item.
std::optional<Setting> switchOf(const Expr& item);

// Office math's argument size for a setting: scripts are one step down, their scripts two.
inline int sizeStep(Setting s) { return s == Setting::Script ? -1 : s == Setting::ScriptScript ? -2 : 0; }

inline bool isTag(const Expr& item) { return item.kind == Kind::Row && item.text == u"tag"; }

// The marked text of a big operator or a function name beyond the first subset, bare or as the
// base of its scripts; null for any other item.
const Expr* operatorText(const Expr& item);

// Whether an operator's scripts go under and over it rather than beside it, in setting s.
bool limitsBelow(const Expr& item, const Expr& op, Setting s);

// The tag of a display formula, set at the right margin: an item of the formula's top row, or
// the whole formula.
const Expr* topTag(const Expr& root);

// Whether a row holds a style switch, or (for Office math) also a big operator or a function
// name beyond the first subset; rows without them are written item by item.
bool hasSwitch(const Expr& row);
bool needsOffice(const Expr& row);

// The records that draw an Accent, Group or Enclose node. A tree from the parser names only
// known ones; any other name is refused like a formula the engine cannot write.
const AccentCommand& accentForm(std::u16string_view name);
const GroupCommand& groupForm(std::u16string_view name);
const EncloseCommand& encloseForm(std::u16string_view name);

// The first \middle delimiter directly in a fence's body, or null. Office math draws such a
// fence as one delimiter object whose parts the stretched separator divides.
const Expr* middleOf(const Expr& fence);

// Calls part(body, first, end) for each run of body items between \middle delimiters.
template <typename Part>
void middleParts(const Expr& fence, Part part) {
  const Expr& body = *slot(fence, 0);
  std::size_t first = 0;
  for (std::size_t i = 0; i <= body.children.size(); ++i) {
    const Expr* item = i < body.children.size() ? body.children[i].get() : nullptr;
    if (i < body.children.size() && !(item && item->kind == Kind::Text && std::u16string_view(item->extra) == u"middle"))
      continue;
    part(body, first, i);
    first = i + 1;
  }
}

// ---- arrays ----

// A Table's alignment letter for a column, as a word; the "|" of an array's rules are not columns.
const char* columnWord(const Expr& table, std::size_t column);

// Aligned equations are written as an equation array aligned at "&"; the others as a matrix.
bool equations(const Expr& table);

std::size_t columnCount(const Expr& table);

// Calls write(count, word) for each run of columns [first, end) with the same alignment.
template <typename Write>
void columnRuns(const Expr& table, std::size_t first, std::size_t end, Write write) {
  for (std::size_t c = first; c < end;) {
    std::size_t next = c + 1;
    while (next < end && std::string_view(columnWord(table, next)) == columnWord(table, c)) ++next;
    write(next - c, columnWord(table, c));
    c = next;
  }
}

// The rules of an array: at the column boundaries (0 is the left edge, columnCount the right
// one), above the first line and below the last. A rule above any other line is on that line.
struct TableRules {
  std::vector<bool> columns;
  bool top = false, bottom = false;
  bool any = false;
};

TableRules tableRules(const Expr& table);

// The runs of columns between vertical rules, as [first, end) pairs; none when the array has
// no vertical rule (the Office math forms then need no dividing delimiter).
std::vector<std::pair<std::size_t, std::size_t>> ruledColumnGroups(const Expr& table, const TableRules& rules);

}  // namespace md::math
