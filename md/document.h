// The native document tree built over md4c, the one representation every writer reads.
//
// A document's nodes live in one array in document order (a node, then its subtree), so a
// node's first child follows it and each sibling follows the previous one's subtree. Text,
// link targets and titles are views into the document's own copy of the source, or into one
// buffer of rewritten text (decoded references, table code); the whole tree goes at once.
//
// Walking the tree: documents can nest 100,000 levels deep (block quotes, list levels), so
// nothing in the program recurses over a tree. Use md::walk, or an explicit stack of your own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "md/pages.h"

namespace md {

enum class Kind : std::uint8_t { Block = 0, Span = 1, Text = 2 };

// md4c's own enumeration values, kept as they are in Node::type, and after them the kinds
// md4c does not know, which md::parse adds.
namespace block {
enum : std::uint32_t { Doc = 0, Quote, Ul, Ol, Li, Hr, H, Code, Html, P, Table, Thead, Tbody, Tr, Th, Td };
// The notes at the end of the document, one Footnote each (number: the note's number,
// bytes: how many references point to it); a note holds blocks.
enum : std::uint32_t { Footnotes = 16, Footnote = 17 };
}
namespace span {
enum : std::uint32_t { Em = 0, Strong, A, Img, Code, Del, LatexMath, LatexMathDisplay, Html = 10 };
// A reference to a note: number is the note's number, bytes the reference's place among the
// note's references (0 for the first). It has no children.
enum : std::uint32_t { FootnoteRef = 11 };
}
namespace text {
enum : std::uint32_t { Normal = 0, NullChar, Br, SoftBr, Entity, Code, Html, LatexMath };
}

struct Node;

// A node's children, as a range over the node array.
class Children {
public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = const Node*;
    using reference = const Node&;

    iterator() = default;
    explicit iterator(const Node* node) : at(node) {}
    const Node& operator*() const { return *at; }
    const Node* operator->() const { return at; }
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator&) const = default;

  private:
    const Node* at = nullptr;
  };

  Children(const Node* begin, const Node* end) : first(begin), last(end) {}
  iterator begin() const { return iterator(first); }
  iterator end() const { return iterator(last); }
  bool empty() const { return first == last; }
  const Node& front() const { return *first; }
  std::size_t size() const;                 // counts: linear in the number of children
  const Node& at(std::size_t index) const;  // linear; throws std::out_of_range
  const Node& operator[](std::size_t index) const;

private:
  const Node* first;
  const Node* last;
};

struct Node {
  Kind kind : 2;
  std::uint32_t type : 5;   // block, span or text type, by kind
  std::uint32_t level : 3;  // heading level 1-6
  std::uint32_t align : 2;  // table cell, or a paragraph, heading or element of raw HTML: 0 default, 1 left, 2 center, 3 right
  bool task : 1;
  bool checked : 1;
  bool tight : 1;
  bool spilled : 1;  // while md::parse runs: chars is an offset into the rewritten text
  bool bare : 1;     // a paragraph made around loose text of an HTML element: no element of its own
  // Set by md::parse. number: an ordered list's first number, a table's column count, or the
  // bytes of the target at chars (link, image, code fence language; a title follows them).
  std::uint32_t number;
  std::uint32_t bytes;   // bytes at chars
  std::uint32_t extent;  // nodes in this subtree, this one included
  const char* chars;

  std::string_view text() const { return kind == Kind::Text ? std::string_view(chars, bytes) : std::string_view(); }
  // Link target, image source, or a code fence's language word.
  std::string_view href() const {
    return kind == Kind::Text || !hasTarget() ? std::string_view() : std::string_view(chars, number);
  }
  // Link or image title.
  std::string_view title() const {
    return kind == Kind::Text || !hasTarget() ? std::string_view() : std::string_view(chars + number, bytes - number);
  }
  // The kept attributes of a node read from raw HTML, as a start tag writes them
  // (' name="value"', escaped); empty for the rest.
  std::string_view attributes() const {
    return kind == Kind::Text || hasTarget() || chars == nullptr ? std::string_view() : std::string_view(chars, bytes);
  }
  std::uint32_t start() const { return isBlock(block::Ol) || isBlock(block::Ul) ? number : 1; }
  std::uint32_t columns() const { return isBlock(block::Table) ? number : 0; }
  Children children() const { return Children(this + 1, this + extent); }

