// The native document tree built over md4c, the one representation every writer reads.
//
// Walking the tree: documents can nest 100,000 levels deep (block quotes, list levels), so
// nothing in the program recurses over a tree. Use md::walk, or an explicit stack of your own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace md {

enum class Kind : std::uint32_t { Block = 0, Span = 1, Text = 2 };

// md4c's own enumeration values, kept as they are in Node::type.
namespace block {
enum : std::uint32_t { Doc = 0, Quote, Ul, Ol, Li, Hr, H, Code, Html, P, Table, Thead, Tbody, Tr, Th, Td };
}
namespace span {
enum : std::uint32_t { Em = 0, Strong, A, Img, Code, Del, LatexMath, LatexMathDisplay };
}
namespace text {
enum : std::uint32_t { Normal = 0, NullChar, Br, SoftBr, Entity, Code, Html, LatexMath };
}

struct Node {
  Kind kind = Kind::Block;
  std::uint32_t type = 0;     // block, span or text type, by kind
  std::uint32_t level = 0;    // heading level 1-6
  std::uint32_t start = 1;    // first number of an ordered list
  std::uint32_t columns = 0;  // column count of a table
  std::uint32_t align = 0;    // table cell: 0 default, 1 left, 2 center, 3 right
  bool task = false;
  bool checked = false;
  bool tight = false;
  std::string text;   // text nodes only
  std::string href;   // link target, image source, or a code fence's language word
  std::string title;  // link or image title
  std::vector<Node> children;

  Node() = default;
  Node(Kind k, std::uint32_t t) : kind(k), type(t) {}
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();  // releases deep trees without recursion

  bool isBlock(std::uint32_t t) const { return kind == Kind::Block && type == t; }
  bool isSpan(std::uint32_t t) const { return kind == Kind::Span && type == t; }
  bool isText(std::uint32_t t) const { return kind == Kind::Text && type == t; }
};

struct Heading {
  std::string text;            // plain text of the heading
  std::string id;              // unique identifier (slug, with "-n" for repeats)
  std::int32_t level = 1;      // 1-6
  std::uint32_t position = 0;  // character offset in the rich-text output
};

struct Document {
  Node root;  // kind Block, type 0; md4c's document block is its single child
  std::vector<Heading> headings;
};

// Parses UTF-8 Markdown. Throws std::runtime_error("No se pudo analizar el Markdown.")
// when md4c fails.
Document parse(std::string_view markdown);

// The node's text: line breaks as "\n", soft breaks as " ", everything else verbatim.
std::string plain(const Node& node);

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

// Depth-first walk without recursion. enter(node, depth) is called before a node's children
// and returns whether to visit them; leave(node, depth) is called after them (also when the
// children were skipped). depth is 0 for the node passed in.
template <class Enter, class Leave>
void walk(const Node& top, Enter&& enter, Leave&& leave) {
  struct Frame {
    const Node* node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  if (!enter(top, std::size_t{0})) {
    leave(top, std::size_t{0});
    return;
  }
  stack.push_back({&top, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.node->children.size()) {
      const Node* done = frame.node;
      stack.pop_back();
      leave(*done, stack.size());
      continue;
    }
    const Node& child = frame.node->children[frame.next++];
    const std::size_t depth = stack.size();
    if (enter(child, depth)) {
      stack.push_back({&child, 0});
    } else {
      leave(child, depth);
    }
  }
}

}  // namespace md
