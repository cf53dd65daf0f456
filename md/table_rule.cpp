/*
 * Finds the tables whose header and delimiter rows differ in cells, and answers with the edits
 * that undo them. The tree does not say where a row stands, so a header text's pointer into the
 * source leads to its line, and the line after it is taken as the delimiter row. Both lines are
 * then counted by the same function.
 */
#include "md/table_rule.h"

#include <string_view>

namespace md {
namespace {

// The cells of a table row as GitHub counts them: unescaped "|" separate cells, one at
// either end of the row is only a border.
std::size_t cellCount(std::string_view row) {
  while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.remove_prefix(1);
  while (!row.empty() && (row.back() == ' ' || row.back() == '\t' || row.back() == '\r')) row.remove_suffix(1);
  std::size_t bars = 0;
  bool escaped = false;
  bool lastBar = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    lastBar = false;
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '|') {
      ++bars;
      lastBar = true;
    }
  }
  // "| a | b |" has three bars, so four cells, less the two borders: 2. "a | b" has one bar and no
  // border: also 2.
  std::size_t cells = bars + 1;
  if (!row.empty() && row.front() == '|') --cells;
  // An escaped bar at the end is text, so lastBar stays false for it. A row that is a single bar
  // has already lost its one border above.
  if (lastBar && row.size() > 1) --cells;
  return cells;
}

// The first text of the header row that md4c took from the source.
const Node* headerText(const Node& table, const char* text, std::size_t size) {
  const Node* found = nullptr;
  walk(
      table,
      [&](const Node& n, std::size_t) {
        if (found != nullptr || n.isBlock(block::Tbody)) return false;
        // Only a text whose bytes lie inside the source can give an offset; one stored elsewhere
        // is passed over.
        if (n.kind == Kind::Text && n.chars >= text && n.chars + n.bytes <= text + size && n.bytes > 0) found = &n;
        return n.kind != Kind::Text;
      },
      [](const Node&, std::size_t) {});
  return found;
}

}  // namespace

std::vector<SourceEdit> tableEdits(const Document& document) {
  const char* text = document.source.data();
  const std::size_t size = document.sourceSize;
  const std::string_view source(text, size);
  std::vector<SourceEdit> edits;
  std::size_t quotes = 0;
  walk(
      document.root(),
      [&](const Node& n, std::size_t) {
        if (n.isBlock(block::Quote)) ++quotes;
        if (!n.isBlock(block::Table)) return n.kind == Kind::Block;
        const Node* cell = headerText(n, text, size);
        if (cell == nullptr) return false;
        const std::size_t at = static_cast<std::size_t>(cell->chars - text);
        const std::size_t lineStart = source.rfind('\n', at) == std::string_view::npos ? 0 : source.rfind('\n', at) + 1;
        const std::size_t lineEnd = source.find('\n', at);
        if (lineEnd == std::string_view::npos) return false;
        std::size_t nextEnd = source.find('\n', lineEnd + 1);
        // A delimiter row on the last line may lack a newline; a NUL then marks its end, and with
        // neither the table is left alone.
        if (nextEnd == std::string_view::npos) nextEnd = source.find('\0', lineEnd + 1);
        if (nextEnd == std::string_view::npos) return false;
        std::string_view header = source.substr(lineStart, lineEnd - lineStart);
        std::string_view delimiter = source.substr(lineEnd + 1, nextEnd - lineEnd - 1);
        // Inside a block quote the lines begin with its markers.
        auto unquote = [&](std::string_view& line) {
          if (quotes == 0) return std::size_t{0};
          const std::size_t skip = line.find_first_not_of(" \t>");
          const std::size_t kept = skip == std::string_view::npos ? line.size() : skip;
          line.remove_prefix(kept);
          return kept;
        };
        unquote(header);
        const std::size_t prefix = unquote(delimiter);
        const std::size_t bar = delimiter.find('|');
        if (bar != std::string_view::npos && cellCount(header) != cellCount(delimiter)) {
          // The offset adds up the line's start, the quote markers cut from it and the bar's
          // place. For "| a | b |" over "|---|" at the start of the text, lineEnd is 9 and the
          // backslash goes in at 10.
          edits.push_back({lineEnd + 1 + prefix + bar, 0, "\\"});
        }
        return false;
      },
      [&](const Node& n, std::size_t) {
        if (n.isBlock(block::Quote)) --quotes;
      });
  return edits;
}

}  // namespace md
