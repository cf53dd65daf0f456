/*
 * Reads the finished tree, a flat array in which a node's extent is the distance to its next
 * sibling, so children are found by stepping rather than through stored links. Nodes hold views
 * into the Document's buffers, so the Document must outlive them and any view taken from them.
 * HeadingIds carries state between calls: one instance has to serve all the headings of an output,
 * in order.
 */
#include "md/document.h"

#include <stdexcept>

#include "md/html_allowlist.h"

namespace md {

namespace {

// Root of a Document with no nodes. Its extent of 1 makes children() an empty range, so callers
// can walk it without a special case.
const Node kEmptyRoot = [] {
  Node n{};
  n.kind = Kind::Block;
  n.number = 1;
  n.extent = 1;
  return n;
}();

}  // namespace

std::size_t Children::size() const {
  std::size_t count = 0;
  for (const Node* at = first; at != last; at += at->extent) ++count;
  return count;
}

// Precondition: index < size(), which is not checked here. Each call steps from the first child,
// so an indexed loop is quadratic; iterate instead.
const Node& Children::operator[](std::size_t index) const {
  const Node* at = first;
  for (; index > 0; --index) at += at->extent;
  return *at;
}

const Node& Children::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("md::Children::at");
  return (*this)[index];
}

const Node& Document::root() const {
  return nodeCount != 0 ? *reinterpret_cast<const Node*>(nodes.data()) : kEmptyRoot;
}

std::size_t Document::treeBytes() const { return nodeCount * sizeof(Node) + sourceSize + rewrittenSize; }

std::size_t Document::heldBytes() const { return nodes.size() + source.size() + rewritten.size(); }

std::string plain(const Node& node) {
  std::string out;
  walk(
      node,
      [&](const Node& n, std::size_t) {
        if (n.kind != Kind::Text) return true;
        if (n.type == text::Br) {
          out.push_back('\n');
        } else if (n.type == text::SoftBr) {
          out.push_back(' ');
        } else {
          out += n.text();
        }
        return false;
      },
      [](const Node&, std::size_t) {});
  return out;
}

std::string_view htmlTag(const Node& node) {
  return node.isBlock(block::Html) || node.isSpan(span::Html) ? htmlElementName(node.number) : std::string_view();
}

std::optional<std::string> htmlAttribute(const Node& node, std::string_view name) {
  // The attributes were written by the raw HTML pass: ' name="value"' with the value escaped.
  const std::string_view all = node.attributes();
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t equals = all.find("=\"", at);
    if (equals == std::string_view::npos) break;
    const std::size_t close = all.find('"', equals + 2);
    if (close == std::string_view::npos) break;
    // For ' id="a"', at is 0 (the space), equals 3 and close 6, so the name is the 2 bytes from 1.
    // An escaped value holds no raw quote, so the next quote ends it.
    if (all.substr(at + 1, equals - at - 1) == name) {
      std::string value;
      const std::string_view escaped = all.substr(equals + 2, close - equals - 2);
      for (std::size_t i = 0; i < escaped.size(); ++i) {
        static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool decoded = false;
        for (const auto& [entity, c] : kEntities) {
          if (escaped.substr(i).starts_with(entity)) {
            value.push_back(c);
            // The loop's ++i passes the last byte. Decoded text is not read again: "&amp;lt;"
            // gives "&lt;", not "<".
            i += entity.size() - 1;
            decoded = true;
            break;
          }
        }
        if (!decoded) value.push_back(escaped[i]);
      }
      return value;
    }
    at = close + 1;
  }
  return std::nullopt;
}

// Hyphens are not merged: "C++ & Go" gives "c--go", one for each space.
std::string slug(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  for (const char c : source) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      out.push_back('-');
    } else if (b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || b == '_' || b == '-') {
      out.push_back(c);
    } else if (b >= 'A' && b <= 'Z') {
      out.push_back(static_cast<char>(b - 'A' + 'a'));
    }
  }
  if (out.empty()) out = "seccion";
  return out;
}

std::vector<const Node*> footnotes(const Node& root) {
  std::vector<const Node*> notes;
  // md::parse puts them last in the document block.
  for (const Node& doc : root.children()) {
    const Node* last = nullptr;
    for (const Node& block : doc.children()) last = &block;
    if (last == nullptr || !last->isBlock(block::Footnotes)) continue;
    for (const Node& note : last->children()) notes.push_back(&note);
  }
  return notes;
}

std::string HeadingIds::next(std::string_view text) {
  std::string id = slug(text);
  // The count before the increment decides: three headings "Uso" give "uso", "uso-1" and "uso-2".
  if (const std::uint32_t count = counts[id]++; count != 0) id.append("-").append(std::to_string(count));
  return id;
}

}  // namespace md
