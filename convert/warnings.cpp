#include "convert/warnings.h"

#include <algorithm>

#include "md/document.h"

namespace convert {
namespace {

// Finds what the tree shows in the source, moving forward through it, so that repeated
// pictures or formulas get the lines of their own occurrences.
class LineFinder {
public:
  explicit LineFinder(std::string_view s) : source(s) {
    for (std::size_t i = 0; i < source.size(); ++i)
      if (source[i] == '\n') lineEnds.push_back(i);
  }

  // The line of the next occurrence of needle from the cursor (or from the start when none
  // is left); 0 when the source does not hold it.
  std::size_t lineOf(std::string_view needle) {
    if (needle.empty()) return 0;
    std::size_t at = source.find(needle, cursor);
    if (at == std::string_view::npos) at = source.find(needle);
    if (at == std::string_view::npos) return 0;
    cursor = at + needle.size();
    return static_cast<std::size_t>(std::lower_bound(lineEnds.begin(), lineEnds.end(), at) - lineEnds.begin()) + 1;
  }

private:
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
    if ((c & 0xC0) != 0x80 && ++shown > 60) return out + "…";
    out += c == '\n' ? ' ' : static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::vector<Warning> findWarnings(const md::Document& document, std::string_view source, const WarningChecks& checks) {
  std::vector<Warning> out;
  LineFinder lines(source);
  md::walk(
      document.root(),
      [&](const md::Node& n, std::size_t) {
        const bool rawPicture = n.isSpan(md::span::Html) && md::htmlTag(n) == "img";
        if (n.isSpan(md::span::Img) || rawPicture) {
          const std::string picture = rawPicture ? md::htmlAttribute(n, "src").value_or("") : std::string(n.href());
          if (!checks.pictureUsable(picture))
            out.push_back({lines.lineOf(picture), "no se pudo leer la imagen «" + shortened(picture) + "»; queda su texto alternativo."});
          return false;
        }
        if (n.isSpan(md::span::LatexMath) || n.isSpan(md::span::LatexMathDisplay)) {
          const std::string tex = md::plain(n);
          if (!checks.formulaParses(n))
            out.push_back({lines.lineOf(tex), "la fórmula «" + shortened(tex) + "» no se reconoce; queda su código."});
          return false;
        }
        if (n.isBlock(md::block::Code) && n.href() == "mermaid") {
          out.push_back({lines.lineOf("mermaid"), "el diagrama Mermaid se deja como bloque de código."});
          return false;
        }
        return true;
      },
      [](const md::Node&, std::size_t) {});
  return out;
}

}  // namespace convert
