// Contact sheet of the native formula layout: every formula of a list (one a line, "%"
// comments) as a numbered display formula, written as RTF and drawn page by page into PNG
// files at three times the screen's resolution, beside the Word and HTML forms of the same document
// for reading back with other programs.
//   math_sheet <formulas.tex> <folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "base/files.h"
#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/word.h"
#include "md/writers/html.h"
#include "md/writers/rtf.h"
#include "native/pagination.h"
#include "native/rich_text_view.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: math_sheet <fórmulas.tex> <carpeta>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string line, markdown;
  int number = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '%') continue;
    markdown += "Fórmula " + std::to_string(++number) + "\n\n$$" + line + "$$\n\n";
  }
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  md::Document document = md::parse(markdown);
  md::ImageCache noImages;
  const md::RtfText written = md::writeRtf(document, &noImages, 4600);
  base::writeFileAtomically(folder / "formulas.md", markdown);
  base::writeFileAtomically(folder / "formulas.rtf", written.rtf);
  base::writeFileAtomically(folder / "formulas.docx", md::writeDocx(document, &noImages));
  base::writeFileAtomically(folder / "formulas.html", md::writeHtml(document, &noImages, "Fórmulas"));
  auto control = native::RichEdit::create();
  native::streamRtf(*control, written.rtf);
  // Small pages drawn at three times the screen's resolution, so that details show.
  constexpr native::PageLayout sheet{{200, 200, 4800, 7800}, {0, 0, 5000, 8000}, {1000, 1600}};
  const native::DeviceContext screen{288};
  int page = 0;
  for (const native::PageRange& range : native::measurePages(*control, screen, sheet)) {
    const native::RenderedPage drawn = native::renderPage(*control, screen, sheet, range.start);
    base::writeFileAtomically(folder / ("pagina-" + std::to_string(++page) + ".png"), native::encodePng(drawn.bitmap));
  }
  std::cout << number << " fórmulas, " << page << " páginas\n";
  return 0;
}
