/*
 * Compares the markup the HTML writer returns with exact strings, so a changed newline or
 * attribute order fails as surely as wrong content. Content tests pass markdown through body(),
 * which parses it, writes a page and keeps what lies between the body tags; the frame around it is
 * tested on a whole page. Pictures are embedded only when an ImageCache tied to a document path is
 * handed in, and are otherwise written as text. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/base64.h"
#include "base/url.h"
#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "support.h"

namespace {

using namespace writers_test;

std::string body(std::string_view markdown, md::ImageCache* images = nullptr) {
  const std::string page = md::writeHtml(md::parse(markdown), images, "T");
  // The 6 skips the tag "<body>" itself, so a page with an empty body gives an empty string.
  const std::size_t start = page.find("<body>") + 6;
  return page.substr(start, page.rfind("</body>") - start);
}

TEST(Html, PageFrame) {
  // An empty document leaves nothing between the body tags, so the frame can be matched up to its
  // end. The title carries characters that need escaping because it comes from outside the
  // document.
  const std::string page = md::writeHtml(md::parse(""), nullptr, "A & <B>");
  EXPECT_TRUE(page.starts_with(
      "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\"><meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">"
      "<title>A &amp; &lt;B&gt;</title><style>\nbody{max-width:860px;"));
  EXPECT_TRUE(contains(page, "thead{display:table-header-group}}\n</style></head><body></body></html>"));
  EXPECT_TRUE(page.ends_with("</body></html>"));
}

TEST(Html, EscapesTextAndNeverLetsScriptThrough) {
  // The raw script element goes with its content, while the entity form is ordinary text: it is
  // decoded by the parser and has to be escaped again on the way out.
  EXPECT_EQ(body("a <script>alert(1)</script> &lt;script&gt;"), "<p>a &lt;script&gt;</p>\n");
  EXPECT_EQ(body("a & b 'c' \"d\""), "<p>a &amp; b &apos;c&apos; &quot;d&quot;</p>\n");
  const std::string page = md::writeHtml(md::parse("<script>x</script>\n\n<img src=x onerror=alert(1)>"), nullptr, "t");
  EXPECT_FALSE(contains(page, "<script"));
  EXPECT_FALSE(contains(page, "<img"));
}

TEST(Html, LinkTargets) {
  // href is the value as it stands in the page, after percent-encoding and HTML escaping; "#"
  // means the target was refused. A tab or space inside the scheme must not hide it, since
  // browsers drop tabs from a URL before reading it. A colon after a slash, as in dir/a:b, starts
  // no scheme, and neither does 9p:, because a scheme begins with a letter.
  const struct {
    const char* markdown;
    const char* href;
  } cases[] = {
      {"[a](javascript:alert(1))", "#"},
      {"[a](JaVaScRiPt:1)", "#"},
      {"[a](<java script:alert(1)>)", "#"},
      {"[a](<java\tscript:1>)", "#"},
      {"[a](vbscript:x)", "#"},
      {"[a](data:text/html,x)", "#"},
      {"[a](<docs/my file.md>)", "docs/my%20file.md"},
      {"[a](#frag)", "#frag"},
      {"[a](dir/a:b)", "dir/a:b"},
      // No scheme before the colon: a relative path, kept.
      {"[a](foo\\)\\:)", "foo):"},
      {"[a](<9p:x>)", "9p:x"},
      {"[a](mailto:x)", "mailto:x"},
      // The schemes the raw HTML allowlist keeps, as the reader page keeps them; others go.
      {"[a](xmpp:foo@bar.baz)", "xmpp:foo@bar.baz"},
      {"[a](tel:123)", "tel:123"},
      {"[a](irc://foo.bar:2233/baz)", "#"},
      {"[a](<java%0Ascript:x>)", "#"},
      {"[a](https://x.example/?q=1&r='2')", "https://x.example/?q=1&amp;r=&apos;2&apos;"},
      {"[a](https://x.example/ñ\"<>)", "https://x.example/%C3%B1%22%3C%3E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body(c.markdown), std::string("<p><a href=\"") + c.href + "\">a</a></p>\n") << c.markdown;
  }
  EXPECT_EQ(body("[a](#x \"T'\")"), "<p><a href=\"#x\" title=\"T&apos;\">a</a></p>\n");
  // The scheme is matched without regard to case.
  EXPECT_TRUE(base::webScheme("HTTPS://x"));
  EXPECT_FALSE(base::webScheme("ftp://x"));
}

TEST(Html, Lists) {
  // Items with no blank line between them are written without paragraphs; one blank line makes the
  // whole list loose and wraps the text of both items.
  EXPECT_EQ(body("- a\n- b\n"), "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n");
  EXPECT_EQ(body("- a\n\n- b\n"), "<ul>\n<li><p>a</p>\n</li>\n<li><p>b</p>\n</li>\n</ul>\n");
  // The start attribute appears only when the list does not begin at 1, the number HTML assumes.
  EXPECT_TRUE(body("3. x").starts_with("<ol start=\"3\">\n"));
  EXPECT_TRUE(body("1. x").starts_with("<ol>\n"));
  EXPECT_EQ(body("- [x] done\n- [ ] todo\n"),
            "<ul>\n<li><input type=\"checkbox\" disabled=\"\" checked=\"\"> done</li>\n"
            "<li><input type=\"checkbox\" disabled=\"\"> todo</li>\n</ul>\n");
}

TEST(Html, HeadingsCodeTablesQuotes) {
  // A repeated heading gets a numbered id so that links can tell the two apart, and a heading with
  // nothing usable in an id falls back to a fixed word.
  EXPECT_EQ(body("# Intro\n\n## Intro\n\n### !!!"),
            "<h1 id=\"intro\">Intro</h1>\n<h2 id=\"intro-1\">Intro</h2>\n<h3 id=\"seccion\">!!!</h3>\n");
  // The quote in the language name would end the class attribute early if it were not escaped.
  EXPECT_EQ(body("```c++\"\na<b\n```"), "<pre><code class=\"language-c++&quot;\">a&lt;b\n</code></pre>\n");
  EXPECT_EQ(body("    x"), "<pre><code>x\n</code></pre>\n");
  // A column with no alignment mark is still written as left, so header and body cells agree.
  EXPECT_EQ(body("| a | b |\n|---|--:|\n| 1 | 2 |"),
            "<table><thead><tr><th style=\"text-align:left\">a</th><th style=\"text-align:right\">b</th></tr>\n</thead>\n"
            "<tbody><tr><td style=\"text-align:left\">1</td><td style=\"text-align:right\">2</td></tr>\n</tbody>\n</table>\n");
  // The two spaces after the code span end the paragraph, so they make no line break, and the
  // dashes outside the quote become a rule.
  EXPECT_EQ(body("> *a* **b** ~~c~~ `d`  \n---"),
            "<blockquote><p><em>a</em> <strong>b</strong> <del>c</del> <code>d</code></p>\n</blockquote>\n<hr>\n");
}

TEST(Html, PicturesAreEmbeddedOrNamed) {
  Scratch scratch;
  const std::string png = solidPng(2, 2, {1, 2, 3, 255});
  writeFile(scratch.path / "p.png", png);
  // Only the folder of doc.md matters here, as the place p.png is looked up from; the document
  // itself is never created.
  md::ImageCache cache(scratch.path / "doc.md");
  // The expected data is taken from the cache entry, not from the file, so the test holds even if
  // the cache encodes the picture anew.
  EXPECT_EQ(body("![a \"b\"](p.png)", &cache), "<p><img alt=\"a &quot;b&quot;\" src=\"data:image/png;base64," +
                                                    base::base64(cache.get("p.png").png) + "\"></p>\n");
  // With no cache even the local p.png becomes text.
  EXPECT_EQ(body("![x](https://example.com/p.png) ![y](p.png)"),
            "<p><span>[Imagen: x]</span> <span>[Imagen: y]</span></p>\n");
  // A title stays with the picture, or with the text that stands for it.
  EXPECT_EQ(body("![a](p.png 'T&')", &cache),
            "<p><img alt=\"a\" src=\"data:image/png;base64," + base::base64(cache.get("p.png").png) + "\" title=\"T&amp;\"></p>\n");
  EXPECT_EQ(body("![x](https://example.com/p.png \"T\")"), "<p><span title=\"T\">[Imagen: x]</span></p>\n");
}

TEST(Html, Formulas) {
  // The TeX source travels with the MathML as an annotation.
  EXPECT_EQ(body("$x^2$"),
            "<p><math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"inline\"><semantics><msup><mi>x</mi><mn>2</mn>"
            "</msup><annotation encoding=\"application/x-tex\">x^2</annotation></semantics></math></p>\n");
  EXPECT_TRUE(contains(body("$$a<b$$"), "display=\"block\"><semantics>"));
  EXPECT_TRUE(contains(body("$$a<b$$"), "<annotation encoding=\"application/x-tex\">a&lt;b</annotation>"));
  // A formula that does not parse is shown as its source, with the one or two dollar signs it was
  // written with.
  EXPECT_EQ(body("$\\frac{a$"), "<p><code class=\"math-unsupported\">$\\frac{a$</code></p>\n");
  EXPECT_EQ(body("$$\\nosuch$$"), "<p><code class=\"math-unsupported\">$$\\nosuch$$</code></p>\n");
}

TEST(Html, Url) {
  // The existing %41 is neither decoded nor encoded a second time, while ñ becomes its two UTF-8
  // bytes, C3 and B1.
  EXPECT_EQ(md::htmlUrl("a b/%41?x=ñ"), "a%20b/%41?x=%C3%B1");
  EXPECT_EQ(md::htmlUrl("-._~:/?#[]@!$&'()*+,;=%"), "-._~:/?#[]@!$&'()*+,;=%");
  EXPECT_EQ(md::htmlUrl("\"<>\\^`{|}"), "%22%3C%3E%5C%5E%60%7B%7C%7D");
}

// Notes as markdown-it-footnote writes them: numbered references, back references closing
// the note's last paragraph (or after its last block).
TEST(Html, Footnotes) {
  // Both references show number 1, but the second needs an id of its own, fnref1:1, so that each
  // back reference returns to its own place. The character FE0E after the arrow asks for text
  // style instead of an emoji.
  EXPECT_EQ(body("A[^a] b[^a].\n\n[^a]: Note.\n"),
            "<p>A<sup class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">[1]</a></sup> b<sup class=\"footnote-ref\"><a "
            "href=\"#fn1\" id=\"fnref1:1\">[1:1]</a></sup>.</p>\n<hr class=\"footnotes-sep\">\n<section class=\"footnotes\">\n<ol "
            "class=\"footnotes-list\">\n<li id=\"fn1\" class=\"footnote-item\"><p>Note. <a href=\"#fnref1\" "
            "class=\"footnote-backref\">\u21A9\uFE0E</a> <a href=\"#fnref1:1\" class=\"footnote-backref\">\u21A9\uFE0E</a></p>\n"
            "</li>\n</ol>\n</section>\n");
  // This note ends in a code block, which has no paragraph to hold the back reference.
  const std::string code = body("A[^c]\n\n[^c]:\n    ```\n    x\n    ```\n");
  EXPECT_TRUE(contains(code, "<li id=\"fn1\" class=\"footnote-item\"><pre><code>x\n</code></pre>\n <a href=\"#fnref1\""));
}

// A fragment link reaches its heading whichever id rule it was written for.
TEST(Html, FragmentLinksReachTheirHeading) {
  // The links spell the id without its opening mark, with it, and percent-encoded; the fourth
  // matches no heading.
  const std::string html = body("# ¿Qué es Título?\n\n[a](#qué-es-título) [b](#¿qué-es-título) [c](#qu%C3%A9-es-t%C3%ADtulo) [d](#otro)");
  EXPECT_TRUE(contains(html, "<h1 id=\"¿qué-es-título\">"));
  // All three are rewritten to the heading's real id, where %C2%BF is the opening question mark.
  const std::string target = "<a href=\"#%C2%BFqu%C3%A9-es-t%C3%ADtulo\">";
  for (const char* text : {"a", "b", "c"}) EXPECT_TRUE(contains(html, target + text + "</a>")) << text;
  EXPECT_TRUE(contains(html, "<a href=\"#otro\">d</a>"));
}

}  // namespace
