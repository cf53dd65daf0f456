#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "support.h"

namespace {

using namespace writers_test;

constexpr std::string_view kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0 Segoe UI;}{\\f1 Consolas;}{\\f2 Cambria Math;}}"
    "{\\*\\mmathPr\\mmathFont2}{\\colortbl;\\red43\\green55\\blue49;\\red37\\green108\\blue87;\\red218\\green226\\blue216;"
    "\\red241\\green244\\blue239;}\\viewkind4\\widowctrl\\f0\\fs22\n";

struct Written {
  md::Document document;
  md::RtfText rtf;
  std::string out;
};

// Keeps the document alive beside the writer that points into it.
std::unique_ptr<Written> write(std::string_view markdown, md::ImageCache* images = nullptr, std::int32_t width = 8500) {
  auto w = std::make_unique<Written>();
  w->document = md::parse(markdown);
  w->rtf = md::writeRtf(w->document, images, width);
  w->out = w->rtf.rtf;
  return w;
}

TEST(Rtf, EmptyDocumentIsTheHeaderAlone) {
  EXPECT_EQ(write("")->out, std::string(kHeader) + "}");
}

TEST(Rtf, Escaping) {
  const struct {
    const char* text;
    const char* rtf;
  } cases[] = {
      {"é", "\\u233?"},          {"€", "\\u8364?"},     {"😀", "\\u-10179?\\u-8704?"}, {"{a}", "\\{a\\}"},
      {"a\\b", "a\\\\b"},        {"\t", "\\tab "},      {"a\nb", "a\\line b"},          {"a\r\nb", "a\\line b"},
      {"\x01", "\\u1?"},         {"\xEF\xBF\xBD", "\\u-3?"}, {"\xFF", "\\u-3?"},
  };
  for (const auto& c : cases) EXPECT_EQ(md::rtfText(c.text), c.rtf) << c.text;
}

TEST(Rtf, TextCountsUtf16UnitsAndRecordsSegments) {
  std::string out;
  std::u16string seen;
  EXPECT_EQ(md::appendRtfText(out, "a😀\r\nb", &seen), 6u);  // a, two surrogates, CR, LF, b
  EXPECT_EQ(seen, u"a\U0001F600\vb");
  auto w = write("a😀 b");
  ASSERT_EQ(w->rtf.segments.size(), 1u);  // the paragraph's empty prefix adds no segment
  EXPECT_EQ(w->rtf.segments[0].start, 0u);
  EXPECT_EQ(w->rtf.segments[0].end, 5u);
  EXPECT_EQ(w->rtf.segments[0].text, u"a\U0001F600 b");
}

TEST(Rtf, HeadingsGetUniqueIdsAndPositions) {
  auto w = write("# A\n\n# A\n\n## B");
  const auto& h = w->document.headings;
  ASSERT_EQ(h.size(), 3u);
  const struct {
    const char* id;
    int level;
    unsigned position;
  } expected[] = {{"a", 1, 0}, {"a-1", 1, 2}, {"b", 2, 4}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h[i].id, expected[i].id);
    EXPECT_EQ(h[i].level, expected[i].level);
    EXPECT_EQ(h[i].position, expected[i].position);
  }
  EXPECT_TRUE(contains(w->out, "{\\pard\\b\\cf2\\f0\\fs40\\sb80\\sa160 A\\par}\n"));
  EXPECT_TRUE(contains(w->out, "{\\pard\\b\\cf2\\f0\\fs31\\sb260\\sa160 B\\par}\n"));
  // Writing again starts the index afresh.
  md::writeRtf(w->document, nullptr, 8500);
  EXPECT_EQ(w->document.headings.size(), 3u);
}

TEST(Rtf, BreaksAndParagraphs) {
  auto hard = write("x  \ny");
  EXPECT_TRUE(contains(hard->out, "{\\pard\\cf1\\f0\\fs22\\sl330\\slmult1\\sa160\\li0 x\\line y\\par}\n"));
  EXPECT_EQ(hard->rtf.length, 4u);  // x, line break, y, paragraph end
  auto soft = write("x\ny");
  EXPECT_TRUE(contains(soft->out, "\\li0 x y\\par}"));
  EXPECT_EQ(soft->rtf.length, 4u);
}

