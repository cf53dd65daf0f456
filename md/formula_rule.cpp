/*
 * Compares the formulas md4c read with those the page's rule finds, and writes source edits where
 * they differ. A Collector walks the document once, gathering for each block the places where a
 * delimiter may stand and the spans md4c read. pageFormulas then pairs those places by the page's
 * rule, and formulaEdits compares the two results block by block. Positions are byte offsets into
 * the document's source, which has to stay unchanged while they are in use.
 */
#include "md/formula_rule.h"

#include <algorithm>

namespace md {
namespace {

// A character of inline text that may open or close a formula: "$" (escaped: written "\$"),
// or the bracket of "\(", "\)", "\[", "\]" (at: the backslash).
struct Candidate {
  std::size_t at;
  char kind;  // '$', '(', ')', '[', ']'
  bool escaped = false;
};

// open and close are the offsets of the delimiters' first bytes, so the content runs from open +
// openLength up to close.
struct Span {
  std::size_t open = 0;
  std::size_t close = 0;
  std::size_t openLength = 0;
  std::size_t closeLength = 0;
  bool display = false;
  char kind = '$';
  // Kind and lengths need no comparing: the source character at open and the display flag settle
  // them.
  bool operator==(const Span& o) const { return open == o.open && close == o.close && display == o.display; }
};

// The candidates and md4c's formulas of one paragraph, heading or table cell.
struct InlineBlock {
  std::vector<Candidate> candidates;
  std::vector<Span> read;  // as md4c read them
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

class Collector {
public:
  explicit Collector(const Document& d) : text(d.source.data()), size(d.sourceSize) {}

  std::vector<InlineBlock> blocks;

  void collect(const Node& root) {
    walk(root, [this](const Node& n, std::size_t) { return enter(n); }, [](const Node&, std::size_t) {});
  }

private:
  const char* text;
  std::size_t size;

  // Text that does not lie in the source buffer has no offset an edit could use, so callers pass
  // over it.
  bool inSource(const char* p, std::size_t n) const { return p >= text && p + n <= text + size; }

  // Counts the unbroken run of backslashes just before a character. An odd run escapes the
  // character; an even run is only escaped backslashes, so in "\\(" the bracket is plain.
  std::size_t backslashesBefore(std::size_t at) const {
    std::size_t count = 0;
    while (at > count && text[at - count - 1] == '\\') ++count;
    return count;
  }

  // Formulas and code spans answer false so that the text inside them is not gathered as normal
  // text, where a "$" would count as a delimiter.
  bool enter(const Node& n) {
    if (n.isBlock(block::P) || n.isBlock(block::H) || n.isBlock(block::Th) || n.isBlock(block::Td)) {
      blocks.emplace_back();
      return true;
    }
    if (blocks.empty()) return true;
    if (n.isSpan(span::LatexMath) || n.isSpan(span::LatexMathDisplay)) {
      formula(n);
      return false;
    }
    if (n.isSpan(span::Code)) return false;
    if (n.isText(text::Normal) && inSource(n.chars, n.bytes) && n.bytes > 0) normal(n);
    return n.kind != Kind::Text;
  }

  // Works out where the delimiters stand from the content between them. For "$$x$$" at offset 0
  // the text starts at 2, so open is 2 - 2 = 0 and close is 2 + 1 = 3. A formula without text in
  // the source is left out.
  void formula(const Node& n) {
    const Node* first = nullptr;
    const Node* last = nullptr;
    for (const Node& c : n.children()) {
      if (c.kind == Kind::Text && inSource(c.chars, c.bytes)) {
        if (first == nullptr) first = &c;
        last = &c;
      }
    }
    if (first == nullptr) return;
    const std::size_t length = n.isSpan(span::LatexMathDisplay) ? 2 : 1;
    Span s;
    s.open = static_cast<std::size_t>(first->chars - text) - length;
    s.close = static_cast<std::size_t>(last->chars - text) + last->bytes;
    s.openLength = s.closeLength = length;
    s.display = length == 2;
    InlineBlock& b = blocks.back();
    b.read.push_back(s);
    // Each dollar of md4c's delimiters becomes a candidate again, since the page's rule may pair
    // them differently or not at all.
    for (std::size_t i = 0; i < length; ++i) b.candidates.push_back({s.open + i, '$'});
    for (std::size_t i = 0; i < length; ++i) b.candidates.push_back({s.close + i, '$'});
  }

