// Changes to a Markdown text that make md4c read it as the reader page does, applied before
// a second reading. Edits never add or remove a line, so lines keep their numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct SourceEdit {
  std::size_t at = 0;      // byte offset in the text
  std::size_t remove = 0;  // bytes replaced from there
  std::string_view insert;
};

// The text with the edits made; they may come in any order but must not overlap.
std::string applyEdits(std::string_view text, std::vector<SourceEdit> edits);

}  // namespace md