TEST(Rtf, ListsAndMarkers) {
  auto w = write("3. a\n4. [x] b\n5. c\n");
  EXPECT_TRUE(contains(w->out, "\\li300 3. a\\par}"));
  EXPECT_TRUE(contains(w->out, "\\li300 \\u9745? b\\par}"));
  EXPECT_TRUE(contains(w->out, "\\li300 4. c\\par}"));
  auto bullets = write("- a\n  - b\n\n- [ ] c\n");
  EXPECT_TRUE(contains(bullets->out, "\\li300 \\u8226? a\\par}"));
  EXPECT_TRUE(contains(bullets->out, "\\li600 \\u8226? b\\par}"));
  EXPECT_TRUE(contains(bullets->out, "\\li300 \\u9744? c\\par}"));
  // An item that starts with a code block gets a marker paragraph of its own.
  auto code = write("- ```\n  x\n  ```\n");
  EXPECT_TRUE(contains(code->out, "{\\pard\\li300 \\u8226? \\par}{\\pard\\f1\\fs20"));
}

// Every \pard starts with no borders, so each paragraph inside a quote carries the bar itself.
TEST(Rtf, EveryParagraphInsideAQuoteCarriesTheBar) {
  constexpr std::string_view bar = "\\brdrl\\brdrs\\brdrw30\\brdrcf2";
  const struct {
    const char* markdown;
    std::vector<std::string> paragraphs;  // the end of each paragraph's opening words, then its text
  } cases[] = {
      {"> uno\n>\n> dos", {"\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2 uno\\par}", "\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2 dos\\par}"}},
      {"> a\n>\n> > b\n>\n> c",
       {"\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2 a\\par}", "\\li600\\brdrl\\brdrs\\brdrw30\\brdrcf2 b\\par}",
        "\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2 c\\par}"}},
      {"> - a\n>   - b\n>\n>   c",
       {"\\li600\\brdrl\\brdrs\\brdrw30\\brdrcf2 \\u8226? a\\par}", "\\li900\\brdrl\\brdrs\\brdrw30\\brdrcf2 \\u8226? b\\par}",
        "\\li600\\brdrl\\brdrs\\brdrw30\\brdrcf2 c\\par}"}},
      {"> # T\n>\n> ```\n> x\n> ```\n>\n> ---",
       {"\\fs40\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2\\sb80\\sa160 T\\par}",
        "\\li480\\brdrl\\brdrs\\brdrw30\\brdrcf2\\ri180\\sb100\\sa180 x\\line \\par}",
        "{\\pard\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2\\brdrb\\brdrs\\brdrw8\\brdrcf3\\sa180\\par}"}},
      {"> - ```\n>   x\n>   ```", {"{\\pard\\li600\\brdrl\\brdrs\\brdrw30\\brdrcf2 \\u8226? \\par}", "\\li780\\brdrl\\brdrs\\brdrw30\\brdrcf2\\ri180\\sb100\\sa180 x\\line \\par}"}},
      {"> $$x$$", {"\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2 \\qc\\sb160\\sa240 {\\mmath"}},
  };
  for (const auto& c : cases) {
    const std::string out = write(c.markdown)->out;
    for (const auto& paragraph : c.paragraphs) EXPECT_TRUE(contains(out, paragraph)) << c.markdown << "\n" << paragraph << "\n" << out;
    // No paragraph of the quote goes without the bar: each \pard's words, up to its text, hold it.
    std::size_t paragraphs = 0;
    for (std::size_t at = out.find("\\pard"); at != std::string::npos; at = out.find("\\pard", at + 1), ++paragraphs) {
      const std::string words = out.substr(at, out.find(' ', at) - at);
      EXPECT_TRUE(contains(words, bar)) << c.markdown << "\n" << words;
    }
    EXPECT_GE(paragraphs, c.paragraphs.size()) << c.markdown;
  }
  // Paragraphs around a quote stay as they were.
  const std::string around = write("a\n\n> b\n\nc")->out;
  EXPECT_TRUE(contains(around, "\\li0 a\\par}\n{{\\pard\\cf1\\f0\\fs22\\sl330\\slmult1\\sa160\\li300\\brdrl\\brdrs\\brdrw30\\brdrcf2 b\\par}\n}"
                               "{\\pard\\cf1\\f0\\fs22\\sl330\\slmult1\\sa160\\li0 c\\par}"));
}

