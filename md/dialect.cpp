// md::parse: md4c's reading, brought to what the reader page reads. Where md4c's rules
// differ from the page's (formulas, tables), the text is edited where they differ and read
// again; documents without such places are read once. Footnotes are taken out of the text
// before and joined to the tree after (md/notes.h).
#include <cstring>
#include <string>

#include "md/document.h"
#include "md/emoji.h"
#include "md/footnote_source.h"
#include "md/formula_rule.h"
#include "md/md4c_tree.h"
#include "md/notes.h"
#include "md/table_rule.h"

namespace md {
namespace {

constexpr std::size_t kInputPadding = 16;  // what parseCommonMark adds after the text

bool mayHoldFormula(std::string_view text) {
  return text.find('$') != std::string_view::npos || text.find("\\(") != std::string_view::npos ||
         text.find("\\[") != std::string_view::npos;
}

bool mayHoldTable(std::string_view text) { return text.find('|') != std::string_view::npos; }

// md4c's reading of a text, with the page's formula and table rules.
Document readText(std::string_view markdown) {
  Document document = parseCommonMark(markdown);
  const bool formulas = mayHoldFormula(markdown);
  const bool tables = mayHoldTable(markdown);
  if (!formulas && !tables) return document;
  // An edit can uncover another place (a formula md4c hid inside one it read wrongly):
  // a few rounds settle every real document.
  for (int round = 0; round < 3; ++round) {
    std::vector<SourceEdit> edits;
    if (formulas) edits = formulaEdits(document);
    if (tables) {
      std::vector<SourceEdit> more = tableEdits(document);
      edits.insert(edits.end(), more.begin(), more.end());
    }
    if (edits.empty()) break;
    const std::string edited = applyEdits(std::string_view(document.source.data(), document.sourceSize - kInputPadding), edits);
    document = parseCommonMark(edited);
  }
  return document;
}

}  // namespace

Document parse(std::string_view markdown) {
  const bool footnotes = mayHoldFootnotes(markdown);
  const bool emoji = holdsEmoji(markdown);
  if (!footnotes && !emoji) return readText(markdown);
  const FootnoteSource notes = footnotes ? takeFootnotes(markdown) : FootnoteSource();
  Document document = readText(notes.definitions.empty() ? markdown : std::string_view(notes.text));
  return withNotes(std::move(document), notes.definitions, readText, emoji);
}

}  // namespace md
