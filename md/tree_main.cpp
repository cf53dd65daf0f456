// tessuro-md: prints the document tree and the heading outline of a Markdown file.
#include "md/document.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// The type is an index into the array for its kind, so each array must keep the order of the type
// constants. The bounds are written out as 16 and 8 and must grow with the arrays; a type beyond
// them gives "?". The HTML span is compared by its constant instead.
const char* kindName(const md::Node& n) {
  static const char* const blocks[] = {"DOC", "QUOTE", "UL", "OL", "LI", "HR", "H", "CODE",
                                       "HTML", "P", "TABLE", "THEAD", "TBODY", "TR", "TH", "TD"};
  static const char* const spans[] = {"EM", "STRONG", "A", "IMG", "CODE", "DEL", "MATH", "DISPLAY-MATH"};
  static const char* const texts[] = {"text", "nul", "br", "softbr", "entity", "code", "html", "math"};
  switch (n.kind) {
    case md::Kind::Block: return n.type < 16 ? blocks[n.type] : "?";
    case md::Kind::Span: return n.type < 8 ? spans[n.type] : n.type == md::span::Html ? "HTML" : "?";
    case md::Kind::Text: return n.type < 8 ? texts[n.type] : "?";
  }
  return "?";
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 when the file cannot be opened or an exception
// is caught, and 0 once the tree is printed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: tessuro-md documento.md\n";
    return 2;
  }
  // Binary mode keeps line ends as they are in the file, so the parser gets its exact bytes.
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "No se pudo abrir el archivo.\n";
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    const md::Document doc = md::parse(source);
    md::walk(
        doc.root(),
        [](const md::Node& n, std::size_t depth) {
          std::cout << std::string(depth * 2, ' ') << kindName(n);
          if (n.isBlock(md::block::Html) || n.isSpan(md::span::Html)) std::cout << " <" << md::htmlTag(n) << '>';
          if (!n.attributes().empty()) std::cout << n.attributes();
          if (n.bare) std::cout << " bare";
          // The conversion makes the stream print a number; a byte-wide field would come out as a
          // character.
          if (n.align) std::cout << " align=" << unsigned{n.align};
          if (n.level) std::cout << " level=" << unsigned{n.level};
          if (n.isBlock(md::block::Ol)) std::cout << " start=" << n.start();
          if (n.task) std::cout << (n.checked ? " [x]" : " [ ]");
          if (!n.href().empty()) std::cout << " href=\"" << n.href() << '"';
          if (n.kind == md::Kind::Text) std::cout << " \"" << n.text() << '"';
          std::cout << '\n';
          // Returning true goes on into the children, so no subtree is left out.
          return true;
        },
        [](const md::Node&, std::size_t) {});
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