TEST(Rtf, TablesDivideTheWidthPerRow) {
  auto w = write("| a | b | c |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n");
  EXPECT_TRUE(contains(w->out, "{\\trowd\\trgaph100\\trleft0\\clcbpat4\\clbrdrb\\brdrs\\brdrw8\\brdrcf3\\cellx2833"
                               "\\clcbpat4\\clbrdrb\\brdrs\\brdrw8\\brdrcf3\\cellx5666\\clcbpat4\\clbrdrb\\brdrs\\brdrw8"
                               "\\brdrcf3\\cellx8500 \\pard\\intbl\\f0\\fs21\\cf1 \\b a\\b0\\cell "));
  EXPECT_TRUE(contains(w->out, "\\pard\\intbl\\f0\\fs21\\cf1 \\qc 2\\b0\\cell \\pard\\intbl\\f0\\fs21\\cf1 \\qr 3\\b0\\cell \\row}\n"));
  EXPECT_TRUE(contains(w->out, "\\row}\n\\pard\\sa160\\par }"));
  // 2 rows x (3 cells of 1 character + 3 cell ends + 1 row end) + the closing paragraph.
  EXPECT_EQ(w->rtf.length, 15u);
}

TEST(Rtf, LinksRecordTheirRanges) {
  auto w = write("é [ab](https://x.example/) [c](#frag)");
  ASSERT_EQ(w->rtf.links.size(), 2u);
  EXPECT_EQ(w->rtf.links[0].start, 2);
  EXPECT_EQ(w->rtf.links[0].end, 4);
  EXPECT_EQ(w->rtf.links[0].href, "https://x.example/");
  EXPECT_EQ(w->rtf.links[1].start, 5);
  EXPECT_EQ(w->rtf.links[1].href, "#frag");
  EXPECT_TRUE(contains(w->out, "{\\ul\\cf2 ab}"));
}

TEST(Rtf, Pictures) {
  Scratch scratch;
  writeFile(scratch.path / "small.png", solidPng(20, 20, {37, 108, 87, 255}));
  writeFile(scratch.path / "wide.png", solidPng(2000, 100, {0, 0, 0, 255}));
  md::ImageCache cache(scratch.path / "doc.md");
  auto w = write("![s](small.png) ![w](wide.png) ![web](https://example.com/a.png) ![d](data:image/png;base64,AA==) ![m](missing.png)", &cache);
  EXPECT_TRUE(contains(w->out, "{\\pict\\dibitmap0\\picw20\\pich20\\picwgoal300\\pichgoal300\n28000000140000001400"));
  EXPECT_TRUE(contains(w->out, "\\picw2000\\pich100\\picwgoal8500\\pichgoal425\n"));
  for (const char* alt : {"[Imagen: web]", "[Imagen: d]", "[Imagen: m]"}) EXPECT_TRUE(contains(w->out, alt)) << alt;
  // Each picture counts one character; the first pixel row is the bottom one, BGR.
  EXPECT_TRUE(contains(w->out, "576c25576c25"));
}

TEST(Rtf, Formulas) {
  auto w = write("a $x^2$ b\n\n$$\\frac{a}{b}$$\n\n$\\frac{a$");
  EXPECT_TRUE(contains(w->out, "a {\\mmath{\\*\\moMath\\f2 {\\msSup{\\me {\\mr x}}{\\msup {\\mr 2}}}}} b"));
  EXPECT_TRUE(contains(w->out, "\\li0 \\qc\\sb160\\sa240 {\\mmath{\\*\\moMathPara {\\*\\moMath\\f2 {\\mf{\\mnum {\\mr a}}{\\mden {\\mr b}}}}}}\\par}"));
  EXPECT_TRUE(contains(w->out, "\\li0 $\\\\frac\\{a$\\par}"));  // an unclosed group shows its source
  const auto placed = write("a $\\sup_x f$\n\n$$\\sup_x f$$");
  EXPECT_TRUE(contains(placed->out, "{\\mfunc{\\mfName {\\msSub{\\msSubPr{\\mlimLoc subSup}}{\\me {\\mr \\mnor sup}}{\\msub {\\mr x}}}}{\\me {\\mr f}}}"));
  EXPECT_TRUE(contains(placed->out, "{\\mfunc{\\mfName {\\mlimLow{\\me {\\mr \\mnor sup}}{\\mlim {\\mr x}}}}{\\me {\\mr f}}}"));
  // a, space, formula, space, b, end | formula, end | $\frac{a$ (9), end
  EXPECT_EQ(w->rtf.length, 6u + 2u + 10u);
}

