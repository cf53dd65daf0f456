// A formula of the document as a math zone of the layout's content.
#pragma once

#include "md/math/expr.h"
#include "native/text_model.h"

namespace native {

// The family a formula is set in (the system's fonts stand in for it with a math font).
inline constexpr const char* kFormulaFont = "Cambria Math";

// Appends the zone of a parsed formula, set in around's size, weight and colour. False, with
// nothing appended, when the engine cannot write it.
bool appendFormula(Content& content, const md::math::Expr& formula, bool display, const CharFormat& around);

}  // namespace native
