// A compact text form of a formula tree, so expectations read like the tree they describe.
#pragma once

#include <string>

#include "md/math/expr.h"

namespace mathtest {

// Text "x" (upright adds !, a font command adds :name), Row[...], Frac[...] (Frac:nobar),
// Root[...], Scripts[...], Fence"(" ")"[...], Accent:name[...]; an empty slot is _.
std::string treeText(const md::math::Expr* node);

// Parses and returns treeText, or "error: " + the message.
std::string parsed(const std::string& formula);

}  // namespace mathtest
