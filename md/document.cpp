#include "md/document.h"
#include <utility>

namespace md {

Node::~Node() {
  if (children.empty()) return;
  // Ordinary trees are released by plain recursion, which is fast. Past a fixed depth the
  // rest is flattened into a list first, so a tree 100,000 levels deep cannot exhaust the stack.
  thread_local unsigned depth = 0;
  constexpr unsigned kRecursionLimit = 200;
  if (depth < kRecursionLimit) {
    ++depth;
    children.clear();
    --depth;
    return;
  }
  std::vector<Node> pending = std::move(children);
  while (!pending.empty()) {
    Node last = std::move(pending.back());
    pending.pop_back();
    for (Node& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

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
          out += n.text;
        }
        return false;
      },
      [](const Node&, std::size_t) {});
  return out;
}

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

std::string HeadingIds::next(std::string_view text) {
  std::string id = slug(text);
  if (const std::uint32_t count = counts[id]++; count != 0) id.append("-").append(std::to_string(count));
  return id;
}

}  // namespace md
