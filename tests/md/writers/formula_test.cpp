#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "md/document.h"
#include "md/math/serialize.h"
#include "md/writers/formula.h"
#include "md/writers/html.h"
#include "md/writers/rtf.h"
#include "md/writers/word.h"

namespace {

// One parse of a document's formulas serves every writer: each span finds its own tree, a
// span that does not parse finds none, any other node finds none; and the writers write from
// these trees what they write when they parse each formula themselves.
TEST(Formulas, EachSpanHasItsTreeAndTheWritersReadThem) {
  md::Document document = md::parse("a $x^2$ b $\\raro$\n\n$$\\frac{1}{2}$$\n\n- $y$ **$z_1$**\n\n" + std::string(50, 'w') + " $x^2$\n");
  const md::Formulas formulas(document);
  std::vector<std::string> seen;
  md::walk(
      document.root(),
      [&](const md::Node& n, std::size_t) {
        const md::math::Expr* tree = formulas.tree(n);
        if (n.isSpan(md::span::LatexMath) || n.isSpan(md::span::LatexMathDisplay)) {
          seen.push_back(tree ? md::math::mathml(*tree) : "-");
        } else {
          EXPECT_EQ(tree, nullptr);
        }
        return true;
      },
      [](const md::Node&, std::size_t) {});
  EXPECT_EQ(seen, (std::vector<std::string>{"<msup><mi>x</mi><mn>2</mn></msup>", "-", "<mfrac><mn>1</mn><mn>2</mn></mfrac>",
                                            "<mi>y</mi>", "<msub><mi>z</mi><mn>1</mn></msub>",
                                            "<msup><mi>x</mi><mn>2</mn></msup>"}));

  EXPECT_EQ(md::writeHtml(document, nullptr, "t", &formulas), md::writeHtml(document, nullptr, "t"));
  EXPECT_EQ(md::writeRtf(document, nullptr, 8500, &formulas).rtf, md::writeRtf(document, nullptr, 8500).rtf);
  EXPECT_EQ(md::writeDocx(document, nullptr, {.formulas = &formulas}), md::writeDocx(document, nullptr));
}

}  // namespace
