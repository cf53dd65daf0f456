/*
 * Checks the Markdown parser through the tree it builds. Most cases go through body, which parses
 * a string and passes the single document block to shape, and the resulting line of text is
 * compared with the expected one. Attributes that shape does not print, such as levels, alignment,
 * task marks and link targets, are read from the nodes directly. Further tests cover character
 * references, plain text, slugs and inputs meant to exhaust the stack or upset the callbacks. Each
 * test parses its own input, so their order does not matter.
 */
#include "md/document.h"
#include "md/entities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace std::string_literals;
using md::Kind;
using md::Node;
namespace block = md::block;
namespace span = md::span;
namespace text = md::text;

// A compact rendering of a tree, so expectations read like the tree they describe:
// blocks and spans as NAME(children...), text as "..." (code text as `...`).
std::string shape(const Node& top) {
  // Indexed by the node's type, so the order has to follow the values in md::block. The two
  // footnote blocks have no name here and must be handled before the lookup.
  static const char* const blocks[] = {"DOC", "QUOTE", "UL", "OL", "LI", "HR", "H", "CODE",
                                       "HTML", "P", "TABLE", "THEAD", "TBODY", "TR", "TH", "TD"};
  // The same holds for md::span. FootnoteRef has no name here and returns before the lookup.
  static const char* const spans[] = {"EM", "STRONG", "A", "IMG", "CODE", "DEL", "MATH", "DMATH"};
  std::string out;
  md::walk(
      top,
      [&](const Node& n, std::size_t) {
        // Separates siblings. Nothing is added at the very start or right after an opening
        // bracket, so a first child touches its parent's bracket. A text that ends in a bracket
        // cannot mislead this test, because its closing quote comes last.
        if (!out.empty() && out.back() != '(') out += ' ';
        if (n.kind == Kind::Text) {
          const char quote = n.type == text::Code ? '`' : '"';
          out.append(1, quote).append(n.text()).append(1, quote);
          return false;
        }
        if (n.isSpan(span::FootnoteRef)) {
          // For a reference, number is the note it points to and bytes tells repeated references
          // apart. The first mention prints as REF1 and the second one of the same note as REF1:1.
          out += "REF" + std::to_string(n.number) + (n.bytes != 0 ? ":" + std::to_string(n.bytes) : "");
          return false;
        }
        if (n.isBlock(block::Footnotes)) {
          out += "NOTES(";
        } else if (n.isBlock(block::Footnote)) {
          // For a note, bytes is how many references point to it, so a note mentioned twice prints
          // as NOTE1x2.
          out += "NOTE" + std::to_string(n.number) + "x" + std::to_string(n.bytes) + "(";
        } else {
          out += n.kind == Kind::Block ? blocks[n.type] : spans[n.type];
          out += '(';
        }
        return true;
      },
      [&](const Node& n, std::size_t) {
        // Closes exactly the nodes that opened a bracket. Text and note references wrote none, so
        // this condition must change together with the early returns above.
        if (n.kind != Kind::Text && !n.isSpan(span::FootnoteRef)) out += ')';
      });
  return out;
}

// The document's blocks, below root -> DOC.
std::string body(const std::string& markdown) {
  const md::Document doc = md::parse(markdown);
  // A wrong count is recorded and the test goes on. With no child at all, at(0) then throws
  // instead of reading past the end.
  EXPECT_EQ(doc.root().children().size(), 1u);
  return shape(doc.root().children().at(0));
}

TEST(Parse, EmptyTextGivesRootWithEmptyDoc) {
  const md::Document doc = md::parse("");
  EXPECT_TRUE(doc.root().isBlock(block::Doc));
  // ASSERT, because the lines below index the first child without a check.
  ASSERT_EQ(doc.root().children().size(), 1u);
  EXPECT_TRUE(doc.root().children()[0].isBlock(block::Doc));
  EXPECT_TRUE(doc.root().children()[0].children().empty());
  EXPECT_TRUE(doc.headings.empty());
}

