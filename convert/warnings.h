// The problems the writers work around in a document (a picture that cannot be read, a
// formula that does not parse, a diagram drawn as code), each with its line in the source.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "convert/batch.h"

namespace md {
struct Document;
struct Image;
struct Node;
}

namespace convert {

struct WarningChecks {
  std::function<const md::Image&(std::string_view source)> picture;  // an image span's source
  std::function<bool(const md::Node& span)> formulaParses;  // a formula span
};

// One warning per distinct text, in the order of first appearance: a repeat adds to the first
// one's count, and the text then gives the count and the first lines ("(150 veces, en las
// líneas 3, 5, 7, 9, 11…)").
std::vector<Warning> groupRepeats(std::vector<Warning> found);

// In document order, repeats grouped. source is the Markdown text the document was parsed from.
std::vector<Warning> findWarnings(const md::Document& document, std::string_view source, const WarningChecks& checks);

}  // namespace convert
