/*
 * Checks the path from Markdown to the rich text control: parse, write RTF, stream it into a
 * control, then map the writer's positions to those of the control. Tests that start from Markdown
 * go through render() and compare headings, links, text and character effects with what the
 * control itself reports. The tests for refused input and for another program's RTF stream their
 * bytes straight into a control instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "md/document.h"
#include "md/writers/image.h"
#include "base/utf.h"
#include "native/pagination.h"
#include "native/rich_text_view.h"

namespace {

// One rendering's parts live together so that a test can compare the writer's and the document's
// positions with the control, or map them again.
struct Rendered {
  md::Document document;
  md::ImageCache images;
  md::RtfText writer;
  std::unique_ptr<native::RichEdit> control = native::RichEdit::create();
};

// Markdown through the RTF writer into a control, positions mapped.
std::unique_ptr<Rendered> render(std::string_view markdown) {
  auto r = std::make_unique<Rendered>();
  r->document = md::parse(markdown);
  r->writer = md::writeRtf(r->document, &r->images, 8500);
  native::streamRtf(*r->control, r->writer.rtf);
  // Runs last because it looks for the writer's segments in the text the control already holds,
  // and it updates both the links and the headings.
  native::mapPositions(*r->control, r->writer, r->document);
  return r;
}

// The length counts UTF-16 units, as the control's positions do: "Título" is 6 here, though it
// takes 7 bytes in UTF-8.
std::u16string at(const native::RichEdit& control, std::int32_t start, std::size_t length) {
  return control.textRange(start, start + static_cast<std::int32_t>(length));
}

TEST(RichTextView, RejectedRtfRaisesTheSpanishError) {
  native::RichEdit control;
  try {
    native::streamRtf(control, "esto no es RTF");
    // Reached only when nothing was thrown; FAIL returns from the test at once.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No se pudo representar el documento.");
  }
  // Refused input leaves no partial text behind.
  EXPECT_EQ(control.textLength(), 0);
}

TEST(RichTextView, PlainDocumentHasNoLinks) {
  auto r = render("Solo texto.\n");
  EXPECT_TRUE(r->writer.links.empty());
  // Paragraph ends come out of controlText as line feeds.
  EXPECT_EQ(native::controlText(*r->control), u"Solo texto.\n");
}

TEST(RichTextView, HeadingsAfterTablesAndFormulasPointAtTheirText) {
  // "Título" occurs first in a table cell: matching stays in order and finds the heading.
  auto r = render(
      "| Título | b |\n|---|---|\n| Título | $x^2$ |\n\n"
      "# Título\n\nAntes $\\frac{a}{b}$ después.\n\n## Final\n");
  ASSERT_EQ(r->document.headings.size(), 2u);
  for (const md::Heading& h : r->document.headings) {
    const std::u16string text = base::toUtf16(h.text);
    EXPECT_EQ(at(*r->control, static_cast<std::int32_t>(h.position), text.size()), text) << h.text;
  }
  // The table's two "Título" come before the heading's.
  EXPECT_GT(r->document.headings[0].position, r->control->text().find(u"Título", 5));
}

TEST(RichTextView, WebMailAndFragmentLinksBecomeActive) {
  auto r = render(
      "[web](HTTPS://example.com/x) [correo](mailto:a@example.com) [ancla](#final) "
      "[archivo](otro.md) [raro](ftp://example.com)\n");
  ASSERT_EQ(r->writer.links.size(), 5u);
  // Runs parallel to the links and to texts. The upper-case HTTPS scheme still counts as a web
  // address, while the relative file and the ftp link keep their mapped text but get no link
  // effect.
  const bool active[] = {true, true, true, false, false};
  const char16_t* texts[] = {u"web", u"correo", u"ancla", u"archivo", u"raro"};
  for (std::size_t i = 0; i < 5; ++i) {
    const md::RtfText::Link& link = r->writer.links[i];
    // A negative start marks a link that has no place in the control, so its range could not be
    // selected.
    ASSERT_GE(link.start, 0) << link.href;
    EXPECT_EQ(r->control->textRange(link.start, link.end), texts[i]);
    r->control->select(link.start, link.end);
    EXPECT_EQ((r->control->selectionEffects() & native::effect::link) != 0, active[i]) << link.href;
  }
}

TEST(RichTextView, LinksWithoutAPlaceInTheControlLoseTheirPositions) {
  auto r = render("Hola.\n");
  // The control holds only a few characters, so a link at 100 and a segment at 200 with words it
  // lacks lead to no text there.
  r->writer.links.push_back({100, 105, "https://example.com"});
  r->writer.segments.push_back({200, 203, u"no está en el control"});
  native::mapPositions(*r->control, r->writer, r->document);
  EXPECT_EQ(r->writer.links.back().start, -1);
  EXPECT_EQ(r->writer.links.back().end, -1);
}

TEST(RichTextView, FormulasAreMathZonesInTheControl) {
  auto r = render("Energía: $E = mc^2$.\n");
  const std::u16string text = native::controlText(*r->control);
  // The formula is held as a structure, so its source spelling with the caret must be gone.
  EXPECT_EQ(text.find(u"mc^2"), std::u16string::npos);
  const std::int32_t found = r->control->find(u"E=", 0, -1);
  ASSERT_GE(found, 0);
  r->control->select(found, found + 2);
  EXPECT_NE(r->control->selectionEffects() & native::effect::math, 0u);
  r->control->select(0, 3);
  EXPECT_EQ(r->control->selectionEffects() & native::effect::math, 0u);
}

TEST(RichTextView, ControlTextShowsParagraphsAndCells) {
  auto r = render("| a | b |\n|---|---|\n| c | d |\n\nfin  \nlínea\n");
  // Each cell ends in a tab and each row in a line feed. An empty paragraph follows the table, and
  // the two trailing spaces after "fin" make a line break.
  EXPECT_EQ(native::controlText(*r->control), u"a\tb\t\nc\td\t\n\nfin\nlínea\n");
}

// RTF written by another program (a word processor's export of our sample): lists, tables,
// a picture, hyperlink fields.
TEST(RichTextView, ReadsRtfOfOtherWriters) {
  std::ifstream in(std::string(TESSURO_NATIVE_TEST_DATA) + "/libreoffice-ejemplo.rtf", std::ios::binary);
  std::stringstream rtf;
  rtf << in.rdbuf();
  native::RichEdit control;
  native::streamRtf(control, rtf.str());
  const std::u16string text = native::controlText(control);
  for (const char16_t* part : {u"Negrita con cursiva anidada", u"Lo que necesitas\tDónde encontrarlo", u"Tercero",
                               u"中文", u"😀", u"<script>alert(1)</script>"})
    EXPECT_NE(text.find(part), std::u16string::npos) << base::toUtf8(part);
  EXPECT_EQ(control.content().rows.size(), 4u);
  EXPECT_EQ(control.objectCount(), 1);
  const std::int32_t link = control.find(u"Un enlace", 0, -1, true);
  ASSERT_GE(link, 0);
  // "Un enlace" is 9 characters long.
  control.select(link, link + 9);
  EXPECT_NE(control.selectionEffects() & native::effect::link, 0u);
  const std::vector<native::PageRange> pages = native::measurePages(control, {}, native::a4Page);
  ASSERT_FALSE(pages.empty());
  // The last page must reach the end of the text, or printing would lose its tail.
  EXPECT_EQ(pages.back().end, control.textLength());
}

}  // namespace