TEST(Rtf, FormulaColoursJoinTheColourTable) {
  // Each colour once, after the header's own four, in the order the formulas first use it.
  auto w = write("$\\color{red} x$ $\\textcolor{#00f}{y} \\color{red} z \\color{nocolour} w$");
  const std::string table = "{\\colortbl;\\red43\\green55\\blue49;\\red37\\green108\\blue87;\\red218\\green226\\blue216;"
                            "\\red241\\green244\\blue239;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  EXPECT_TRUE(contains(w->out, table)) << w->out.substr(0, 400);
  EXPECT_TRUE(contains(w->out, "{\\mr \\cf5 x}"));
  EXPECT_TRUE(contains(w->out, "{\\mr \\cf6 y}{\\mr \\cf5 z}{\\mr \\cf5 w}"));  // an unknown colour keeps the one around it
  // Without colour in formulas the header stays as it is.
  EXPECT_TRUE(write("$\\big( x$")->out.starts_with(kHeader));
}

// The view shows notes after the text, numbered, and counts them; an RTF file gets RTF's own
// footnotes, each reference with its note.
TEST(Rtf, Footnotes) {
  const auto view = write("A[^a].\n\n[^a]: Note.\n");
  EXPECT_TRUE(contains(view->out, "A{\\super 1}."));
  EXPECT_TRUE(contains(view->out, "\\li0 1. Note.\\par}"));
  EXPECT_EQ(view->rtf.length, 4u + 1 + 9);  // "A1." and its end, the rule, "1. Note." and its end

  md::Document document = md::parse("A[^a] b[^a].\n\n[^a]: Note *n*.\n");
  const std::string file = md::writeRtf(document, nullptr, 8500, nullptr, md::RtfUse::File).rtf;
  const std::string note = "{\\super\\chftn}{\\footnote\\pard\\plain\\f0\\fs18 {\\super\\chftn} {\\pard\\cf1\\f0\\fs22\\sl330\\slmult1"
                           "\\sa160\\li0 Note {\\i n}.\\par}\n}";
  EXPECT_TRUE(contains(file, "A" + note + " b" + note + "."));
  EXPECT_EQ(file.find("Note", file.find(note, file.find(note) + 1) + note.size()), std::string::npos);  // not again after the text
}

// A file keeps its links as fields: web, relative and fragment links (to the heading's
// bookmark, whichever id rule they were written for); the view's RTF has none.
TEST(Rtf, FileLinksAndBookmarks) {
  const std::string markdown = "# Título\n\n[a](#título) [b](https://x.example) [c](docs/f%20g.md) [d](javascript:x)";
  md::Document document = md::parse(markdown);
  const std::string file = md::writeRtf(document, nullptr, 8500, nullptr, md::RtfUse::File).rtf;
  EXPECT_TRUE(contains(file, "\\sb80\\sa160 {\\*\\bkmkstart t\\u237?tulo}{\\*\\bkmkend t\\u237?tulo}T\\u237?tulo\\par}"));
  EXPECT_TRUE(contains(file, "{\\field{\\*\\fldinst{HYPERLINK \\\\l \"t\\u237?tulo\"}}{\\fldrslt {\\ul\\cf2 a}}}"));
  EXPECT_TRUE(contains(file, "{\\field{\\*\\fldinst{HYPERLINK \"https://x.example\"}}{\\fldrslt {\\ul\\cf2 b}}}"));
  EXPECT_TRUE(contains(file, "{\\field{\\*\\fldinst{HYPERLINK \"docs/f%20g.md\"}}{\\fldrslt {\\ul\\cf2 c}}}"));
  EXPECT_TRUE(contains(file, " {\\ul\\cf2 d}"));
  EXPECT_FALSE(contains(file, "javascript"));
  EXPECT_FALSE(contains(write(markdown)->out, "\\field"));
}

}  // namespace
