// The problems the writers work around in a document (a picture that cannot be read, a
// formula that does not parse, a diagram drawn as code), each with its line in the source.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "convert/batch.h"

namespace md {
struct Document;
struct Node;
}

namespace convert {

struct WarningChecks {
  std::function<bool(std::string_view source)> pictureUsable;  // an image span's source
  std::function<bool(const md::Node& span)> formulaParses;  // a formula span
};

// In document order. source is the Markdown text the document was parsed from.
std::vector<Warning> findWarnings(const md::Document& document, std::string_view source, const WarningChecks& checks);

}  // namespace convert