  void normal(const Node& n) {
    InlineBlock& b = blocks.back();
    const std::size_t at = static_cast<std::size_t>(n.chars - text);
    // md4c hands an escaped character over as a text of its own, starting with it.
    const bool escaped = backslashesBefore(at) % 2 == 1;
    const char first = n.chars[0];
    // The text starts at the bracket, so at - 1 is the backslash, where the two-byte delimiter
    // begins.
    if (escaped && (first == '(' || first == ')' || first == '[' || first == ']')) b.candidates.push_back({at - 1, first});
    for (std::size_t i = 0; i < n.bytes; ++i) {
      // Only the first character of a text can be the escaped one; later dollars in it are plain.
      if (n.chars[i] == '$') b.candidates.push_back({at + i, '$', i == 0 && escaped});
    }
  }
};

// The formulas of one block as the page reads them.
std::vector<Span> pageFormulas(const InlineBlock& b, const char* text, std::size_t size) {
  const std::vector<Candidate>& c = b.candidates;
  std::vector<Span> found;
  auto dollarAt = [&](std::size_t i, std::size_t at) { return i < c.size() && c[i].at == at && c[i].kind == '$' && !c[i].escaped; };
  // Past the end this gives '\0', which keeps a "$" at the very end from opening.
  auto charAt = [&](std::size_t at) { return at < size ? text[at] : '\0'; };
  for (std::size_t i = 0; i < c.size();) {
    const Candidate& o = c[i];
    Span s;
    s.open = o.at;
    if (o.kind == '(' || o.kind == '[') {
      s.kind = o.kind;
      s.openLength = s.closeLength = 2;
      s.display = o.kind == '[';
    } else if (o.kind == '$' && !o.escaped) {
      // Two unescaped dollars side by side are taken as one "$$" before a single "$" is tried.
      s.openLength = s.closeLength = dollarAt(i + 1, o.at + 1) ? 2 : 1;
      s.display = s.openLength == 2;
    } else {
      ++i;
      continue;
    }
    const bool single = s.openLength == 1;
    const std::size_t start = s.open + s.openLength;
    // The tests on neighbouring characters hold for a single "$" only; "$$" and the brackets open
    // anywhere.
    bool ok = !single || (!blank(charAt(start)) && charAt(start) != '\0' && (s.open == 0 || !digit(text[s.open - 1])));
    std::size_t j = i + 1;
    if (ok) {
      const char closing = s.kind == '(' ? ')' : s.kind == '[' ? ']' : '$';
      for (; j < c.size(); ++j) {
        // Skips the opener's own second dollar, other kinds and escaped dollars. The first match
        // ends the search, even if the tests below then refuse it as a closer.
        if (c[j].at < start || c[j].kind != closing || c[j].escaped) continue;
        if (closing == '$' && s.closeLength == 2 && !dollarAt(j + 1, c[j].at + 1)) continue;
        break;
      }
      // An empty formula is refused: in "$$$$" the closer stands at 2, which is also start.
      ok = j < c.size() && c[j].at > start;
      if (ok && single) ok = !blank(text[c[j].at - 1]) && !digit(charAt(c[j].at + 1));
    }
    if (!ok) {
      // Moves on by one candidate only, so a refused closer, or the second dollar of a "$$", gets
      // its own try as an opener.
      ++i;
      continue;
    }
    s.close = c[j].at;
    found.push_back(s);
    // Candidates inside the formula and in its closer are used up, so formulas never overlap.
    const std::size_t after = s.close + s.closeLength;
    while (i < c.size() && c[i].at < after) ++i;
  }
  return found;
}

}  // namespace

std::vector<SourceEdit> formulaEdits(const Document& document) {
  const char* text = document.source.data();
  const std::size_t size = document.sourceSize;
  std::vector<SourceEdit> edits;
  Collector collector(document);
  collector.collect(document.root());
  for (InlineBlock& b : collector.blocks) {
    if (b.candidates.empty()) continue;
    // pageFormulas and the sweep below both rely on ascending offsets.
    std::sort(b.candidates.begin(), b.candidates.end(), [](const Candidate& x, const Candidate& y) { return x.at < y.at; });
    const std::vector<Span> page = pageFormulas(b, text, size);
    if (page == b.read) continue;
    // s only moves forward: it points at the first page formula that ends after the candidate, so
    // one pass settles which dollars lie outside.
    std::size_t s = 0;
    for (const Candidate& c : b.candidates) {
      while (s < page.size() && page[s].close + page[s].closeLength <= c.at) ++s;
      const bool inside = s < page.size() && c.at >= page[s].open;
      if (c.kind == '$' && !c.escaped && !inside) edits.push_back({c.at, 0, "\\"});
    }
    for (const Span& p : page) {
      if (p.kind == '$') continue;
      const std::string_view dollars = p.display ? "$$" : "$";
      // Both bytes of a bracket delimiter are replaced: "\(x\)" has open 0 and close 3 and becomes
      // "$x$".
      edits.push_back({p.open, 2, dollars});
      edits.push_back({p.close, 2, dollars});
    }
  }
  return edits;
}

}  // namespace md