  bool isBlock(std::uint32_t t) const { return kind == Kind::Block && type == t; }
  bool isSpan(std::uint32_t t) const { return kind == Kind::Span && type == t; }
  bool isText(std::uint32_t t) const { return kind == Kind::Text && type == t; }

private:
  bool hasTarget() const { return isSpan(span::A) || isSpan(span::Img) || isBlock(block::Code); }
};
static_assert(sizeof(Node) == 24);

inline Children::iterator& Children::iterator::operator++() {
  at += at->extent;
  return *this;
}

struct Heading {
  std::string text;            // plain text of the heading
  std::string id;              // unique identifier (slug, with "-n" for repeats)
  std::int32_t level = 1;      // 1-6
  std::uint32_t position = 0;  // character offset in the rich-text output
};

struct Document {
  // Block of type 0; md4c's document block is its single child.
  const Node& root() const;
  std::vector<Heading> headings;
  // Lines whose block quotes or list items went past md::kMaxNesting levels: the marker past
  // the limit and the rest of the line were read as text.
  std::size_t nestingCapped = 0;

  // What md::parse fills: the node array and the text the nodes' views point into.
  PageBlock nodes;
  std::size_t nodeCount = 0;
  PageBlock source;  // the parsed text, followed by zeros
  std::size_t sourceSize = 0;
  PageBlock rewritten;  // decoded references and other text not found in source
  std::size_t rewrittenSize = 0;
  // The texts of the notes, read apart from the document: their nodes' views point into them.
  std::vector<PageBlock> held;

  // A writer's output size, roughly: bytes per source byte plus bytes per node, so that the
  // output is reserved once instead of grown and moved.
  std::size_t outputEstimate(std::size_t perByte, std::size_t perNode) const {
    return 4096 + perByte * sourceSize + perNode * nodeCount;
  }

  // Bytes the tree uses (nodes, source copy and rewritten text), and the bytes it holds
  // (whole pages, with room to spare).
  std::size_t treeBytes() const;
  std::size_t heldBytes() const;
};

// Parses UTF-8 Markdown. Throws std::bad_alloc when memory runs out and
// std::runtime_error("No se pudo analizar el Markdown.") when md4c fails otherwise.
Document parse(std::string_view markdown);

// The node's text: line breaks as "\n", soft breaks as " ", everything else verbatim.
std::string plain(const Node& node);

// An HTML element's name (a node of type block::Html or span::Html).
std::string_view htmlTag(const Node& node);

// One of a node's kept HTML attributes (see Node::attributes), its value unescaped; nothing when
// the node has no such attribute.
std::optional<std::string> htmlAttribute(const Node& node, std::string_view name);

// A heading's identifier: spaces become "-", ASCII letters are lower-cased, bytes >= 0x80,
// letters, digits, "_" and "-" are kept, every other byte is dropped; "" becomes "seccion".
std::string slug(std::string_view text);

// The identifiers of the headings of one output, in order: a heading's slug, with "-n" added
// from its second use on (the n-th repeat).
class HeadingIds {
public:
  std::string next(std::string_view text);

private:
  std::map<std::string, std::uint32_t> counts;
};

// The notes of a document (its Footnote blocks) by number: note n at index n - 1.
std::vector<const Node*> footnotes(const Node& root);

// Depth-first walk without recursion. enter(node, depth) is called before a node's children
// and returns whether to visit them; leave(node, depth) is called after them (also when the
// children were skipped). depth is 0 for the node passed in.
template <class Enter, class Leave>
void walk(const Node& top, Enter&& enter, Leave&& leave) {
  struct Frame {
    const Node* node;
    const Node* next;
  };
  std::vector<Frame> stack;
  if (!enter(top, std::size_t{0})) {
    leave(top, std::size_t{0});
    return;
  }
  stack.push_back({&top, &top + 1});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.node + frame.node->extent) {
      const Node* done = frame.node;
      stack.pop_back();
      leave(*done, stack.size());
      continue;
    }
    const Node& child = *frame.next;
    frame.next += child.extent;
    const std::size_t depth = stack.size();
    if (enter(child, depth)) {
      stack.push_back({&child, &child + 1});
    } else {
      leave(child, depth);
    }
  }
}

}  // namespace md
