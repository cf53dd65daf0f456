// The PDF of the native pagination, read back with poppler's command-line programs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "native/pdf_document.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// One "Field: value" line of pdfinfo.
std::string infoField(const std::string& info, const std::string& field) {
  std::smatch m;
  return std::regex_search(info, m, std::regex("(^|\\n)" + field + ":\\s+([^\\n]*)")) ? m[2].str() : "";
}

bool havePoppler() { return std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") == 0; }

struct Converted {
  native::PdfFile pdf;
  fs::path file;
};

// Markdown into a PDF file under the build folder, where it stays for a person to look at.
Converted convert(const std::string& markdown, const std::string& name) {
  Converted out;
  out.pdf = native::markdownPdf(markdown, {}, name);
  out.file = fs::current_path() / (name + ".pdf");
  std::ofstream(out.file, std::ios::binary) << out.pdf.bytes;
  return out;
}

TEST(NativePdf, TextOutlineLinksFontsAndPagesReadBack) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const std::string markdown =
      "# Informe anual\n\nPrimer párrafo con **negrita** y un [enlace web](https://example.org/a'b).\n\n"
      "## Tabla\n\n| Nombre | Valor |\n|---|---|\n| alfa | 1 |\n| beta | 2 |\n\n"
      "## Fórmulas\n\nEn línea $E=mc^2$ y aparte:\n\n$$\\frac{a}{b}+\\sqrt{x}$$\n\n"
      "### Código\n\n```\nint main() { return 0; }\n```\n\n[Volver arriba](#informe-anual)\n";
  const Converted c = convert(markdown, "pdf-prueba");
  ASSERT_EQ(c.pdf.bytes.rfind("%PDF-1.5", 0), 0u);
  EXPECT_EQ(c.pdf.pages, 1u);

  const std::string info = run("pdfinfo '" + c.file.string() + "'");
  EXPECT_EQ(infoField(info, "Title"), "pdf-prueba");
  EXPECT_EQ(infoField(info, "Pages"), "1");
  EXPECT_EQ(infoField(info, "Page size"), "595.3 x 841.9 pts (A4)");

  // Reading order: headings, table cells, the code, the footer.
  const std::string text = run("pdftotext -layout '" + c.file.string() + "' -");
  const std::vector<std::string> inOrder = {"Informe anual", "negrita", "enlace web", "Tabla", "alfa", "beta",
                                            "Fórmulas",      "Código",  "int main()", "Volver arriba", "Página 1"};
  std::size_t at = 0;
  for (const std::string& word : inOrder) {
    const std::size_t found = text.find(word, at);
    ASSERT_NE(found, std::string::npos) << word << " after " << at << " in\n" << text;
    at = found + word.size();
  }

  // Every font is embedded (a subset) and there is more than one: text, code and math.
  const std::string fonts = run("pdffonts '" + c.file.string() + "'");
  std::istringstream lines(fonts);
  std::string line;
  int count = 0;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {}
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(\s+yes\s+yes\s+(yes|no)\s+\d+\s+\d+\s*$)"))) << line;
  }
  EXPECT_GE(count, 2) << fonts;

  // The web link as a URI annotation with its quote intact; the internal one as a destination
  // link; the headings as bookmarks.
  EXPECT_NE(c.pdf.bytes.find("/URI (https://example.org/a'b)"), std::string::npos);
  EXPECT_NE(c.pdf.bytes.find("/Subtype /Link"), std::string::npos);
  EXPECT_NE(c.pdf.bytes.find("/Dest "), std::string::npos);
  EXPECT_NE(c.pdf.bytes.find("/Outlines"), std::string::npos);
  EXPECT_NE(c.pdf.bytes.find("/Title (Tabla)"), std::string::npos);
}

TEST(NativePdf, LongDocumentsHaveNoPageLimitAndCountTheirPages) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  std::string markdown;
  for (int i = 0; i < 1200; ++i) markdown += "## Sección " + std::to_string(i) + "\n\nUn párrafo de relleno que ocupa una línea.\n\n";
  const Converted c = convert(markdown, "pdf-largo");
  EXPECT_GT(c.pdf.pages, native::pageLimit);
  const std::string info = run("pdfinfo '" + c.file.string() + "'");
  EXPECT_EQ(infoField(info, "Pages"), std::to_string(c.pdf.pages));
  const std::string last = run("pdftotext -f " + std::to_string(c.pdf.pages) + " '" + c.file.string() + "' -");
  EXPECT_NE(last.find("Sección 1199"), std::string::npos);
  EXPECT_NE(last.find("Página " + std::to_string(c.pdf.pages)), std::string::npos);
}

TEST(NativePdf, BytesThatAreNotUtf8StillMakeAPdf) {
  // A heading, a link and the title in Windows-1252 bytes: cairo takes only UTF-8.
  const Converted c = convert("# Caf\xE9\n\n[v\xED" "a](https://example.org/\xE9)\n", "pdf-bytes\xFF");
  EXPECT_EQ(c.pdf.pages, 1u);
  EXPECT_NE(c.pdf.bytes.find("/Outlines"), std::string::npos);
}

TEST(NativePdf, EmptyDocumentIsOneBlankPage) {
  const Converted c = convert("", "pdf-vacio");
  EXPECT_EQ(c.pdf.pages, 1u);
  EXPECT_EQ(c.pdf.bytes.rfind("%PDF-", 0), 0u);
}

}  // namespace
