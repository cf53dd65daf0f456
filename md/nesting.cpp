#include "md/nesting.h"

#include <cstring>

namespace md {
namespace {

// The length of a container marker at text[at] with the blank after it (">" takes an optional
// one, a list marker needs one), or 0 when none starts there.
std::size_t markerLength(std::string_view text, std::size_t at) {
  auto blank = [&](std::size_t i) { return i < text.size() && (text[i] == ' ' || text[i] == '\t'); };
  const char c = text[at];
  if (c == '>') return blank(at + 1) ? 2 : 1;
  if ((c == '-' || c == '+' || c == '*') && blank(at + 1)) return 2;
  std::size_t i = at;
  while (i < text.size() && i - at < 9 && text[i] >= '0' && text[i] <= '9') ++i;
  if (i > at && i < text.size() && (text[i] == '.' || text[i] == ')') && blank(i + 1)) return i - at + 2;
  return 0;
}

// Where on the line starting at begin the marker past maxDepth starts, or npos.
std::size_t tooDeep(std::string_view text, std::size_t begin, std::size_t end, std::size_t maxDepth) {
  std::size_t depth = 0, i = begin;
  while (i < end) {
    for (int blanks = 0; i < end && blanks < 3 && (text[i] == ' ' || text[i] == '\t'); ++blanks) ++i;
    if (i >= end) break;
    const std::size_t length = markerLength(text.substr(0, end), i);
    if (length == 0) break;
    if (depth == maxDepth) return i;
    ++depth;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> capNesting(std::string_view markdown, std::size_t maxDepth, std::size_t& capped) {
  capped = 0;
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t begin = 0; begin < markdown.size();) {
    const void* newline = std::memchr(markdown.data() + begin, '\n', markdown.size() - begin);
    const std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - markdown.data()) : markdown.size();
    // A line shorter than the cap's markers cannot pass it.
    if (end - begin > maxDepth) {
      if (const std::size_t at = tooDeep(markdown, begin, end, maxDepth); at != std::string_view::npos) {
        if (!out) out.emplace().reserve(markdown.size() + 64);
        out->append(markdown.substr(copied, at - copied));
        // A list number's escape goes before its "." or ")".
        std::size_t mark = at;
        while (markdown[mark] >= '0' && markdown[mark] <= '9') ++mark;
        out->append(markdown.substr(at, mark - at)).push_back('\\');
        copied = mark;
        ++capped;
      }
    }
    begin = end + 1;
  }
  if (out) out->append(markdown.substr(copied));
  return out;
}

}  // namespace md
