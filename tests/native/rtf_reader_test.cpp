/*
 * Feeds short RTF strings to native::readRtf and checks the Content that comes back. Formats,
 * table rows, pictures and math zones refer to one UTF-16 text by offset, so the expected numbers
 * can be counted by hand from the expected text. The read() helper reports a refused document, and
 * Storage supplies the place where picture bytes go.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "native/rtf_reader.h"

namespace {

using native::Content;

// Counts the requests, so a test can tell how many pictures asked for storage.
struct Storage : native::ObjectCallback {
  int given = 0;
  std::shared_ptr<native::ObjectStorage> newStorage() override {
    ++given;
    return std::make_shared<native::ObjectStorage>();
  }
};

// A refused document is recorded as a failure and becomes an empty Content, so the calling test
// goes on without touching an empty optional.
Content read(const std::string& rtf, native::ObjectCallback* objects = nullptr) {
  std::optional<Content> c = native::readRtf(rtf, objects);
  EXPECT_TRUE(c.has_value()) << rtf;
  return c ? std::move(*c) : Content{};
}

std::string text(const Content& c) { return base::toUtf8(c.text); }

TEST(RtfReader, RefusesWhatIsNotRtf) {
  EXPECT_FALSE(native::readRtf("", nullptr));
  EXPECT_FALSE(native::readRtf("hola", nullptr));
  // A header cut short is refused, whereas blanks and line breaks before a whole one are skipped.
  EXPECT_FALSE(native::readRtf("{\\rt", nullptr));
  EXPECT_TRUE(native::readRtf("  \r\n{\\rtf1 x}", nullptr));
}

TEST(RtfReader, DecodesTextAsRtfReadersDo) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi Caf\\'e9 \\'80}", "Café €"},
      {"{\\rtf1 \\u8364?x}", "€x"},                        // one fallback character skipped
      {"{\\rtf1\\uc2 \\u8364\\'80\\'80x}", "€x"},           // \uc2: two escapes skipped
      {"{\\rtf1\\uc1 \\u8364{\\b x}}", "€x"},               // a group ends the skipping
      {"{\\rtf1 \\u-10179?\\u-8704?}", "😀"},              // surrogate pair, negative values
      {"{\\rtf1 a\\{b\\}c\\\\d\\~e}", "a{b}c\\d\u00A0e"},
      {"{\\rtf1 a\\line b\\tab c\\par d}", "a\vb\tc\rd"},
      {"{\\rtf1 a{\\*\\unknown hidden {deeper}}b}", "ab"},  // ignorable destination
      {"{\\rtf1 a{\\info{\\title T}}{\\stylesheet{x;}}b}", "ab"},
      {"{\\rtf1 a\\unknownword123 b}", "ab"},
      {"{\\rtf1 a\\bin3 {}xb}", "ab"},  // raw bytes of \bin are not text, braces included
      {"{\\rtf1{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 \\'cf\\'f0\\'e8}", "При"},
      {"{\\rtf1\\ansi \\emdash\\bullet\\ldblquote}", "—•“"},
      {"{\\rtf1 sin cierre", "sin cierre"},      // unterminated: what was read stays
      {"{\\rtf1 dentro} fuera", "dentro"},         // nothing after the document's group
  };
  for (const Case& c : cases) EXPECT_EQ(text(read(c.rtf)), c.text) << c.rtf;
}

TEST(RtfReader, CharacterFormatsFollowGroups) {
  // The colour table opens with a bare semicolon, which is entry 0, so \cf1 is red and \highlight2
  // is blue. The text that results is "abcdef".
  const Content c = read(
      "{\\rtf1{\\fonttbl{\\f0 Segoe UI;}{\\f1 Consolas;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "\\fs22 a{\\b\\i\\ul\\strike\\f1\\fs40\\cf1\\highlight2 b}c{\\super d}\\b e\\plain f}");
  // Finds a format by its letter, which works because each letter occurs once in the text.
  auto at = [&](char16_t ch) { return c.formatAt(static_cast<std::uint32_t>(c.text.find(ch))); };
  EXPECT_EQ(at(u'a').effects, 0u);
  EXPECT_EQ(at(u'a').size, 22);
  EXPECT_EQ(at(u'a').font, "Segoe UI");
  // The lambda returns a copy, and binding it to a const reference keeps that copy alive for the
  // checks below.
  const native::CharFormat& b = at(u'b');
  EXPECT_EQ(b.effects, native::effect::bold | native::effect::italic | native::effect::underline | native::effect::strike);
  EXPECT_EQ(b.font, "Consolas");
  EXPECT_EQ(b.size, 40);
  EXPECT_EQ(b.color, 0xFF0000);
  EXPECT_EQ(b.background, 0x0000FF);
  EXPECT_EQ(at(u'c').effects, 0u);  // the group restored the format
  EXPECT_EQ(at(u'd').script, 1);
  // This \b stands outside any inner group, so it lasts until \plain.
  EXPECT_EQ(at(u'e').effects, native::effect::bold);
  EXPECT_EQ(at(u'f').size, 24);  // \plain: the defaults of RTF
}

TEST(RtfReader, ParagraphsAndTablesBecomeBlocks) {
  const Content c = read(
      "{\\rtf1{\\colortbl;\\red241\\green244\\blue239;}\\pard\\li300\\qc\\sa160\\brdrb\\brdrs\\brdrw8 uno\\par"
      "{\\trowd\\trgaph100\\clcbpat1\\cellx2833\\cellx5666 \\pard\\intbl a\\cell b\\cell\\row}"
      "\\pard dos\\par}");
  // Each cell ends in \a and the row in \r. "uno" and its \r take 0 to 3, so the row covers 4 to 8
  // and its exclusive end is 9.
  EXPECT_EQ(c.text, u"uno\ra\ab\a\rdos\r");
  ASSERT_EQ(c.blocks.size(), 3u);
  EXPECT_FALSE(c.blocks[0].row);
  EXPECT_TRUE(c.blocks[1].row);
  EXPECT_FALSE(c.blocks[2].row);
  // A block's index points into paragraphs or into rows, depending on its row flag; the flag has
  // to be checked before the index is used.
  const native::ParaFormat& first = c.paragraphs[c.blocks[0].index].format;
  EXPECT_EQ(first.left, 300);
  EXPECT_EQ(first.align, native::Align::Center);
  EXPECT_EQ(first.after, 160);
  EXPECT_EQ(first.borders[native::Bottom].width, 8);
  const native::Row& row = c.rows[c.blocks[1].index];
  EXPECT_EQ(row.start, 4u);
  EXPECT_EQ(row.end, 9u);
  EXPECT_EQ(row.gap, 100);
  ASSERT_EQ(row.cells.size(), 2u);
  // \cellx gives a cell's right edge, not its width: both cells are 2833 wide, so the second edge
  // is 5666.
  EXPECT_EQ(row.cells[0].right, 2833);
  EXPECT_EQ(row.cells[1].right, 5666);
  // Colour 1 is 241, 244, 239, or F1, F4, EF in hex. \clcbpat1 applies only to the next \cellx, so
  // the second cell stays without shading.
  EXPECT_EQ(row.cells[0].shading, 0xF1F4EF);
  EXPECT_EQ(row.cells[1].shading, native::noColor);
}

TEST(RtfReader, PicturesNeedStorage) {
  const std::string rtf =
      "{\\rtf1 a{\\pict\\dibitmap0\\picw1\\pich1\\picwgoal300\\pichgoal450 "
      "28000000010000000100000001001800000000000400000000000000000000000000000000000000ff000000}b}";
  EXPECT_EQ(read(rtf).text, u"ab");  // without storage the control keeps no picture
  Storage storage;
  const Content c = read(rtf, &storage);
  EXPECT_EQ(storage.given, 1);
  // A picture takes one character of the text, U+FFFC, which puts it at 1 and moves "b" to 2.
  EXPECT_EQ(c.text, u"a\uFFFCb");
  ASSERT_EQ(c.pictures.size(), 1u);
  EXPECT_EQ(c.pictures[0].position, 1u);
  // The size comes from \picwgoal and \pichgoal, not from the 1 by 1 of \picw and \pich.
  EXPECT_EQ(c.pictures[0].width, 300);
  EXPECT_EQ(c.pictures[0].height, 450);
  // Counts decoded bytes: two hex digits make one.
  EXPECT_EQ(c.pictures[0].storage->bytes.size(), 44u);
}

TEST(RtfReader, HyperlinkFieldsShowTheirResultAsALink) {
  const Content c = read("{\\rtf1 a{\\field{\\*\\fldinst{HYPERLINK \"https://x.org\"}}{\\fldrslt{enlace}}}b}");
  // The field's instruction stays out of the text. "enlace" takes 1 to 6, so the checks look at
  // both of its ends and at the neighbours, 0 and 7.
  EXPECT_EQ(c.text, u"aenlaceb");
  EXPECT_EQ(c.formatAt(0).effects & native::effect::link, 0u);
  EXPECT_NE(c.formatAt(1).effects & native::effect::link, 0u);
  EXPECT_NE(c.formatAt(6).effects & native::effect::link, 0u);
  EXPECT_EQ(c.formatAt(7).effects & native::effect::link, 0u);
}

TEST(RtfReader, MathZonesKeepTheirStructure) {
  const Content c = read(
      "{\\rtf1 x {\\mmath{\\*\\moMathPara{\\*\\moMath\\f2 {\\mr E}{\\mr =}"
      "{\\mf{\\mfPr{\\mtype noBar}}{\\mnum {\\mr a}}{\\mden {\\mrad{\\mradPr{\\mdegHide on}}{\\mdeg }{\\me {\\mr \\mnor sin}}}}}}}} y\\par}");
  // Property values such as "noBar" and "on" are left out of the text. "E" is at 2, "=" at 3, "a"
  // at 4 and "sin" at 5 to 7, so the zone ends at 8.
  EXPECT_EQ(c.text, u"x E=asin y\r");
  ASSERT_EQ(c.zones.size(), 1u);
  const native::MathZone& z = c.zones[0];
  EXPECT_TRUE(z.display);
  EXPECT_EQ(z.start, 2u);
  EXPECT_EQ(z.end, 8u);
  for (std::uint32_t i = z.start; i < z.end; ++i) EXPECT_NE(c.formatAt(i).effects & native::effect::math, 0u);
  EXPECT_EQ(c.formatAt(1).effects & native::effect::math, 0u);
  const auto& nodes = z.nodes;
  // The nodes lie in one flat array with the root first, and children are indices into that array.
  ASSERT_EQ(nodes[0].children.size(), 3u);  // E, =, the fraction
  const native::MathNode& fraction = nodes[nodes[0].children[2]];
  EXPECT_EQ(fraction.kind, native::MathKind::Fraction);
  ASSERT_NE(fraction.property("type"), nullptr);
  EXPECT_EQ(*fraction.property("type"), u"noBar");
  ASSERT_EQ(fraction.children.size(), 2u);
  EXPECT_EQ(nodes[fraction.children[0]].role, "num");
  const native::MathNode& den = nodes[fraction.children[1]];
  EXPECT_EQ(den.role, "den");
  const native::MathNode& radical = nodes[den.children[0]];
  EXPECT_EQ(radical.kind, native::MathKind::Radical);
  EXPECT_EQ(*radical.property("degHide"), u"on");
  // Child 0 of the radical is its degree, present though empty and hidden, so the radicand is
  // child 1.
  const native::MathNode& radicand = nodes[radical.children[1]];
  const native::MathNode& run = nodes[radicand.children[0]];
  EXPECT_EQ(run.kind, native::MathKind::Run);
  // Comes from \mnor, which marks the run as normal text.
  EXPECT_TRUE(run.upright);
  EXPECT_EQ(c.text.substr(run.start, run.end - run.start), u"sin");
}

TEST(RtfReader, DeepNestingIsBoundedAndTextAfterItSurvives) {
  // The text inside the excessive nesting is dropped, but its closing braces must still be
  // counted: otherwise "b" would fall inside a dropped group or after the document's end.
  std::string rtf = "{\\rtf1 a";
  for (int i = 0; i < 100000; ++i) rtf += "{";
  rtf += "profundo";
  for (int i = 0; i < 100000; ++i) rtf += "}";
  rtf += "b}";
  EXPECT_EQ(read(rtf).text, u"ab");

  // 500 levels are still read in full, so the limit lies somewhere above that.
  std::string shallow = "{\\rtf1 ";
  for (int i = 0; i < 500; ++i) shallow += "{";
  shallow += "visible";
  for (int i = 0; i < 500; ++i) shallow += "}";
  EXPECT_EQ(read(shallow + "}").text, u"visible");
}

}  // namespace
