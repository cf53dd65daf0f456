// md::parse: md4c's callbacks build the tree, then three rewrites tidy it for the writers.
#include "md/document.h"
#include "md/entities.h"

#include <md4c.h>

#include <limits>
#include <stdexcept>

namespace md {

namespace {

constexpr unsigned kFlags = 0x1F6C;  // GitHub dialect, no raw HTML, LaTeX math spans
static_assert(kFlags == (MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS | MD_FLAG_NOHTMLBLOCKS |
                         MD_FLAG_NOHTMLSPANS | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH |
                         MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS));

struct Builder {
  std::vector<Node*> open;  // the root at the bottom; parents never grow while a child is open
};

std::string attribute(const MD_ATTRIBUTE& attr) {
  std::string out;
  if (attr.text == nullptr || attr.substr_offsets == nullptr) return out;
  out.reserve(attr.size);
  for (std::size_t i = 0; attr.substr_offsets[i] < attr.size; ++i) {
    const MD_OFFSET begin = attr.substr_offsets[i];
    const MD_OFFSET end = attr.substr_offsets[i + 1];
    const std::string_view part(attr.text + begin, end - begin);
    if (attr.substr_types[i] == MD_TEXT_ENTITY) {
      decodeReference(part, out);
    } else if (attr.substr_types[i] == MD_TEXT_NULLCHAR) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(part);
    }
  }
  return out;
}

Node& append(Builder& b, Kind kind, std::uint32_t type) {
  std::vector<Node>& siblings = b.open.back()->children;
  siblings.emplace_back(kind, type);
  return siblings.back();
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata) {
  auto& b = *static_cast<Builder*>(userdata);
  Node& node = append(b, Kind::Block, static_cast<std::uint32_t>(type));
  switch (type) {
    case MD_BLOCK_UL:
      node.tight = static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0;
      break;
    case MD_BLOCK_OL: {
      const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
      node.start = d->start;
      node.tight = d->is_tight != 0;
      break;
    }
    case MD_BLOCK_LI: {
      const auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
      node.task = d->is_task != 0;
      node.checked = node.task && (d->task_mark == 'x' || d->task_mark == 'X');
      break;
    }
    case MD_BLOCK_H:
      node.level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
      break;
    case MD_BLOCK_CODE:
      node.href = attribute(static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang);
      break;
    case MD_BLOCK_TABLE:
      node.columns = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      node.align = static_cast<std::uint32_t>(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align);
      break;
    default:
      break;
  }
  b.open.push_back(&node);
  return 0;
}

int leave(MD_BLOCKTYPE, void*, void* userdata) {
  static_cast<Builder*>(userdata)->open.pop_back();
  return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* userdata) {
  auto& b = *static_cast<Builder*>(userdata);
  Node& node = append(b, Kind::Span, static_cast<std::uint32_t>(type));
  if (type == MD_SPAN_A) {
    const auto* d = static_cast<MD_SPAN_A_DETAIL*>(detail);
    node.href = attribute(d->href);
    node.title = attribute(d->title);
  } else if (type == MD_SPAN_IMG) {
    const auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    node.href = attribute(d->src);
    node.title = attribute(d->title);
  }
  b.open.push_back(&node);
  return 0;
}

int leaveSpan(MD_SPANTYPE, void*, void* userdata) {
  static_cast<Builder*>(userdata)->open.pop_back();
  return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
  auto& b = *static_cast<Builder*>(userdata);
  Node& node = append(b, Kind::Text, static_cast<std::uint32_t>(type));
  if (type == MD_TEXT_NULLCHAR) {
    node.text = "\xEF\xBF\xBD";
  } else if (type == MD_TEXT_ENTITY) {
    decodeReference(std::string_view(text, size), node.text);
  } else {
    node.text.assign(text, size);
  }
  return 0;
}

// In a table cell a code span's "\|" reads "|": the backslash only protected the cell border.
void unescapePipes(Node& code) {
  for (Node& child : code.children) {
    if (child.kind != Kind::Text) continue;
    std::string& s = child.text;
    std::size_t out = 0;
    for (std::size_t in = 0; in < s.size(); ++in) {
      if (s[in] == '\\' && in + 1 < s.size() && s[in + 1] == '|') continue;
      s[out++] = s[in];
    }
    s.resize(out);
  }
}

// A fenced block tagged "math" is a display formula: P -> display span -> the code's text.
void mathFenceToFormula(Node& code) {
  Node formula(Kind::Span, span::LatexMathDisplay);
  formula.children = std::move(code.children);
  code.children.clear();
  code.type = block::P;
  code.href.clear();
  code.children.push_back(std::move(formula));
}

// Tight list items hold spans and text directly; wrap every run of them in a paragraph.
void wrapItemInlines(Node& item) {
  bool hasInline = false;
  for (const Node& child : item.children) hasInline = hasInline || child.kind != Kind::Block;
  if (!hasInline) return;
  std::vector<Node> regrouped;
  regrouped.reserve(item.children.size());
  bool runOpen = false;
  for (Node& child : item.children) {
    if (child.kind == Kind::Block) {
      regrouped.push_back(std::move(child));
      runOpen = false;
      continue;
    }
    if (!runOpen) {
      regrouped.emplace_back(Kind::Block, block::P);
      runOpen = true;
    }
    regrouped.back().children.push_back(std::move(child));
  }
  item.children = std::move(regrouped);
}

// Runs the rewrites children-first, without recursion.
void rewrite(Node& root) {
  struct Frame {
    Node* node;
    std::size_t next;
    bool inTable;
  };
  std::vector<Frame> stack;
  stack.push_back({&root, 0, root.isBlock(block::Table)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.node->children.size()) {
      Node& child = frame.node->children[frame.next++];
      stack.push_back({&child, 0, frame.inTable || child.isBlock(block::Table)});
      continue;
    }
    Node& node = *frame.node;
    const bool inTable = frame.inTable;
    stack.pop_back();
    if (node.isSpan(span::Code) && inTable) unescapePipes(node);
    if (node.isBlock(block::Code) && node.href == "math") mathFenceToFormula(node);
    if (node.isBlock(block::Li)) wrapItemInlines(node);
  }
}

}  // namespace

Document parse(std::string_view markdown) {
  Document doc;
  Builder builder;
  builder.open.push_back(&doc.root);

  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = kFlags;
  parser.enter_block = enterBlock;
  parser.leave_block = leave;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  parser.debug_log = nullptr;
  parser.syntax = nullptr;

  if (markdown.size() > std::numeric_limits<MD_SIZE>::max()) throw std::runtime_error("No se pudo analizar el Markdown.");
  if (md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &builder) != 0) {
    throw std::runtime_error("No se pudo analizar el Markdown.");
  }
  rewrite(doc.root);
  return doc;
}

}  // namespace md