TEST(Parse, TreeShapes) {
  struct Case {
    const char* markdown;
    const char* tree;
  };
  // The line end inside a fence is a text node of its own, hence the separate `\n`. Formula fences
  // are matched by the exact word: math, latex and tex give DMATH, while Math and math2 stay CODE.
  // Items of a tight list still hold a P. In a table cell a\|b loses its backslash, because the
  // pipe is escaped for the table, but a code span outside a table keeps it.
  const Case cases[] = {
      {"a *b* c", R"(DOC(P("a " EM("b") " c")))"},
      {"# T\n", R"(DOC(H("T")))"},
      {"- a", R"(DOC(UL(LI(P("a")))))"},
      {"- a\n  > q\n", R"(DOC(UL(LI(P("a") QUOTE(P("q"))))))"},
      {"- a\n\n- b", R"(DOC(UL(LI(P("a")) LI(P("b")))))"},
      {"```math\nx^2\n```\n", "DOC(P(DMATH(`x^2` `\n`)))"},
      {"```Math\nx\n```\n", "DOC(CODE(`x` `\n`))"},
      {"```math2\nx\n```\n", "DOC(CODE(`x` `\n`))"},
      // The reader page's other formula fences.
      {"```latex\nx^2\n```\n", "DOC(P(DMATH(`x^2` `\n`)))"},
      {"~~~tex\nx\n~~~\n", "DOC(P(DMATH(`x` `\n`)))"},
      {"$x$ and $$y$$", R"(DOC(P(MATH("x") " and " DMATH("y"))))"},
      {"<b>x</b><!-- c -->", R"(DOC(P(STRONG("x"))))"},
      {"a  \nb\nc", "DOC(P(\"a\" \"\n\" \"b\" \"\n\" \"c\"))"},
      {"~~x~~ `c`", R"(DOC(P(DEL("x") " " CODE(`c`))))"},
      {"| a |\n|---|\n| `a\\|b` |\n", "DOC(TABLE(THEAD(TR(TH(\"a\"))) TBODY(TR(TD(CODE(`a|b`))))))"},
      {"`a\\|b`", "DOC(P(CODE(`a\\|b`)))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(body(c.markdown), c.tree) << c.markdown;
  }
}

TEST(Parse, BlockAttributes) {
  const md::Document doc = md::parse(
      "## Dos\n\n3. x\n\n- [x] done\n- [ ] todo\n- plain\n\n"
      "| l | c | r | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n\n```c++ extra words\ncode\n```\n");
  const auto& blocks = doc.root().children().at(0).children();
  // The blocks are, in order, the heading, the ordered list, the task list, the table and the code
  // block. The fixed indices below depend on this count.
  ASSERT_EQ(blocks.size(), 5u);

  EXPECT_EQ(blocks[0].level, 2u);

  EXPECT_TRUE(blocks[1].isBlock(block::Ol));
  EXPECT_EQ(blocks[1].start(), 3u);
  EXPECT_TRUE(blocks[1].tight);

  const auto& items = blocks[2].children();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].task && items[0].checked);
  EXPECT_TRUE(items[1].task && !items[1].checked);
  EXPECT_FALSE(items[2].task || items[2].checked);
  // The task mark lives only in the flags; it must not remain in the item's text.
  EXPECT_EQ(shape(items[0]), R"(LI(P("done")))");

  const Node& table = blocks[3];
  EXPECT_EQ(table.columns(), 4u);
  const Node& head = table.children().at(0).children().at(0);
  // The columns are left, centre, right and unmarked, and the formula gives 1, 2, 3 and 0 for
  // them: (0 + 1) % 4 = 1 up to (3 + 1) % 4 = 0. A column without colons thus has align 0.
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(head.children().at(i).align, (i + 1) % 4) << i;

  EXPECT_EQ(blocks[4].href(), "c++");  // the language word, not the whole info string
  EXPECT_EQ(blocks[0].start(), 1u);    // fresh nodes start at 1
}

TEST(Parse, LinkAndImageAttributesDecodeEntities) {
  const md::Document doc =
      md::parse("[t](https://e.com/?a=1&amp;b=2 \"T&eacute;\") ![alt *x*](p&#x2e;png)");
  const Node& p = doc.root().children().at(0).children().at(0);
  const Node& link = p.children().at(0);
  EXPECT_TRUE(link.isSpan(span::A));
  EXPECT_EQ(link.href(), "https://e.com/?a=1&b=2");
  EXPECT_EQ(link.title(), "Té");
  // Index 1 is the text node for the space between the link and the image.
  const Node& image = p.children().at(2);
  EXPECT_TRUE(image.isSpan(span::Img));
  EXPECT_EQ(image.href(), "p.png");
  // The alternative text is kept as child nodes, so emphasis inside it is parsed and loses its
  // marks here.
  EXPECT_EQ(md::plain(image), "alt x");
}

TEST(Parse, CharacterReferences) {
  struct Case {
    const char* reference;
    const char* decoded;
  };
  // Zero, surrogates and values above U+10FFFF all decode to U+FFFD, whose bytes are EF BF BD. An
  // unknown name comes back unchanged.
  const Case cases[] = {
      {"&amp;", "&"},
      {"&#x41;", "A"},
      {"&#X41;", "A"},
      {"&#65;", "A"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},  // two code points
      {"&nosuch;", "&nosuch;"},
      {"&AElig;", "\xC3\x86"},
      {"&zwnj;", "\xE2\x80\x8C"},
  };
  for (const auto& c : cases) {
    std::string direct;
    md::decodeReference(c.reference, direct);
    EXPECT_EQ(direct, c.decoded) << c.reference;
    // The same through the parser, as an entity text node.
    const md::Document doc = md::parse(std::string("x") + c.reference);
    const Node& p = doc.root().children().at(0).children().at(0);
    // The leading x is node 0, so the reference must form a node of its own at index 1. Even
    // &nosuch; is typed as an entity, since it has the form of one.
    ASSERT_EQ(p.children().size(), 2u) << c.reference;
    EXPECT_EQ(p.children()[1].type, text::Entity) << c.reference;
    EXPECT_EQ(p.children()[1].text(), c.decoded) << c.reference;
  }
}

