/*
 * Separates footnote definitions from the Markdown around them. takeFootnotes goes through the
 * lines once, gathers each definition with its continuation lines and marks them in taken; a
 * second pass then rebuilds the text without them. When there are no definitions the returned text
 * stays empty, so the caller must go on with its own text, as md::parse does.
 */
#include "md/footnote_source.h"

namespace md {
namespace {

struct Line {
  std::size_t start;
  std::size_t end;  // before the line feed
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  // A final line feed adds no empty line after it, and a carriage return stays in its line, which
  // is why the blank tests accept "\r".
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({at, end});
    at = end + 1;
  }
  return lines;
}

// Columns of indentation (a tab to the next multiple of four) and the bytes they take.
std::pair<std::size_t, std::size_t> indentOf(std::string_view line) {
  std::size_t columns = 0;
  std::size_t i = 0;
  // Two spaces and a tab give 4 columns in 3 bytes: (2 / 4 + 1) * 4 = 4.
  for (; i < line.size() && (line[i] == ' ' || line[i] == '\t'); ++i) columns = line[i] == '\t' ? (columns / 4 + 1) * 4 : columns + 1;
  return {columns, i};
}

bool blankLine(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The line without up to four columns of indentation.
std::string_view dedent(std::string_view line) {
  // Indentation past the fourth column is kept, so code indented inside a note is still indented
  // when the note is read.
  std::size_t columns = 0;
  std::size_t i = 0;
  while (i < line.size() && columns < 4 && (line[i] == ' ' || line[i] == '\t')) {
    columns = line[i] == '\t' ? (columns / 4 + 1) * 4 : columns + 1;
    ++i;
  }
  return line.substr(i);
}

// The label of a definition line "[^label]: …" (after its indentation), and where its text starts.
bool definitionStart(std::string_view rest, std::string_view& label, std::size_t& body) {
  if (!rest.starts_with("[^")) return false;
  std::size_t i = 2;
  while (i < rest.size() && rest[i] != ']' && rest[i] != ' ' && rest[i] != '\t') ++i;
  // Rejects an empty label and one with a space or tab, where the scan stops early. In "[^a]: hi"
  // i is 3, the label is "a" and body moves from 5 to 6. The size test comes first so that rest[i
  // + 1] exists.
  if (i == 2 || i + 1 >= rest.size() || rest[i] != ']' || rest[i + 1] != ':') return false;
  label = rest.substr(2, i - 2);
  body = i + 2;
  while (body < rest.size() && (rest[body] == ' ' || rest[body] == '\t')) ++body;
  return true;
}

// A line that starts a block of its own and so ends a note's paragraph instead of continuing it.
bool startsBlock(std::string_view rest) {
  if (rest.empty()) return false;
  const char c = rest[0];
  if (c == '#' || c == '>' || rest.starts_with("```") || rest.starts_with("~~~") || rest.starts_with("[^")) return true;
  if ((c == '-' || c == '*' || c == '+') && (rest.size() == 1 || rest[1] == ' ' || rest[1] == '\t')) return true;
  std::size_t d = 0;
  while (d < rest.size() && d < 9 && rest[d] >= '0' && rest[d] <= '9') ++d;
  if (d > 0 && d < rest.size() && (rest[d] == '.' || rest[d] == ')') && (d + 1 == rest.size() || rest[d + 1] == ' ')) return true;
  // A line of only "-", "_", "*" and blanks; a single mark is enough and they may be mixed.
  const std::size_t rule = rest.find_first_not_of("-_* \t\r");
  return rule == std::string_view::npos && rest.find_first_of("-_*") != std::string_view::npos;
}

}  // namespace

FootnoteSource takeFootnotes(std::string_view text) {
  FootnoteSource out;
  const std::vector<Line> lines = splitLines(text);
  std::vector<bool> taken(lines.size(), false);
  char fence = 0;
  std::size_t fenceLength = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = text.substr(lines[n].start, lines[n].end - lines[n].start);
    const auto [columns, bytes] = indentOf(line);
    const std::string_view rest = line.substr(bytes);
    if (fence != 0) {
      const std::size_t run = rest.find_first_not_of(fence);
      if (columns <= 3 && run >= fenceLength && rest.find_first_not_of(" \t\r", run == std::string_view::npos ? rest.size() : run) == std::string_view::npos)
        fence = 0;
      continue;
    }
    if (columns > 3) continue;
    if (rest.starts_with("```") || rest.starts_with("~~~")) {
      fence = rest[0];
      // A line of nothing but fence characters gives npos, which min turns into the line's length.
      fenceLength = std::min(rest.find_first_not_of(fence), rest.size());
      continue;
    }
    std::string_view label;
    std::size_t body = 0;
    if (!definitionStart(rest, label, body)) continue;
    FootnoteDefinition def{label, std::string(rest.substr(body))};
    taken[n] = true;
    // Whether an unindented line may continue the note. After a bare "[^a]:" it may not: the next
    // line needs four columns.
    bool paragraph = !blankLine(rest.substr(body));
    std::size_t m = n + 1;
    while (m < lines.size()) {
      const std::string_view next = text.substr(lines[m].start, lines[m].end - lines[m].start);
      if (blankLine(next)) {
        // Blank lines belong to the note only when an indented line follows them.
        std::size_t k = m;
        while (k < lines.size() && blankLine(text.substr(lines[k].start, lines[k].end - lines[k].start))) ++k;
        // Leaves m at the first blank line, so the whole blank run stays in the document's text.
        if (k == lines.size() || indentOf(text.substr(lines[k].start, lines[k].end - lines[k].start)).first < 4) break;
        for (; m < k; ++m) {
          def.content += '\n';
          taken[m] = true;
        }
        paragraph = false;
        continue;
      }
      const auto [nextColumns, nextBytes] = indentOf(next);
      if (nextColumns >= 4) {
        def.content += '\n';
        def.content += dedent(next);
      } else if (paragraph && !startsBlock(next.substr(nextBytes))) {
        def.content += '\n';
        def.content += next;
      } else {
        break;
      }
      paragraph = true;
      taken[m++] = true;
    }
    def.content += '\n';
    out.definitions.push_back(std::move(def));
    // The loop's ++n then lands on line m, which ended this note and may itself start another.
    n = m - 1;
  }
  if (out.definitions.empty()) return out;
  out.text.reserve(text.size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // A taken line leaves its line feed behind, so the line count is unchanged and the blocks on
    // either side stay apart: "[^1]: x\n# T" becomes "\n# T", with "x\n" as the note's content.
    if (!taken[n]) out.text.append(text.substr(lines[n].start, lines[n].end - lines[n].start));
    if (lines[n].end < text.size()) out.text += '\n';
  }
  return out;
}

}  // namespace md
