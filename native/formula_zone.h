// A formula of the document as a math zone of the layout's content.
#pragma once

#include "md/math/expr.h"
#include "native/text_model.h"

namespace native {

// Appends the zone of a parsed formula, set in around's size, weight and colour. False, with
// nothing appended, when the engine cannot write it.
bool appendFormula(Content& content, const md::math::Expr& formula, bool display, const CharFormat& around);

}  // namespace native