TEST(Parse, NamedReferenceTableIsCompleteAndSorted) {
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < md::kNamedReferenceCount; ++i) {
    const auto& e = md::kNamedReferences[i];
    // Only names that stand for two code points, such as &NotEqualTilde;, have a nonzero second
    // value.
    if (e.second != 0) ++pairs;
    if (i > 0) {
      // Strictly less, so a duplicate name fails as well as a misplaced one. The order is by
      // bytes, with capitals before small letters.
      EXPECT_LT(std::strcmp(md::kNamedReferences[i - 1].name, e.name), 0) << e.name;
    }
    // Every entry must be found again by the lookup.
    std::string out;
    md::decodeReference(e.name, out);
    // A failed lookup returns its input unchanged, as &nosuch; does above, so any other output
    // means the entry was found.
    EXPECT_NE(out, e.name) << e.name;
  }
  EXPECT_EQ(pairs, 93u);
  // Numbers too long for md4c's own entity rule still decode safely when called directly.
  std::string big;
  // The number does not fit in 64 bits. A digit loop that let it wrap could land on some valid
  // character instead of U+FFFD.
  md::decodeReference("&#99999999999999999999;", big);
  EXPECT_EQ(big, "\xEF\xBF\xBD");
}

TEST(Parse, NulByteBecomesReplacementCharacter) {
  // The explicit length keeps the NUL; without it the string would end after the a.
  const md::Document doc = md::parse(std::string("a\0b", 3));
  // The literal is split before b because b is a hex digit and would otherwise be read as part of
  // the \xBD escape.
  EXPECT_EQ(md::plain(doc.root()), "a\xEF\xBF\xBD" "b");
}

TEST(Plain, BreaksAndNesting) {
  const md::Document doc = md::parse("**a** `b`  \nc\nd &amp; e");
  // The two spaces before the first line end make a hard break, which stays a newline. The second
  // line end is a soft break and becomes a space.
  EXPECT_EQ(md::plain(doc.root()), "a b\nc d & e");
}

TEST(Slug, Cases) {
  struct Case {
    const char* heading;
    const char* id;
  };
  // Letters are lowered, ASCII punctuation other than _ and - is dropped, and each space becomes
  // its own hyphen, so two spaces give two. Characters beyond ASCII stay, which is why ¿ survives
  // while ? goes. A tab is dropped and leaves no hyphen. When nothing remains, the result is the
  // fixed word seccion.
  const Case cases[] = {
      {"Hello, World", "hello-world"},
      {"¿Qué?", "¿qué"},
      {"!!!", "seccion"},
      {"", "seccion"},
      {"a  b", "a--b"},
      {" x_y-Z9\t", "-x_y-z9"},
  };
  for (const auto& c : cases) EXPECT_EQ(md::slug(c.heading), c.id) << c.heading;
}

// Hostile shapes: deep nesting, unclosed markers, invalid bytes. Parsing, walking, plain text
// and destruction must all finish without exhausting the stack.
TEST(Parse, HostileInputs) {
  const std::size_t n = 100000;
  struct Case {
    const char* name;
    std::string markdown;
    // The least depth the tree must reach, or 0 where none is demanded. A nonzero value also marks
    // the inputs whose innermost text is the word deep.
    std::size_t minDepth;
  };
  std::string lists;
  for (std::size_t i = 0; i < n; ++i) lists += "- ";
  std::string invalid;
  for (int i = 0; i < 256; ++i) invalid += static_cast<char>(i);
  // The last input contains NUL bytes. Its s suffix applies to the joined literal and keeps the
  // full length, where a plain C string would be cut at the first NUL.
  const Case cases[] = {
      {"nested quotes", std::string(n, '>') + " deep", n},
      {"nested lists", lists + "deep", n},
      {"unclosed brackets", std::string(n, '['), 0},
      {"unclosed emphasis", std::string(n, '*') + "x", 0},
      {"alternating emphasis", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "*_";
         return s + "x";
       }(), 0},
      {"invalid bytes", invalid + invalid, 0},
      // md4c reports one leave more than it entered for this one.
      {"unbalanced callbacks", "# T\n-|\n|b`at&&dzigraem5B [l](u \"t&mp; &#\0(\0\0\4mp; &#6t&p3;&eacute;\") "
                               "![i]([)ute;\") !Si](s)\n"s, 0},
  };
  for (const auto& c : cases) {
    // Destroyed at the end of each pass, so releasing a tree 100000 levels deep is part of the
    // test.
    const md::Document doc = md::parse(c.markdown);
    std::size_t depth = 0;
    md::walk(
        doc.root(),
        [&](const Node&, std::size_t d) {
          depth = std::max(depth, d);
          return true;
        },
        [](const Node&, std::size_t) {});
    // Each marker must give at least one level, so a parser that capped or flattened the nesting
    // would fail here.
    EXPECT_GE(depth, c.minDepth) << c.name;
    const std::string text = md::plain(doc.root());
    if (c.minDepth > 0) {
      EXPECT_NE(text.find("deep"), std::string::npos) << c.name;  // the deepest text is kept
    }
  }
}

