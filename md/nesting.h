// A limit on how deep block containers nest. md4c's time grows faster than the depth of
// nested block quotes and list items (a line of 5,000,000 ">" takes it 8 s), so, as browsers
// and other Markdown readers do, the reader stops nesting at a depth: the marker that would
// open the next level is escaped and it and the rest of its line read as text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace md {

inline constexpr std::size_t kMaxNesting = 100'000;

// The text with every line's container markers past maxDepth escaped, or nothing when no
// line goes that deep (the common case costs one pass and no copy). capped: the lines changed.
std::optional<std::string> capNesting(std::string_view markdown, std::size_t maxDepth, std::size_t& capped);

}  // namespace md
