/*
 * Walks a parsed document once and turns what the writers cannot render into Spanish warnings. The
 * caller's checks decide whether a picture or formula is usable; for those that are not, the
 * message is composed here and its line is found by searching the Markdown text for the node's own
 * text. The search keeps a cursor that follows the walk, so lookups have to be made in document
 * order. Warnings with equal text are folded together only at the end, when their totals are
 * known.
 */
#include "convert/warnings.h"

#include <algorithm>
#include <map>

#include "md/document.h"
#include "md/nesting.h"
#include "md/writers/image.h"

namespace convert {
namespace {

// Finds what the tree shows in the source, moving forward through it, so that repeated
// pictures or formulas get the lines of their own occurrences.
class LineFinder {
public:
  explicit LineFinder(std::string_view s) : source(s) {
    // Newline offsets are collected once, so each later lookup is a binary search instead of a
    // recount from the start.
    for (std::size_t i = 0; i < source.size(); ++i)
      if (source[i] == '\n') lineEnds.push_back(i);
  }

  // The line of the next occurrence of needle from the cursor (or from the start when none
  // is left); 0 when the source does not hold it.
  std::size_t lineOf(std::string_view needle) {
    // An empty needle would match at the cursor and report an unrelated line; an img tag without
    // src gets here that way.
    if (needle.empty()) return 0;
    std::size_t at = source.find(needle, cursor);
    if (at == std::string_view::npos) at = source.find(needle);
    if (at == std::string_view::npos) return 0;
    cursor = at + needle.size();
    // The number of newlines before the match, plus one: in "ab\ncd" the needle "cd" is at 3, one
    // newline (at 2) precedes it, so the line is 2.
    return static_cast<std::size_t>(std::lower_bound(lineEnds.begin(), lineEnds.end(), at) - lineEnds.begin()) + 1;
  }

private:
  // A view, not a copy: the Markdown text has to outlive the finder.
  std::string_view source;
  std::vector<std::size_t> lineEnds;
  std::size_t cursor = 0;
};

// Long sources are cut in messages.
std::string shortened(std::string_view text) {
  std::string out;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the limit is
    // 60 characters and the cut falls before the 61st one's first byte, never inside a character.
    // A text of exactly 60 is returned whole.
    if ((c & 0xC0) != 0x80 && ++shown > 60) return out + "…";
    out += c == '\n' ? ' ' : static_cast<char>(c);
  }
  return out;
}

// 100000 as "100.000".
std::string groupedThousands(std::size_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so an insertion never shifts the positions still to come: "1234567"
  // becomes "1234.567" and then "1.234.567".
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

// Why a picture is left out: the reader can act on "too many pixels", not on "unreadable".
std::string pictureProblem(const md::Image& picture, const std::string& shown) {
  const std::string rest = "; queda su texto alternativo.";
  if (picture.overBudget)
    return "la imagen «" + shown + "» no se incluye: las imágenes del documento ya suman " +
           std::to_string(md::ImageCache::kMaxDecodedPixels / 1'000'000) + " millones de píxeles" + rest;
  // The size is rounded up so that a picture barely over a whole number of millions does not
  // appear to equal it: 40,000,001 pixels read as 41 million.
  if (picture.refusedPixels > 0)
    return "la imagen «" + shown + "» tiene " + std::to_string((picture.refusedPixels + 999'999) / 1'000'000) +
           " millones de píxeles, más de los " + std::to_string(md::kMaxImagePixels / 1'000'000) + " que se admiten" + rest;
  return "no se pudo leer la imagen «" + shown + "»" + rest;
}

}  // namespace

std::vector<Warning> groupRepeats(std::vector<Warning> found) {
  constexpr std::size_t kLinesShown = 5;
  std::vector<Warning> out;
  // Parallel to out: lines[i] holds the first line numbers of out[i], so both grow together.
  std::vector<std::vector<std::size_t>> lines;
  std::map<std::string, std::size_t> seen;  // text -> its place in out
  for (Warning& w : found) {
    // The map copies the text as its key, which leaves w free to be moved into out; out.size() is
    // the index that move will fill.
    auto [at, added] = seen.try_emplace(w.text, out.size());
    if (added) {
      out.push_back(std::move(w));
      lines.push_back({out.back().line});
      continue;
    }
    ++out[at->second].count;
    if (lines[at->second].size() <= kLinesShown) lines[at->second].push_back(w.line);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].count == 1) continue;
    std::string where;
    for (std::size_t k = 0; k < std::min(lines[i].size(), kLinesShown); ++k) {
      if (lines[i][k] == 0) continue;
      where += (where.empty() ? "" : ", ") + std::to_string(lines[i][k]);
    }
    out[i].text += " (" + std::to_string(out[i].count) + " veces";
    if (!where.empty()) out[i].text += (lines[i].size() == 1 ? ", en la línea " : ", en las líneas ") + where;
    out[i].text += out[i].count > kLinesShown ? "…)" : ")";
  }
  return out;
}

std::vector<Warning> findWarnings(const md::Document& document, std::string_view source, const WarningChecks& checks) {
  std::vector<Warning> out;
  if (document.nestingCapped > 0)
    out.push_back({0, "citas o listas anidadas a más de " + groupedThousands(md::kMaxNesting) + " niveles en " +
                          std::to_string(document.nestingCapped) +
                          (document.nestingCapped == 1 ? " línea" : " líneas") + ": lo que pasa de ese nivel queda como texto."});
  LineFinder lines(source);
  md::walk(
      document.root(),
      [&](const md::Node& n, std::size_t) {
        const bool rawPicture = n.isSpan(md::span::Html) && md::htmlTag(n) == "img";
        if (n.isSpan(md::span::Img) || rawPicture) {
          // This source is the picture's address and hides the parameter of the same name; the
          // finder still searches the Markdown text.
          const std::string source = rawPicture ? md::htmlAttribute(n, "src").value_or("") : std::string(n.href());
          const md::Image& picture = checks.picture(source);
          if (picture.png.empty()) out.push_back({lines.lineOf(source), pictureProblem(picture, shortened(source))});
          return false;
        }
        if (n.isSpan(md::span::LatexMath) || n.isSpan(md::span::LatexMathDisplay)) {
          const std::string tex = md::plain(n);
          if (!checks.formulaParses(n))
            out.push_back({lines.lineOf(tex), "la fórmula «" + shortened(tex) + "» no se reconoce; queda su código."});
          return false;
        }
        if (n.isBlock(md::block::Code) && n.href() == "mermaid") {
          // The message names no diagram, so several in one document fold into a single warning
          // with their count.
          out.push_back({lines.lineOf("mermaid"), "el diagrama Mermaid se deja como bloque de código."});
          return false;
        }
        return true;
      },
      [](const md::Node&, std::size_t) {});
  return groupRepeats(std::move(out));
}

}  // namespace convert
