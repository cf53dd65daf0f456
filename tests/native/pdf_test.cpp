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

// A fragment link reaches an HTML anchor (<a id>) as it reaches a heading: through a named
// destination at the anchor's place, on the last page where the anchor's text is.
TEST(NativePdf, FragmentLinksReachHtmlAnchors) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  std::string markdown = "[ir al ancla](#ancla) y [a la sección](#dos)\n\n## Dos\n\n";
  for (int i = 0; i < 80; ++i) markdown += "Relleno " + std::to_string(i) + ".\n\n";
  markdown += "<a id=\"ancla\"></a>Aquí.\n";
  const Converted c = convert(markdown, "pdf-ancla");
  EXPECT_NE(c.pdf.bytes.find("/Dest (a0)"), std::string::npos);
  EXPECT_NE(c.pdf.bytes.find("/Dest (h0)"), std::string::npos);
  const std::string dests = run("pdfinfo -dests '" + c.file.string() + "'");
  EXPECT_TRUE(std::regex_search(dests, std::regex(R"(\n\s*1\s.*"h0")"))) << dests;
  ASSERT_GT(c.pdf.pages, 1u);
  EXPECT_TRUE(std::regex_search(dests, std::regex("\\n\\s*" + std::to_string(c.pdf.pages) + R"(\s.*"a0")"))) << dests;
  const std::string last = run("pdftotext -f " + std::to_string(c.pdf.pages) + " '" + c.file.string() + "' -");
  EXPECT_NE(last.find("Aquí."), std::string::npos);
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

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Blocks far longer than a line, and longer than a page: each keeps every word, wrapped.
TEST(NativePdf, EveryWordOfALongBlockIsKept) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const std::string words = repeated("palabra ", 3000);  // 24,000 characters
  std::string wrapped;  // the same, hard-wrapped: one paragraph of 429 lines
  for (int i = 0; i < 3000; ++i) wrapped += i % 7 == 6 ? "palabra\n" : "palabra ";
  const struct {
    const char* name;
    std::string markdown;
    std::size_t warnings;
  } cases[] = {
      {"parrafo", words, 0},
      {"parrafo-partido", wrapped, 0},
      {"codigo", "```\n" + words + "\n```\n", 0},
      {"encabezado", "# " + words, 0},
      {"cita", "> " + words, 0},
      {"elemento", "- " + words, 0},
      {"celda", "| a | b |\n|---|---|\n| " + words + " | corto |\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted pdf = convert(c.markdown, std::string("pdf-largo-") + c.name);
    EXPECT_EQ(occurrences(run("pdftotext '" + pdf.file.string() + "' -"), "palabra"), 3000u);
    EXPECT_EQ(pdf.pdf.warnings.size(), c.warnings);
  }
}

// A formula no line or page can hold is set smaller, whole, rather than cut at the page's edge.
TEST(NativePdf, FormulasLargerThanThePageAreShrunkWhole) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  std::string terms, rows;
  for (int i = 0; i < 300; ++i) terms += (i ? "+a_{" : "a_{") + std::to_string(i) + "}";
  for (int i = 0; i < 120; ++i) rows += (i ? "\\\\a_{" : "a_{") + std::to_string(i) + "} & b";
  const Converted pdf = convert("$$" + terms + "$$\n\nTexto $" + terms + "$ fin.\n\n$$\\begin{matrix}" + rows +
                                    "\\end{matrix}$$\n",
                                "pdf-formula-grande");
  // Math italic a (U+1D44E), once for each term of each formula and each row of the matrix.
  EXPECT_EQ(occurrences(run("pdftotext '" + pdf.file.string() + "' -"), "\U0001D44E"), 720u);
  ASSERT_EQ(pdf.pdf.warnings.size(), 1u);
  EXPECT_NE(pdf.pdf.warnings[0].find("3 fórmulas"), std::string::npos);
}

// One paragraph of 100,000 styled runs: every letter on the pages.
TEST(NativePdf, AParagraphOfManyRunsKeepsEveryLetter) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const Converted pdf = convert(repeated("*a", 100000), "pdf-muchos-tramos");
  const std::string text = run("pdftotext '" + pdf.file.string() + "' -");
  // Each footer "Página n" holds one more "a".
  EXPECT_EQ(occurrences(text, "a"), 100000u + pdf.pdf.pages);
}

// Where each word of the first page starts, from left to right, in points.
std::vector<std::pair<std::string, double>> wordStarts(const fs::path& file) {
  const std::string xml = run("pdftotext -bbox -f 1 -l 1 '" + file.string() + "' -");
  std::vector<std::pair<std::string, double>> out;
  const std::regex word("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it)
    out.emplace_back((*it)[2].str(), std::stod((*it)[1].str()));
  return out;
}

TEST(NativePdf, ListItemsKeepTheirMarkersIndentsAndNumbers) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const Converted pdf = convert(
      "- - uno\n\n"
      "1. - 2. dos\n\n"
      "text\n\n"
      "> 1. > tres\n\n"
      "0. cero\n1. siguiente\n\n"
      "- item\n\n      codigo\n- x\n",
      "pdf-listas");
  const std::string text = run("pdftotext '" + pdf.file.string() + "' -");
  for (const char* line : {"\u2022 \u2022 uno", "1. \u2022 2. dos", "1. tres", "0. cero", "1. siguiente"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
  // The code inside the item stands right of the item's bullet, not at the margin.
  const auto words = wordStarts(pdf.file);
  double bullet = -1, code = -1;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].first == "item") bullet = words[i - 1].second;
    if (words[i].first == "codigo") code = words[i].second;
  }
  ASSERT_GT(bullet, 0);
  EXPECT_GT(code, bullet);
}

}  // namespace

namespace {

// Raw HTML in the PDF: what its elements mean, never their tags or comments as text.
TEST(NativePdf, RawHtmlShowsWhatItsElementsMean) {
  if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const Converted pdf = convert(
      "<!-- nota -->\n\nIzquierda\n\n<p align=\"center\">Centro</p>\n\n"
      "<details><summary>Resumen</summary>Cuerpo</details>\n\nH<sub>2</sub>O <b>negrita</b> <u>subrayado</u>\n",
      "pdf-html");
  const std::string text = run("pdftotext '" + pdf.file.string() + "' -");
  for (const char* expected : {"Izquierda", "Centro", "Resumen", "Cuerpo", "negrita", "subrayado"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  EXPECT_EQ(text.find("nota"), std::string::npos) << text;
  EXPECT_EQ(text.find('<'), std::string::npos) << text;
  double left = -1, centre = -1;
  for (const auto& [word, x] : wordStarts(pdf.file)) {
    if (word == "Izquierda") left = x;
    if (word == "Centro") centre = x;
  }
  ASSERT_GT(left, 0);
  EXPECT_GT(centre, left + 150);
}

}  // namespace
