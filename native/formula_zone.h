// A formula of the document as a math zone of the layout's content.
#pragma once

#include <string_view>

#include "native/text_model.h"

namespace native {

// Parses the formula's source once and appends its zone, set in around's size, weight and
// colour. False, with nothing appended, when the source is not a formula the engine reads.
bool appendFormula(Content& content, std::string_view source, bool display, const CharFormat& around);

}  // namespace native
