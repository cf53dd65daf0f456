// What the writers produce, checked by the programs people and tools use: unzip, xmllint and a
// word processor (LibreOffice, run headless), on the self-check's samples and on hostile input.
#include <gtest/gtest.h>

#include <regex>

#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "md/writers/word.h"
#include "selfcheck/samples.h"
#include "support.h"

namespace {

using namespace writers_test;

struct Outputs {
  std::string rtf;
  std::string html;
  std::string docx;
};

// Parses once and writes the same document in all three formats. The RTF is written to a width of
// 8500 twips and in its default use, which has no link fields. A null cache is allowed: pictures
// then appear as their alternative text.
Outputs writeAll(std::string_view markdown, md::ImageCache* images) {
  md::Document document = md::parse(markdown);
  std::string rtf = md::writeRtf(document, images, 8500).rtf;
  return {std::move(rtf), md::writeHtml(document, images, "Prueba"), md::writeDocx(document, images)};
}

// unzip tests the archive and unpacks it; xmllint checks every part. Returns the problems.
std::string checkPackage(const fs::path& docx) {
  std::string problems;
  std::string output;
  // Problems are collected as text, so an empty result means a good package. Sending the error
  // stream to the output puts the tool's own words in the failure message.
  if (runCommand("unzip -tq '" + docx.string() + "' 2>&1", &output) != 0) problems += "unzip -t: " + output;
  const fs::path parts = docx.string() + ".parts";
  // The -o option overwrites without asking, so the command cannot stop at a prompt. If unpacking
  // fails there may be no folder to walk, so the function returns at once.
  if (runCommand("unzip -oq '" + docx.string() + "' -d '" + parts.string() + "' 2>&1") != 0) return problems + "unzip failed\n";
  for (const auto& entry : fs::recursive_directory_iterator(parts)) {
    const std::string name = entry.path().filename().string();
    // Relationship parts end in .rels but are XML too; pictures and other binary parts are passed
    // over.
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    output.clear();
    // The --huge option lifts the parser's built-in limits, such as the one on nesting depth, so a
    // part is judged by its form and not by its size.
    if (runCommand("xmllint --noout --huge '" + entry.path().string() + "' 2>&1", &output) != 0) {
      problems += name + ": " + output.substr(0, 300) + "\n";
    }
  }
  return problems;
}

// The page as XML: void elements closed, the doctype left out. Attribute values never hold a
// raw ">" (they are escaped), so the rewrite cannot cut one.
std::string checkPage(const fs::path& folder, const std::string& page) {
  // For example, <br> becomes <br/>. The list of names must hold every void element the HTML
  // writer can produce: one left out would stay unclosed and make a good page fail.
  std::string xml = std::regex_replace(page.substr(page.find('\n') + 1), std::regex("<(meta|br|hr|img|input)([^>]*)>"), "<$1$2/>");
  writeFile(folder / "page.xml", xml);
  std::string output;
  if (runCommand("xmllint --noout --huge '" + (folder / "page.xml").string() + "' 2>&1", &output) != 0) return output.substr(0, 300);
  return {};
}

TEST(Programs, SamplesOpenInAWordProcessor) {
  ASSERT_TRUE(haveProgram("libreoffice")) << "scripts/install-deps installs libreoffice-writer";
  ASSERT_TRUE(haveProgram("pdftotext"));
  Scratch scratch;
  // The picture has to be in place before the sample is written, since the cache looks for
  // relative addresses in the folder of the document it was given.
  writeFile(scratch.path / "prueba.png", solidPng(20, 20, {37, 108, 87, 255}));
  writeFile(scratch.path / "ejemplo.md", formatSample());
  md::ImageCache cache(scratch.path / "ejemplo.md");
  md::ImageCache none;
  const Outputs sample = writeAll(formatSample(), &cache);
  const Outputs formulas = writeAll(formulaSample(), &none);
  writeFile(scratch.path / "ejemplo.docx", sample.docx);
  // The converter names its result after the input without its extension. The -rtf ending keeps
  // this file's PDF and ODT from overwriting those made from ejemplo.docx.
  writeFile(scratch.path / "ejemplo-rtf.rtf", sample.rtf);
  writeFile(scratch.path / "formulas.docx", formulas.docx);
  writeFile(scratch.path / "formulas-rtf.rtf", formulas.rtf);
  for (const char* name : {"ejemplo.docx", "formulas.docx"}) EXPECT_EQ(checkPackage(scratch.path / name), "") << name;
  EXPECT_EQ(checkPage(scratch.path, sample.html), "");
  EXPECT_EQ(checkPage(scratch.path, formulas.html), "");

  // Home folder and profile both lie in the scratch folder, so the run depends neither on the
  // user's settings nor on a LibreOffice already open. The cd lets the inputs and output folders
  // be given as relative names.
  const std::string office = "cd '" + scratch.path.string() + "' && HOME='" + scratch.path.string() +
                             "' libreoffice -env:UserInstallation=file://" + scratch.path.string() + "/perfil --headless";
  const std::string inputs = " ejemplo.docx ejemplo-rtf.rtf formulas.docx formulas-rtf.rtf >/dev/null 2>&1";
  // The PDF shows what a reader sees on the page, the ODT what the word processor understood. The
  // two runs share one profile, so they go one after the other.
  ASSERT_EQ(runCommand(office + " --convert-to pdf --outdir pdf" + inputs), 0);
  ASSERT_EQ(runCommand(office + " --convert-to odt --outdir odt" + inputs), 0);

  for (const char* name : {"ejemplo", "ejemplo-rtf"}) {
    std::string text;
    // The -layout option keeps text where it stands on the page, so a list number stays on the
    // line of its item, as "3. Tercero" expects.
    ASSERT_EQ(runCommand("pdftotext -layout '" + (scratch.path / "pdf" / name).string() + ".pdf' -", &text), 0) << name;
    for (const char* expected : {"Markdown, al instante.", "Prueba de formatos", "Dónde encontrarlo", "Exportar → Word",
                                 "3. Tercero", "4. Cuarto", "Anidado", "Pendiente", "Un enlace", "[Imagen: Ausente]",
                                 "Negrita con cursiva anidada"}) {
      EXPECT_TRUE(contains(text, expected)) << name << ": " << expected;
    }
    // The sample's raw script element goes with its content.
    EXPECT_FALSE(contains(text, "alert(1)")) << name;
    std::string images;
    runCommand("pdfimages -list '" + (scratch.path / "pdf" / name).string() + ".pdf'", &images);
    // The listing right-aligns width and height in columns of five, which leaves four spaces
    // between 20 and 20. A failed command leaves the text empty and so fails here.
    EXPECT_TRUE(contains(images, " 20    20 ")) << name << ": the 20 x 20 picture\n" << images;
  }
  // The Word package keeps its links as hyperlinks.
  std::string content;
  runCommand("unzip -p '" + (scratch.path / "odt" / "ejemplo.odt").string() + "' content.xml", &content);
  // This is searched in the raw XML, where the address's & is written as &amp;.
  EXPECT_TRUE(contains(content, "xlink:href=\"https://example.com/?x=1&amp;y=2\""));

  // Formulas arrive as equations the word processor can edit: formula objects, not text.
  for (const char* name : {"formulas", "formulas-rtf"}) {
    const fs::path odt = scratch.path / "odt" / (std::string(name) + ".odt");
    std::string listing;
    runCommand("unzip -Z1 '" + odt.string() + "'", &listing);
    // An ODT keeps each embedded object in a folder of its own, such as "Object 1/content.xml".
    // Counting those names counts the formulas, so the 6 below must change with the formula
    // sample.
    const std::regex object("Object \\d+/content.xml");
    const auto objects = std::distance(std::sregex_iterator(listing.begin(), listing.end(), object), std::sregex_iterator());
    EXPECT_EQ(objects, 6) << name << "\n" << listing;
    std::string text;
    runCommand("pdftotext '" + (scratch.path / "pdf" / name).string() + ".pdf' -", &text);
    EXPECT_FALSE(contains(text, "\\frac")) << name;
    EXPECT_TRUE(contains(text, "$x^2$")) << name;  // code is not a formula
  }
}

TEST(Programs, HostileMarkdownStaysWellFormed) {
  Scratch scratch;
  std::string lists;
  // Each "- " on the same line opens a list inside the one before, giving 3000 levels.
  for (int i = 0; i < 3000; ++i) lists += "- ";
  std::string controls;
  // Starts at 0, so a NUL byte is included. Of these 32 codes XML 1.0 allows just tab, line feed
  // and carriage return; a writer that copied another one through would fail xmllint.
  for (int i = 0; i < 0x20; ++i) controls += static_cast<char>(i);
  const struct {
    const char* name;
    std::string markdown;
  } cases[] = {
      {"quotes", std::string(3000, '>') + " deep"},
      {"lists", lists + "deep"},
      {"emphasis", std::string(3000, '*') + "x" + std::string(3000, '*')},
      {"bytes", controls + "\x80\xFF\xC3 \xED\xA0\x80 \xEF\xBF\xBE \xEF\xBF\xBF <x> & \"'"},
      {"links", "[a](<javascript&#58;alert(1)>) [b](java%0Ascript:x) [c](\"onmouseover=x) <javascript:alert(1)> "
                "[d](https://x.example/\"><script>) ![e](\" onerror=\"x.png)"},
      {"code", "```\"><script>alert(1)</script>\n</code>\n```\n`</w:t>` $</m:t>$ $$\\text{</math><script>}$$"},
      {"table", "| <a> | b |\n|---|---|\n| `x\\|y` | ]]> |\n"},
  };
  for (const auto& c : cases) {
    const Outputs out = writeAll(c.markdown, nullptr);
    // The case's name is also its file name, giving each case its own archive and unpacked folder.
    const fs::path docx = scratch.path / (std::string(c.name) + ".docx");
    writeFile(docx, out.docx);
    EXPECT_EQ(checkPackage(docx), "") << c.name;
    EXPECT_EQ(checkPage(scratch.path, out.html), "") << c.name;
    // Text that mentions a script is escaped to &lt;script, so a raw match can only be a tag.
    EXPECT_FALSE(contains(out.html, "<script")) << c.name;
    // Refuses every address that begins with "java" in any case, which also covers spellings
    // broken up further on, such as java%0Ascript.
    EXPECT_FALSE(std::regex_search(out.html, std::regex("href=\"\\s*[jJ][aA][vV][aA]"))) << c.name;
    EXPECT_FALSE(std::regex_search(out.html, std::regex("<[^>]*\\son[a-z]+="))) << c.name;  // no event attribute
    // The last brace closes the group that the RTF header opens; output that broke off early would
    // lack it.
    EXPECT_TRUE(out.rtf.ends_with("}")) << c.name;
  }
}

// 100,000 nested block quotes or list levels are written without exhausting the stack.
TEST(Programs, DeepestDocuments) {
  const std::size_t n = 100000;
  std::string lists;
  for (std::size_t i = 0; i < n; ++i) lists += "- ";
  for (const std::string& markdown : {std::string(n, '>') + " deep", lists + "deep"}) {
    const Outputs out = writeAll(markdown, nullptr);
    // The word sits at the innermost level, so finding it shows that the writer went all the way
    // down and did not drop the deep part.
    EXPECT_TRUE(contains(out.rtf, "deep"));
    EXPECT_TRUE(contains(out.html, "deep"));
    EXPECT_TRUE(contains(out.docx, ">deep</w:t>"));  // parts are stored, not compressed
  }
}

}  // namespace
