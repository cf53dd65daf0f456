/*
 * Pins the exact output of the RTF, MathML and OMML formula writers. One table sends formula
 * source through the parser and compares each writer's string with the expected bytes. A second
 * test builds trees by hand, to reach absent children, an unknown kind and an unknown accent name.
 * The last test walks the accent table itself, so a row added there is checked with no edit here.
 * Each test builds its own trees, so they can run in any order.
 */
#include "md/math/serialize.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/utf.h"
#include "md/math/accents.h"
#include "md/math/parser.h"

namespace {

using md::math::Expr;
using md::math::Kind;

// One formula and what each writer must make of it. A null pointer skips that writer, whereas an
// empty string is a real expectation of no output, as \displaystyle has for RTF and OMML.
struct Forms {
  const char* formula;
  const char* rtf;  // nullptr: not checked here
  const char* mathml;
  const char* omml;
};

TEST(MathSerializers, EveryFormMatchesByteForByte) {
  const std::vector<Forms> cases = {
      {"x^2", R"({\msSup{\me {\mr x}}{\msup {\mr 2}}})", "<msup><mi>x</mi><mn>2</mn></msup>",
       R"(<m:sSup><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e><m:sup><m:r><m:t xml:space="preserve">2</m:t></m:r></m:sup></m:sSup>)"},
      {"x_i^2", R"({\msSubSup{\me {\mr x}}{\msub {\mr i}}{\msup {\mr 2}}})",
       "<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup>",
       R"(<m:sSubSup><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e><m:sub><m:r><m:t xml:space="preserve">i</m:t></m:r></m:sub><m:sup><m:r><m:t xml:space="preserve">2</m:t></m:r></m:sup></m:sSubSup>)"},
      {"x_i", R"({\msSub{\me {\mr x}}{\msub {\mr i}}})", "<msub><mi>x</mi><mi>i</mi></msub>",
       R"(<m:sSub><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e><m:sub><m:r><m:t xml:space="preserve">i</m:t></m:r></m:sub></m:sSub>)"},
      {"\\frac{a}{b}", R"({\mf{\mnum {\mr a}}{\mden {\mr b}}})", "<mfrac><mi>a</mi><mi>b</mi></mfrac>",
       R"(<m:f><m:num><m:r><m:t xml:space="preserve">a</m:t></m:r></m:num><m:den><m:r><m:t xml:space="preserve">b</m:t></m:r></m:den></m:f>)"},
      {"\\binom{n}{k}", R"({\md{\mdPr{\mbegChr (}{\mendChr )}}{\me {\mf{\mfPr{\mtype noBar}}{\mnum {\mr n}}{\mden {\mr k}}}}})",
       R"(<mrow><mo fence="true" stretchy="true">(</mo><mfrac linethickness="0"><mi>n</mi><mi>k</mi></mfrac><mo fence="true" stretchy="true">)</mo></mrow>)",
       R"~(<m:d><m:dPr><m:begChr m:val="("/><m:endChr m:val=")"/></m:dPr><m:e><m:f><m:fPr><m:type m:val="noBar"/></m:fPr><m:num><m:r><m:t xml:space="preserve">n</m:t></m:r></m:num><m:den><m:r><m:t xml:space="preserve">k</m:t></m:r></m:den></m:f></m:e></m:d>)~"},
      {"\\sqrt{x}", R"({\mrad{\mradPr{\mdegHide on}}{\mdeg }{\me {\mr x}}})", "<msqrt><mi>x</mi></msqrt>",
       R"(<m:rad><m:radPr><m:degHide m:val="1"/></m:radPr><m:deg></m:deg><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e></m:rad>)"},
      {"\\sqrt[3]{x}", R"({\mrad{\mradPr}{\mdeg {\mr 3}}{\me {\mr x}}})", "<mroot><mi>x</mi><mn>3</mn></mroot>",
       R"(<m:rad><m:deg><m:r><m:t xml:space="preserve">3</m:t></m:r></m:deg><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e></m:rad>)"},
      {"a-b", R"({\mr a}{\mr \u8722?}{\mr b})", "<mrow><mi>a</mi><mo>−</mo><mi>b</mi></mrow>", nullptr},
      {"\\sin x", R"({\mr \mnor sin}{\mr x})", "<mrow><mtext>sin</mtext><mi>x</mi></mrow>",
       R"(<m:r><m:rPr><m:nor/></m:rPr><m:t xml:space="preserve">sin</m:t></m:r><m:r><m:t xml:space="preserve">x</m:t></m:r>)"},
      {"\\mathbf{v}", R"({\mr \mnor \b v})", R"(<mtext mathvariant="bold">v</mtext>)",
       R"(<m:r><m:rPr><m:nor/><m:sty m:val="b"/></m:rPr><m:t xml:space="preserve">v</m:t></m:r>)"},
      {"\\mathit{\\mathbf{v}}", R"({\mr v})", "<mi>v</mi>", R"(<m:r><m:t xml:space="preserve">v</m:t></m:r>)"},
      {"\\mathit{v}", R"({\mr v})", "<mi>v</mi>", nullptr},
      {"\\mathsf{x}", R"({\mr \mnor x})", "<mtext>x</mtext>", nullptr},
      {"\\hat{x}", R"({\macc{\maccPr{\mchr \u770?}}{\me {\mr x}}})",
       R"(<mover accent="true"><mi>x</mi><mo stretchy="true">ˆ</mo></mover>)",
       "<m:acc><m:accPr><m:chr m:val=\"\u0302\"/></m:accPr><m:e><m:r><m:t xml:space=\"preserve\">x</m:t></m:r></m:e></m:acc>"},
      {"\\underline{x}", R"({\mbar{\mbarPr{\mpos bot}}{\me {\mr x}}})",
       R"(<munder accent="true"><mi>x</mi><mo stretchy="true">¯</mo></munder>)",
       R"(<m:bar><m:barPr><m:pos m:val="bot"/></m:barPr><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e></m:bar>)"},
      {"\\overline{x}", R"({\mbar{\mbarPr{\mpos top}}{\me {\mr x}}})",
       R"(<mover accent="true"><mi>x</mi><mo stretchy="true">¯</mo></mover>)", nullptr},
      {"\\vec{v}", R"({\macc{\maccPr{\mchr \u8407?}}{\me {\mr v}}})",
       R"(<mover accent="true"><mi>v</mi><mo stretchy="true">→</mo></mover>)", nullptr},
      {"\\dot{x}", R"({\macc{\maccPr{\mchr \u775?}}{\me {\mr x}}})",
       R"(<mover accent="true"><mi>x</mi><mo stretchy="true">˙</mo></mover>)", nullptr},
      {"\\ddot{x}", R"({\macc{\maccPr{\mchr \u776?}}{\me {\mr x}}})",
       R"(<mover accent="true"><mi>x</mi><mo stretchy="true">¨</mo></mover>)",
       "<m:acc><m:accPr><m:chr m:val=\"\u0308\"/></m:accPr><m:e><m:r><m:t xml:space=\"preserve\">x</m:t></m:r></m:e></m:acc>"},
      {"\\left\\{ x \\right\\}", R"({\md{\mdPr{\mbegChr \{}{\mendChr \}}}{\me {\mr x}}})",
       R"(<mrow><mo fence="true" stretchy="true">{</mo><mi>x</mi><mo fence="true" stretchy="true">}</mo></mrow>)", nullptr},
      {"\\left. x \\right|", R"({\md{\mdPr{\mbegChr }{\mendChr |}}{\me {\mr x}}})",
       R"(<mrow><mo fence="true" stretchy="true"></mo><mi>x</mi><mo fence="true" stretchy="true">|</mo></mrow>)",
       R"(<m:d><m:dPr><m:begChr m:val=""/><m:endChr m:val="|"/></m:dPr><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e></m:d>)"},
      {"\\left\\langle x \\right.", R"({\md{\mdPr{\mbegChr \u10216?}{\mendChr }}{\me {\mr x}}})", nullptr,
       R"(<m:d><m:dPr><m:begChr m:val="⟨"/><m:endChr m:val=""/></m:dPr><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e></m:d>)"},
      {"\\left< x \\right>", nullptr,
       R"(<mrow><mo fence="true" stretchy="true">&lt;</mo><mi>x</mi><mo fence="true" stretchy="true">&gt;</mo></mrow>)",
       R"(<m:d><m:dPr><m:begChr m:val="&lt;"/><m:endChr m:val="&gt;"/></m:dPr><m:e><m:r><m:t xml:space="preserve">x</m:t></m:r></m:e></m:d>)"},
      {"a<b", R"({\mr a}{\mr <}{\mr b})", "<mrow><mi>a</mi><mo>&lt;</mo><mi>b</mi></mrow>",
       R"(<m:r><m:t xml:space="preserve">a</m:t></m:r><m:r><m:t xml:space="preserve">&lt;</m:t></m:r><m:r><m:t xml:space="preserve">b</m:t></m:r>)"},
      {"\\text{x & \"y\" 'z'}", R"({\mr \mnor x & "y" 'z'})", "<mtext>x &amp; &quot;y&quot; &apos;z&apos;</mtext>",
       R"(<m:r><m:rPr><m:nor/></m:rPr><m:t xml:space="preserve">x &amp; &quot;y&quot; &apos;z&apos;</m:t></m:r>)"},
      {"\\alpha", R"({\mr \u945?})", "<mi>α</mi>", nullptr},
      {"\\sum", nullptr, "<mo>∑</mo>", nullptr},
      {"\\infty", nullptr, "<mo>∞</mo>", nullptr},
      {"\\partial\\nabla\\to", nullptr, "<mrow><mo>∂</mo><mo>∇</mo><mo>→</mo></mrow>", nullptr},
      {"\\mathbb{R}", nullptr, "<mi>ℝ</mi>", nullptr},
      {"é", R"({\mr \u233?})", "<mi>é</mi>", nullptr},
      {"12", R"({\mr 1}{\mr 2})", "<mrow><mn>1</mn><mn>2</mn></mrow>", nullptr},
      {"\\{\\text{\\\\}", R"({\mr \{}{\mr \mnor \\})", "<mrow><mo>{</mo><mtext>\\</mtext></mrow>", nullptr},
      {"\\qquad", R"({\mr \u8195?\u8195?})", "<mo>\u2003\u2003</mo>", nullptr},
      {"\\displaystyle", "", "<mrow></mrow>", ""},
      {"\\text{}", R"({\mr \mnor })", "<mtext></mtext>", R"(<m:r><m:rPr><m:nor/></m:rPr><m:t xml:space="preserve"></m:t></m:r>)"},
      {"😀", R"({\mr \u-10179?\u-8704?})", "<mo>😀</mo>", R"(<m:r><m:t xml:space="preserve">😀</m:t></m:r>)"},
  };
  for (const Forms& c : cases) {
    // Every row fails at the same three comparisons below, so the trace is what tells which
    // formula was at fault.
    SCOPED_TRACE(c.formula);
    // One tree feeds all three writers, so a writer that changed its input would show up in the
    // comparisons after it.
    const auto tree = md::math::Parser(c.formula).parse();
    if (c.rtf) {
      EXPECT_EQ(md::math::rtf(*tree), c.rtf);
    }
    if (c.mathml) {
      EXPECT_EQ(md::math::mathml(*tree), c.mathml);
    }
    if (c.omml) {
      EXPECT_EQ(md::math::omml(*tree), c.omml);
    }
  }
}

// The writers only pass trees from the parser, but a tree with missing or empty slots must
// still serialise, with nothing in their place.
TEST(MathSerializers, MissingSlotsWriteNothing) {
  // A new Expr has no children, so both slots of the fraction are absent, not just empty. RTF and
  // OMML still write the numerator and denominator wrappers with nothing inside. MathML tells the
  // two apart by position alone and has no wrapper to write, so a bare mfrac is left.
  Expr fraction;
  fraction.kind = Kind::Fraction;
  EXPECT_EQ(md::math::rtf(fraction), R"({\mf{\mnum }{\mden }})");
  EXPECT_EQ(md::math::mathml(fraction), "<mfrac></mfrac>");
  EXPECT_EQ(md::math::omml(fraction), "<m:f><m:num></m:num><m:den></m:den></m:f>");

  // The kind is left at its default, which the expected mrow shows to be written as a row. Its
  // three children are a null slot, the fraction from above and an empty node of unknown kind. The
  // null one leaves no trace in the output, while the other two each write their element.
  Expr row;
  row.children.push_back(nullptr);
  // This moves from fraction, so checks that read it have to stay above this line.
  row.children.push_back(std::make_unique<Expr>(std::move(fraction)));
  row.children.push_back(std::make_unique<Expr>());
  row.children.back()->kind = static_cast<Kind>(99);  // an unknown kind behaves as a row
  EXPECT_EQ(md::math::mathml(row), "<mrow><mfrac></mfrac><mrow></mrow></mrow>");

  Expr accent;
  accent.kind = Kind::Accent;
  accent.text = u"squiggle";  // a name no accent record has is refused, never drawn as another accent
  // Each writer is tried separately, because one that accepted the name would draw a wrong mark
  // while the other two refused it.
  EXPECT_THROW(md::math::rtf(accent), std::runtime_error);
  EXPECT_THROW(md::math::mathml(accent), std::runtime_error);
  EXPECT_THROW(md::math::omml(accent), std::runtime_error);
  // The same node is accepted once its text is a known name, which shows that the name alone
  // caused the refusals. Its body slot is still missing, so \me stays empty. The mark is 770,
  // U+0302, the same one \hat has in the table above.
  accent.text = u"widehat";
  EXPECT_EQ(md::math::rtf(accent), R"({\macc{\maccPr{\mchr \u770?}}{\me }})");
}

// Every name of the accent table parses and is drawn by all three serializers.
TEST(MathSerializers, EveryAccentNameIsParsedAndDrawn) {
  for (const md::math::AccentCommand& accent : md::math::kAccents) {
    for (const std::u16string_view name : accent.names) {
      // An empty entry names no command. It would give the source \{x}, which starts with an
      // escaped brace and not with an accent.
      if (name.empty()) continue;
      // The table holds UTF-16 names while the parser is given UTF-8. The name hat, for example,
      // gives \hat{x}.
      const std::string source = std::string("\\").append(base::toUtf8(name)).append("{x}");
      md::math::Parser parser(source);
      const auto tree = parser.parse();
      // ASSERT leaves the whole test at the first name with a wrong kind, so later names are not
      // tried until that one is mended.
      ASSERT_EQ(tree->kind, Kind::Accent) << source;
      EXPECT_NE(md::math::rtf(*tree).find(accent.barPosition ? "\\mbar" : "\\macc"), std::string::npos) << source;
      EXPECT_NE(md::math::mathml(*tree).find(accent.mathmlElement), std::string::npos) << source;
      EXPECT_NE(md::math::omml(*tree).find(accent.barPosition ? "<m:bar>" : "<m:acc>"), std::string::npos) << source;
    }
  }
}

}  // namespace
