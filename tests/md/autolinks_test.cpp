// GitHub's extended autolinks, found by our own pass over plain text: the GFM examples, the
// places where a link may not start, and a paragraph of half a million links.
#include "md/autolinks.h"
#include "md/document.h"
#include "md/nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "text [shown](target) text", for one paragraph of plain text.
std::string linked(std::string_view text, char before = '\n') {
  std::vector<md::Autolink> links;
  md::findAutolinks(text, before, links);
  std::string out;
  std::size_t done = 0;
  for (const md::Autolink& link : links) {
    out.append(text.substr(done, link.begin - done));
    out.append("[").append(text.substr(link.begin, link.end - link.begin)).append("](").append(link.target(text)).append(")");
    done = link.end;
  }
  return out.append(text.substr(done));
}

std::size_t countNodes(const md::Document& doc, bool (md::Node::*is)(std::uint32_t) const, std::uint32_t type) {
  std::size_t count = 0;
  md::walk(
      doc.root(),
      [&](const md::Node& n, std::size_t) {
        count += (n.*is)(type);
        return true;
      },
      [](const md::Node&, std::size_t) {});
  return count;
}

TEST(Autolinks, GitHubExamples) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"www.commonmark.org", "[www.commonmark.org](http://www.commonmark.org)"},
      {"Visit www.commonmark.org/help for more.", "Visit [www.commonmark.org/help](http://www.commonmark.org/help) for more."},
      {"Visit www.commonmark.org.", "Visit [www.commonmark.org](http://www.commonmark.org)."},
      {"Visit www.commonmark.org/a.b.", "Visit [www.commonmark.org/a.b](http://www.commonmark.org/a.b)."},
      {"www.g.com/s?q=M+(b)))", "[www.g.com/s?q=M+(b)](http://www.g.com/s?q=M+(b))))"},
      {"(www.g.com/s?q=M+(b))", "([www.g.com/s?q=M+(b)](http://www.g.com/s?q=M+(b)))"},
      {"www.g.com/s?q=(b))+ok", "[www.g.com/s?q=(b))+ok](http://www.g.com/s?q=(b))+ok)"},
      {"www.g.com/s?q=c&hl;", "[www.g.com/s?q=c](http://www.g.com/s?q=c)&hl;"},
      {"www.commonmark.org/he<lp", "[www.commonmark.org/he](http://www.commonmark.org/he)<lp"},
      {"www.a_b.c_d.com", "www.a_b.c_d.com"},  // underscores in the last two segments
      {"http://commonmark.org", "[http://commonmark.org](http://commonmark.org)"},
      {"(Visit https://e.google.com/s?q=M+(b))", "(Visit [https://e.google.com/s?q=M+(b)](https://e.google.com/s?q=M+(b)))"},
      {"xhttp://a.com ftp://b.org", "xhttp://a.com [ftp://b.org](ftp://b.org)"},
      {"foo@bar.baz", "[foo@bar.baz](mailto:foo@bar.baz)"},
      {"hello@mail+xyz.example no, hello+xyz@mail.example sí",
       "hello@mail+xyz.example no, [hello+xyz@mail.example](mailto:hello+xyz@mail.example) sí"},
      {"a.b-c_d@a.b.", "[a.b-c_d@a.b](mailto:a.b-c_d@a.b)."},
      {"a.b-c_d@a.b-", "a.b-c_d@a.b-"},
      {"a.b-c_d@a.b_", "a.b-c_d@a.b_"},
      {"mailto:a.b-c_d@a.b/", "[mailto:a.b-c_d@a.b](mailto:a.b-c_d@a.b)/"},
      {"mailto:a.b-c_d@a.b-", "mailto:a.b-c_d@a.b-"},
      {"xmpp:foo@bar.baz", "[xmpp:foo@bar.baz](xmpp:foo@bar.baz)"},
      {"xmpp:foo@bar.baz.", "[xmpp:foo@bar.baz](xmpp:foo@bar.baz)."},
      {"xmpp:foo@bar.baz/txt@bin", "[xmpp:foo@bar.baz/txt@bin](xmpp:foo@bar.baz/txt@bin)"},
      {"xmpp:foo@bar.baz/txt@bin.com.", "[xmpp:foo@bar.baz/txt@bin.com](xmpp:foo@bar.baz/txt@bin.com)."},
      {"awww.a.com", "awww.a.com"},  // www. only at a word's start
      {"a@b", "a@b"},
  };
  for (const Case& c : cases) EXPECT_EQ(linked(c.text), c.expected) << c.text;
  // After an emphasis mark a link may start; after a letter it may not.
  EXPECT_EQ(linked("www.a.com", '*'), "[www.a.com](http://www.a.com)");
  EXPECT_EQ(linked("www.a.com", 'x'), "www.a.com");
}

// In the tree: links of their own, none inside code, link text or image text.
TEST(Autolinks, InTheTree) {
  const md::Document doc = md::parse("*www.a.com* `www.b.com` [www.c.com](http://d.e) xmpp:f@g.hi\n");
  std::vector<std::string> targets;
  md::walk(
      doc.root(),
      [&](const md::Node& n, std::size_t) {
        if (n.isSpan(md::span::A)) targets.emplace_back(n.href());
        return true;
      },
      [](const md::Node&, std::size_t) {});
  EXPECT_EQ(targets, (std::vector<std::string>{"http://www.a.com", "http://d.e", "xmpp:f@g.hi"}));
}

// md4c's own permissive autolinks take time growing with the square of their number; half a
// million of them must be found (a quadratic pass would not end within the test's time).
TEST(Autolinks, HalfAMillionInOneParagraph) {
  std::string text;
  for (int i = 0; i < 500000; ++i) text += "www.a.com ";
  EXPECT_EQ(countNodes(md::parse(text), &md::Node::isSpan, md::span::A), 500000u);
}

// Past the nesting limit the marker that would open the next level, and the rest of its line,
// are text: nothing is lost and the tree stops at the limit.
TEST(Nesting, CappedLinesKeepTheirText) {
  std::size_t capped = 0;
  EXPECT_FALSE(md::capNesting("> > a\n- - b\n", 2, capped));
  EXPECT_EQ(*md::capNesting("> > > a\n- - - b\n1. 2) 3. c\n> - > d\n", 2, capped), "> > \\> a\n- - \\- b\n1. 2) 3\\. c\n> - \\> d\n");
  EXPECT_EQ(capped, 4u);
  const std::string deep = std::string(md::kMaxNesting + 7, '>') + " hondo";
  const md::Document doc = md::parse(deep);
  EXPECT_EQ(doc.nestingCapped, 1u);
  EXPECT_EQ(countNodes(doc, &md::Node::isBlock, md::block::Quote), md::kMaxNesting);
  EXPECT_EQ(md::plain(doc.root()).find(">>>>>>> hondo"), md::plain(doc.root()).size() - 13);
}

}  // namespace
