// The tree of one parsed formula.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace md::math {

enum class Kind : std::uint32_t {
  Row = 0,       // children: the items of a sequence, in order
  Text = 1,      // text: the characters; extra: the font command that styles them, or empty
  Fraction = 2,  // text: "nobar" for a binomial's inner fraction; children: numerator, denominator
  Radical = 3,   // children: radicand, then the root index or an empty slot
  Scripts = 4,   // children: base, subscript or empty, superscript or empty
  Fence = 5,     // text: opening delimiter; extra: closing delimiter; children: the body
  Accent = 6,    // text: the accent command's name; children: the accented argument
};

// One node. Empty entries in children are significant: they are absent slots.
// Trees come from Parser, whose limits bound their depth (at most 64 nested rows and
// 64 nested atoms), so the walks over them may recurse.
struct Expr {
  Kind kind = Kind::Row;
  std::u16string text;
  std::u16string extra;
  bool upright = false;  // Text only: ordinary upright text rather than math italic
  std::vector<std::unique_ptr<Expr>> children;
};

}  // namespace md::math