// What the reader page reads beyond md4c: notes, its formula rule, GitHub's table rule.
TEST(Parse, ReaderPageDialect) {
  struct Case {
    const char* markdown;
    const char* tree;
  };
  // Text is split wherever the parser replaced or turned down something, so a dollar that opens no
  // formula and each emoji are nodes of their own. NOTES comes after all other blocks, even when
  // text follows the definition, as "After." does. A table row that is too short is filled up with
  // empty cells, hence TD(). In 0:) the whole shortcut is taken, not a 0 followed by the emoji for
  // :) alone.
  const Case cases[] = {
      // Notes numbered by first reference, wherever they are defined; the text stays whole.
      {"A[^a] and B[^b].\n\n[^b]: Second.\n[^a]: First.\n",
       R"(DOC(P("A" REF1 " and B" REF2 ".") NOTES(NOTE1x1(P("First.")) NOTE2x1(P("Second.")))))"},
      {"x[^n] y[^n]\n\n[^n]: One\nlazy.\n\n    Two.\n\nAfter.\n",
       "DOC(P(\"x\" REF1 \" y\" REF1:1) P(\"After.\") NOTES(NOTE1x2(P(\"One\" \"\n\" \"lazy.\") P(\"Two.\"))))"},
      {"a^[in *line*] b\n", R"(DOC(P("a" REF1 " b") NOTES(NOTE1x1(P("in " EM("line"))))))"},
      // Undefined labels, definitions in code and unreferenced notes stay as they are.
      {"[^x] `[^y]`\n\n```\n[^y]: code\n```\n\n[^z]: unused\n", "DOC(P(\"[^x] \" CODE(`[^y]`)) CODE(`[^y]: code` `\n`))"},
      // Formulas by the page's rule.
      {"Price $5 and $10 today.", R"(DOC(P("Price " "$" "5 and " "$" "10 today.")))"},
      {"$5 and $x$ and $ a $", R"(DOC(P("$" "5 and " MATH("x") " and " "$" " a " "$")))"},
      {"\\(a\\) and \\[b\\] and a\\$b", R"(DOC(P(MATH("a") " and " DMATH("b") " and a" "$" "b")))"},
      {"`$x$` $y$", R"(DOC(P(CODE(`$x$`) " " MATH("y"))))"},
      // A header row and delimiter row of different widths are a paragraph; nothing is lost.
      {"| abc | def |\n| --- |\n| bar |\n", "DOC(P(\"| abc | def |\" \"\n\" \"|\" \" --- |\" \"\n\" \"| bar |\"))"},
      {"> | a |\n> | --- | --- |\n", "DOC(QUOTE(P(\"| a |\" \"\n\" \"|\" \" --- | --- |\")))"},
      {"> | a | b |\n> | --- |\n", "DOC(QUOTE(P(\"| a | b |\" \"\n\" \"|\" \" --- |\")))"},
      {"| a | b |\n| --- | --- |\n| c |\n", R"(DOC(TABLE(THEAD(TR(TH("a") TH("b"))) TBODY(TR(TD("c") TD())))))"},
      // Emoji codes and shortcuts as markdown-it-emoji replaces them; never in code, picture
      // text or a bare address, a shortcut only apart from letters.
      {"Hi :smile: :+1: :nosuch: x:)y (ok :) <3", R"(DOC(P("Hi " "😄" " " "👍" " :nosuch: x:)y (ok " "😃" " " "❤️")))"},
      {"a ,:) b 0:) c 8-) d :'-D", R"(DOC(P("a " "😅" " b " "😇" " c " "😎" " d " "😂")))"},
      {"`:smile:` ![:tada:](p.png) https://a.example/x :/", R"(DOC(P(CODE(`:smile:`) " " IMG(":tada:") " " A("https://a.example/x") " " "😕")))"},
      {"x[^n]\n\n[^n]: :tada:\n", R"(DOC(P("x" REF1) NOTES(NOTE1x1(P("🎉")))))"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.markdown), c.tree) << c.markdown;
}

}  // namespace
