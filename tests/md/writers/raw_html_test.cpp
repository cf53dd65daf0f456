// Raw HTML in documents: read as HTML, kept only as far as the reader page's sanitiser keeps
// it, and written by every writer as what it means, never as tags in the text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "md/document.h"
#include "md/html_allowlist.h"
#include "md/writers/html.h"
#include "md/writers/rtf.h"
#include "md/writers/word_body.h"
#include "support.h"

namespace {

using namespace writers_test;

std::string body(std::string_view markdown) {
  const std::string page = md::writeHtml(md::parse(markdown), nullptr, "T");
  const std::size_t start = page.find("<body>") + 6;
  return page.substr(start, page.rfind("</body>") - start);
}

std::string word(std::string_view markdown) {
  md::WordBody writer;
  std::string out;
  writer.write(out, md::parse(markdown).root());
  return out;
}

std::string rtf(std::string_view markdown) {
  md::Document document = md::parse(markdown);
  return md::writeRtf(document, nullptr, 9000).rtf;
}

// The text a document shows in each writer, with every element taken out.
std::string wordText(std::string_view markdown) {
  std::string text;
  const std::string xml = word(markdown);
  for (std::size_t at = 0; (at = xml.find("<w:t xml:space=\"preserve\">", at)) != std::string::npos;) {
    at += 26;
    text += xml.substr(at, xml.find("</w:t>", at) - at);
  }
  return text;
}

TEST(RawHtml, ElementsBecomeWhatTheyMeanInHtml) {
  const struct {
    const char* markdown;
    const char* html;
  } kCases[] = {
      {"<!-- x -->\n\nA <b>b</b>\n", "<p>A <strong>b</strong></p>\n"},
      {"<!-- x -->\n\nUna\nlínea &amp; más", "<p>Una\nlínea &amp; más</p>\n"},
      {"a<br>b <i>c</i> <s>d</s> <kbd>K</kbd>", "<p>a<br>\nb <em>c</em> <del>d</del> <code>K</code></p>\n"},
      {"H<sub>2</sub>O x<sup>2</sup> <u>u</u>", "<p>H<sub>2</sub>O x<sup>2</sup> <u>u</u></p>\n"},
      {"<p align=\"center\">Centro</p>", "<p align=\"center\">Centro</p>\n"},
      {"## Título <a id=\"t\"></a>", "<h2 id=\"título-\">Título <a id=\"t\"></a></h2>\n"},
      {"<h2 id=\"propio\">Dos</h2>", "<h2 id=\"propio\">Dos</h2>\n"},
      {"<div>suelto <b>b</b></div>", "<div>suelto <strong>b</strong></div>\n"},
      {"<dl><dt>T</dt><dd>D</dd></dl>", "<dl><dt>T</dt>\n<dd>D</dd>\n</dl>\n"},
      {"<script>alert(1)</script>\n\ntexto", "<p>texto</p>\n"},
      {"<style>\np{color:red}\n\nh1{x:y}\n</style>\n\ntexto", "<p>texto</p>\n"},
      {"Uno <span onclick=\"x()\" title=\"t\">dos</span>", "<p>Uno <span title=\"t\">dos</span></p>\n"},
      {"<a href=\"javascript:alert(1)\" id=\"a\">x</a>", "<p><a id=\"a\">x</a></p>\n"},
      {"<input type=\"text\" value=\"v\"><input type=\"checkbox\" checked>", "<p><input type=\"checkbox\" checked=\"\" disabled=\"\"></p>\n"},
      {"<table><tr><td align=\"right\">1</td><td>2</td></tr></table>",
       "<table><tbody><tr><td style=\"text-align:right\">1</td><td style=\"text-align:left\">2</td></tr>\n</tbody>\n</table>\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(body(c.markdown), c.html) << c.markdown;
}

TEST(RawHtml, MarkdownBetweenElementsStaysMarkdown) {
  const std::string html = body("<details>\n<summary>Más</summary>\n\nTexto *md* y $x$.\n\n- a\n- b\n\n</details>\n\nFuera.");
  EXPECT_TRUE(contains(html, "<details><summary>Más</summary>\n<p>Texto <em>md</em> y <math")) << html;
  EXPECT_TRUE(contains(html, "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n</details>\n<p>Fuera.</p>")) << html;
}

// A region of raw HTML left open at the end of its block is read again with the blocks after
// it; the code, formulas and pictures inside it are kept whole on that second reading too,
// and a table open at the end of its block counts as open.
TEST(RawHtml, BlocksInsideAnElementOpenAcrossBlankLinesKeepTheirContent) {
  const struct {
    const char* markdown;
    const char* html;
  } kCases[] = {
      {"<div>\n\n    code\n", "<div><pre><code>code\n</code></pre>\n</div>\n"},
      {"<section>\n\n```sh\nmake install\n```\n\n</section>\n",
       "<section><pre><code class=\"language-sh\">make install\n</code></pre>\n</section>\n"},
      {"<div align=\"center\">\n\n![a](b.png)\n\n</div>\n", "<div align=\"center\"><p><span>[Imagen: a]</span></p>\n</div>\n"},
      // A table's rows and cells written as blocks of their own stay in the table.
      {"<table>\n\n<tr>\n\n<td>\nHi\n</td>\n\n</tr>\n\n</table>\n",
       "<table><tbody><tr><td style=\"text-align:left\">Hi </td></tr>\n</tbody>\n</table>\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(body(c.markdown), c.html) << c.markdown;
}

// A tag whose element would swallow the rest of the document (GitHub's tag filter list), or
// markup left open at the end of its block, takes nothing after its block with it.
TEST(RawHtml, NothingAfterAnOpenTagIsLost) {
  for (const char* open : {"<title>", "<xmp>", "<iframe>", "<noembed>", "<noframes>", "<plaintext>", "<div title=\"abierto", "<b>",
                           "<p align=\"center\">"}) {
    const std::string markdown = std::string("Antes.\n\n") + open + "\n\n## Después\n\nEl resto.";
    const std::string html = body(markdown);
    EXPECT_TRUE(contains(html, "Después</h2>")) << open << ": " << html;
    EXPECT_TRUE(contains(html, "El resto.")) << open << ": " << html;
    EXPECT_FALSE(contains(html, "&lt;")) << open << ": " << html;
  }
  // These start a raw block that runs to their closing tag (CommonMark): what follows an
  // unclosed one is that block's text, shown as text.
  for (const char* open : {"<textarea>", "<script>", "<style>", "<pre>"}) {
    const std::string html = body(std::string("Antes.\n\n") + open + "\n\n## Después\n\nEl resto.");
    EXPECT_TRUE(contains(html, "Después")) << open << ": " << html;
    EXPECT_TRUE(contains(html, "El resto.")) << open << ": " << html;
    EXPECT_FALSE(contains(html, "&lt;")) << open << ": " << html;
  }
}

// The injection set the converter's program test also opens in a browser and in LibreOffice.
TEST(RawHtml, NoActiveContentReachesTheHtml) {
  const std::string markdown = readFile(TESSURO_SOURCE_DIR "/tests/md/writers/injections.md");
  const std::string page = md::writeHtml(md::parse(markdown), nullptr, "T");
  std::string html = page.substr(page.find("<body>"));
  // A style attribute is kept as the page keeps it; no browser runs an address in CSS.
  const std::string style = " style=\"background:url(javascript:document.title=&apos;EJE&apos;+&apos;CUTADO&apos;)\"";
  ASSERT_NE(html.find(style), std::string::npos) << html;
  html.erase(html.find(style), style.size());
  for (const char* active : {"<script", "onerror", "onload", "onclick", "ontoggle", "javascript:", "data:text", "<iframe", "<object",
                             "<embed", "<form", "formaction", "<meta", "<base", "<link", "<style", "<template", "<xmp", "<noscript",
                             "attributename", "srcdoc", "CUTADO&apos;"}) {
    EXPECT_FALSE(contains(html, active)) << active << " in " << html;
  }
  EXPECT_FALSE(contains(word(markdown), "javascript:"));
  EXPECT_FALSE(contains(rtf(markdown), "javascript:"));
}

TEST(RawHtml, WordWritesWhatElementsMean) {
  const std::string xml = word("A <b>b</b> <u>u</u> H<sub>2</sub>O x<sup>2</sup> <kbd>K</kbd> <ins>i</ins>");
  EXPECT_TRUE(contains(xml, "<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">b</w:t>")) << xml;
  EXPECT_TRUE(contains(xml, "<w:rPr><w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">u</w:t>"));
  EXPECT_TRUE(contains(xml, "<w:rPr><w:vertAlign w:val=\"subscript\"/></w:rPr><w:t xml:space=\"preserve\">2</w:t>"));
  EXPECT_TRUE(contains(xml, "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t xml:space=\"preserve\">2</w:t>"));
  EXPECT_TRUE(contains(xml, "Consolas"));
  EXPECT_TRUE(contains(word("<p align=\"center\">x</p>\n\n<div align=\"right\">\n\ny\n\n</div>"), "<w:jc w:val=\"right\"/>"));
  EXPECT_TRUE(contains(word("<p align=\"center\">x</p>"), "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"));
  EXPECT_TRUE(contains(word("## T\n\n<a id=\"ancla\"></a>Texto"), "<w:bookmarkStart w:id=\"2\" w:name=\"ancla\"/><w:bookmarkEnd w:id=\"2\"/>"));  // the heading has 1
  const std::string details = word("<details>\n<summary>Resumen</summary>\n\nCuerpo.\n\n</details>\n\n<dl><dt>T</dt><dd>D</dd></dl>");
  EXPECT_TRUE(contains(details, "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Resumen</w:t>")) << details;
  EXPECT_TRUE(contains(details, "<w:t xml:space=\"preserve\">Cuerpo.</w:t>"));
  EXPECT_TRUE(contains(details, "<w:pPr><w:ind w:left=\"360\"/></w:pPr><w:r><w:t xml:space=\"preserve\">D</w:t>")) << details;
  EXPECT_EQ(wordText("<!-- nota -->\n\nUno <b>dos</b><br>tres <img src=\"falta.png\" alt=\"foto\" width=\"20\">"),
            "Uno dostres [Imagen: foto]");
}

TEST(RawHtml, RtfWritesWhatElementsMean) {
  const std::string text = rtf("A <b>b</b> <u>u</u> H<sub>2</sub>O x<sup>2</sup> <a name=\"ancla\"></a>\n\n<p align=\"center\">c</p>\n\n"
                               "<details><summary>S</summary>cuerpo</details>\n\n<dl><dt>T</dt><dd>D</dd></dl>\n\n<!-- nota -->");
  for (const char* expected : {"{\\b b}", "{\\ul u}", "{\\sub 2}", "{\\super 2}", "{\\*\\bkmkstart ancla}{\\*\\bkmkend ancla}",
                               "\\li0 \\qc c\\par}", "\\li0 \\b S\\par}", "\\li300 D\\par}"}) {
    EXPECT_TRUE(contains(text, expected)) << expected << " in " << text;
  }
  EXPECT_FALSE(contains(text, "nota"));
  EXPECT_FALSE(contains(text, "<"));
}

// Whatever raw HTML a document holds, no writer shows a tag or a comment as text.
TEST(RawHtml, NoWriterShowsATagAsText) {
  const std::string markdown =
      "<!-- comentario -->\n<p align=\"center\"><img src=\"logo.png\" width=\"100\"></p>\n\n# Título <a id=\"t\"></a>\n\n"
      "<details>\n<summary>Más</summary>\n\n| a | b |\n|---|---|\n| <b>1</b> | <br> |\n\n</details>\n\n"
      "<table><tr><th>x</th></tr><tr><td><p>uno</p><p>dos</p></td></tr></table>\n\n- <kbd>Ctrl</kbd>+<kbd>C</kbd>\n- <em>e</em>\n";
  md::Document document = md::parse(markdown);
  md::walk(
      document.root(),
      [](const md::Node& n, std::size_t) {
        EXPECT_FALSE(n.isText(md::text::Html)) << n.text();
        EXPECT_FALSE(n.kind == md::Kind::Text && contains(n.text(), "<")) << n.text();
        return true;
      },
      [](const md::Node&, std::size_t) {});
  EXPECT_FALSE(contains(wordText(markdown), "<"));
  EXPECT_FALSE(contains(rtf(markdown), "<"));
  EXPECT_FALSE(contains(body(markdown), "&lt;"));
}

// Past a depth the HTML parser would take minutes over, the raw tags go and their text stays.
TEST(RawHtml, DeepNestingNeitherCrashesNorLosesText) {
  std::string markdown;
  for (int i = 0; i < 100000; ++i) markdown += "<div>";
  markdown += "fondo";
  EXPECT_TRUE(contains(body(markdown), "fondo"));
  const std::string quoted = body(std::string(50000, '>') + " <b>x</b> y");
  EXPECT_TRUE(contains(quoted, "x y</p>"));
  EXPECT_FALSE(contains(quoted, "&lt;"));
  EXPECT_TRUE(contains(body(std::string(300, '>') + " <b>x</b>"), "<strong>x</strong>"));
}

TEST(RawHtml, AddressesKeptAsTheSanitiserKeepsThem) {
  // The same samples the reader page's sanitiser is checked with (tests/page/allowlist.test.mjs).
  const auto list = nlohmann::json::parse(readFile(TESSURO_SOURCE_DIR "/md/html_allowlist.json"));
  ASSERT_GT(list["urlSamples"].size(), 10u);
  for (const auto& sample : list["urlSamples"]) {
    const std::string url = sample[0];
    EXPECT_EQ(md::htmlAttributeKept("a", "href", url), sample[1].get<bool>()) << url;
  }
  EXPECT_TRUE(md::htmlAttributeKept("img", "src", "data:image/png;base64,AA"));
  EXPECT_FALSE(md::htmlAttributeKept("a", "href", "data:image/png;base64,AA"));
  EXPECT_FALSE(md::htmlAttributeKept("img", "srcset", "a.png 2x"));
  EXPECT_FALSE(md::htmlAttributeKept("div", "onclick", "x"));
  EXPECT_TRUE(md::htmlAttributeKept("div", "data-x", "javascript:x"));
  EXPECT_FALSE(md::htmlAttributeKept("div", "title", "a</style>b"));
}

}  // namespace
