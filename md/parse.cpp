// md4c's callbacks write the tree's node array directly, in document order.
//
// Nodes go into one growing array; an open node's extent is settled when it closes. Text is a
// view into the document's copy of the source wherever md4c hands out source bytes as they
// stand; only decoded references, replaced NUL bytes, rewritten table code and joined link
// attributes are copied, into one buffer. The three tidy-ups the writers rely on are applied
// while recording:
//  - in a table, a code span's "\|" reads "|" (the backslash only protected the cell border);
//  - a code block fenced as "math", "latex" or "tex" becomes a paragraph holding one display
//    formula, as the reader page shows it;
//  - the spans and text that md4c puts straight into tight list items are wrapped in paragraphs,
//    so an item holds only blocks.
// Raw HTML is then read as HTML (md/raw_html.h) where the document has any.
#include "md/autolinks.h"
#include "md/document.h"
#include "md/entities.h"
#include "md/md4c_tree.h"
#include "md/nesting.h"
#include "md/pages.h"
#include "md/raw_html.h"

#include <md4c.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

namespace md {

namespace {

// GitHub dialect with raw HTML, LaTeX math spans. The extended autolinks are found by our own
// linear pass (md/autolinks.h), not by md4c's permissive ones, which are quadratic.
constexpr unsigned kFlags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS;

constexpr const char* kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kInputPadding = 16;

struct Open {
  std::uint32_t node;
  // Nodes opened here rather than by md4c: a list item's paragraph closes when a block
  // arrives or the item ends; a math fence's paragraph closes together with its formula.
  enum : std::uint8_t { Parsed, ItemParagraph, FenceParagraph } origin;
};

// The nodes open so far, innermost last. Kept in pages like the nodes: a document nested
// millions deep grows it without copying it.
class OpenStack {
public:
  bool push(Open entry) {
    if ((used + 1) * sizeof(Open) > block.size() && !block.grow(std::max(block.size() * 2, sizeof(Open) * 256))) return false;
    reinterpret_cast<Open*>(block.data())[used++] = entry;
    return true;
  }
  Open& back() { return reinterpret_cast<Open*>(block.data())[used - 1]; }
  const Open& back() const { return reinterpret_cast<const Open*>(block.data())[used - 1]; }
  void pop() { --used; }
  std::size_t size() const { return used; }
  bool empty() const { return used == 0; }

private:
  PageBlock block{sizeof(Open) * 256};
  std::size_t used = 0;
};

struct Recorder {
  PageBlock block;
  Node* nodes = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
  bool failed = false;           // out of memory or of node numbers: md4c is stopped, parse throws
  bool tooMany = false;          // the latter
  OpenStack open;                // the root at the bottom
  // Text that is not in the source as it stands. It lives in pages of its own, like the
  // nodes, so md4c's working memory grows undisturbed between them.
  PageBlock rewritten;
  std::size_t rewrittenSize = 0;
  std::string decoded;           // one reference, decoded
  const char* input = nullptr;
  std::size_t inputSize = 0;
  std::size_t tableDepth = 0;
  std::size_t linkDepth = 0;     // open links and images: their text holds no autolinks
  std::vector<Autolink> autolinks;
  bool rawHtml = false;  // md4c met raw HTML: the raw HTML pass has work

  // A new node under the innermost open one; -1 when there is no room left.
  std::int64_t append(Kind kind, std::uint32_t type) {
    if (count == capacity) {
      constexpr std::size_t kMaxNodes = std::numeric_limits<std::uint32_t>::max();
      if (capacity >= kMaxNodes) {
        tooMany = true;
        return -1;
      }
      const std::size_t wanted = std::min(capacity * 2, kMaxNodes);
      // Nodes are plain bytes: the block may move by remapping its pages, without a copy.
      if (!block.grow(wanted * sizeof(Node))) return -1;
      nodes = reinterpret_cast<Node*>(block.data());
      capacity = block.size() / sizeof(Node);
    }
    Node& n = nodes[count];
    n = Node{};
    n.kind = kind;
    n.type = type;
    n.extent = 1;
    return static_cast<std::int64_t>(count++);
  }

  Node* add(Kind kind, std::uint32_t type) {
    if (kind == Kind::Block) {
      if (open.back().origin == Open::ItemParagraph) close();
    } else if (nodes[open.back().node].isBlock(block::Li)) {
      const std::int64_t p = append(Kind::Block, block::P);
      if (p < 0) return nullptr;
      if (!open.push(Open{static_cast<std::uint32_t>(p), Open::ItemParagraph})) return nullptr;
    }
    const std::int64_t at = append(kind, type);
    return at < 0 ? nullptr : &nodes[at];
  }

  void pushLast(decltype(Open::origin) origin = Open::Parsed) {
    if (!open.push(Open{static_cast<std::uint32_t>(count - 1), origin})) failed = true;
  }

  void close() {
    const std::uint32_t at = open.back().node;
    nodes[at].extent = static_cast<std::uint32_t>(count - at);
    open.pop();
  }

  // md4c can report a leave it never entered (seen with a link inside an image's text),
  // so the root is never closed here.
  void leave() {
    if (open.size() > 1 && open.back().origin == Open::ItemParagraph) close();
    if (open.size() > 1) close();
    if (open.size() > 1 && open.back().origin == Open::FenceParagraph) close();
  }

  bool inTableCode() const {
    return tableDepth > 0 && nodes[open.back().node].isSpan(span::Code);
  }

  bool inSource(const char* text, std::size_t size) const {
    return text >= input && size <= inputSize && text - input <= static_cast<std::ptrdiff_t>(inputSize - size);
  }

  void rewrite(std::string_view text) {
    if (rewrittenSize + text.size() > rewritten.size() &&
        !rewritten.grow(std::max(rewritten.size() * 2, rewrittenSize + text.size()))) {
      failed = true;
      return;
    }
    std::memcpy(rewritten.data() + rewrittenSize, text.data(), text.size());
    rewrittenSize += text.size();
  }

  void rewriteReference(std::string_view reference) {
    decoded.clear();
    decodeReference(reference, decoded);
    rewrite(decoded);
  }

  // Text rewritten from offset on becomes the node's text; the offset turns into an address
  // once the buffer has stopped moving.
  void spill(Node& n, std::size_t offset) {
    n.chars = reinterpret_cast<const char*>(offset);
    n.bytes = static_cast<std::uint32_t>(rewrittenSize - offset);
    n.spilled = true;
  }

  int fail() {
    failed = true;
    return 1;
  }
};

// One attribute as it reads: parts copied as they stand, entities decoded.
void appendAttribute(Recorder& rec, const MD_ATTRIBUTE& attr) {
  if (attr.text == nullptr || attr.substr_offsets == nullptr) return;
  for (std::size_t i = 0; attr.substr_offsets[i] < attr.size; ++i) {
    const MD_OFFSET begin = attr.substr_offsets[i];
    const std::string_view part(attr.text + begin, attr.substr_offsets[i + 1] - begin);
    if (attr.substr_types[i] == MD_TEXT_ENTITY) {
      rec.rewriteReference(part);
    } else if (attr.substr_types[i] == MD_TEXT_NULLCHAR) {
      rec.rewrite(kReplacement);
    } else {
      rec.rewrite(part);
    }
  }
}

// A target (and title) as the node's text: a view when the target is one plain run of the
// source and there is no title, else both copied, the title right after the target.
void recordTarget(Recorder& rec, Node& node, const MD_ATTRIBUTE& target, const MD_ATTRIBUTE* title) {
  const bool plainTarget = target.size == 0 || (target.substr_offsets != nullptr && target.substr_offsets[1] >= target.size &&
                                               target.substr_types[0] == MD_TEXT_NORMAL);
  if ((title == nullptr || title->size == 0) && plainTarget && rec.inSource(target.text, target.size)) {
    node.chars = target.text;
    node.bytes = node.number = target.size;
    return;
  }
  const std::size_t offset = rec.rewrittenSize;
  appendAttribute(rec, target);
  node.number = static_cast<std::uint32_t>(rec.rewrittenSize - offset);
  if (title != nullptr) appendAttribute(rec, *title);
  rec.spill(node, offset);
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  if (type == MD_BLOCK_HTML) rec.rawHtml = true;
  if (type == MD_BLOCK_CODE) {
    const MD_ATTRIBUTE& lang = static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang;
    const std::string_view language(lang.text, lang.size);
    if (language == "math" || language == "latex" || language == "tex") {
      if (rec.add(Kind::Block, block::P) == nullptr) return rec.fail();
      rec.pushLast(Open::FenceParagraph);
      if (rec.append(Kind::Span, span::LatexMathDisplay) < 0) return rec.fail();
      rec.pushLast();
      return rec.failed ? 1 : 0;
    }
  }
  Node* added = rec.add(Kind::Block, static_cast<std::uint32_t>(type));
  if (added == nullptr) return rec.fail();
  Node& node = *added;
  switch (type) {
    case MD_BLOCK_UL:
      node.number = 1;
      node.tight = static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0;
      break;
    case MD_BLOCK_OL: {
      const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
      node.number = d->start;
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
      recordTarget(rec, node, static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang, nullptr);
      break;
    case MD_BLOCK_TABLE:
      node.number = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
      ++rec.tableDepth;
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      node.align = static_cast<std::uint32_t>(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align);
      break;
    default:
      break;
  }
  rec.pushLast();
  return rec.failed ? 1 : 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  if (type == MD_BLOCK_TABLE) --rec.tableDepth;
  rec.leave();
  return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  Node* node = rec.add(Kind::Span, static_cast<std::uint32_t>(type));
  if (node == nullptr) return rec.fail();
  if (type == MD_SPAN_A || type == MD_SPAN_IMG) ++rec.linkDepth;
  if (type == MD_SPAN_A) {
    const auto* d = static_cast<MD_SPAN_A_DETAIL*>(detail);
    recordTarget(rec, *node, d->href, &d->title);
  } else if (type == MD_SPAN_IMG) {
    const auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    recordTarget(rec, *node, d->src, &d->title);
  }
  rec.pushLast();
  return rec.failed ? 1 : 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  if ((type == MD_SPAN_A || type == MD_SPAN_IMG) && rec.linkDepth > 0) --rec.linkDepth;
  rec.leave();
  return 0;
}

// A text node: a view when md4c handed out source bytes, else a copy.
bool addText(Recorder& rec, std::uint32_t type, std::string_view part) {
  Node* added = rec.add(Kind::Text, type);
  if (added == nullptr) return false;
  if (rec.inSource(part.data(), part.size())) {
    added->chars = part.data();
    added->bytes = static_cast<std::uint32_t>(part.size());
    return true;
  }
  const std::size_t offset = rec.rewrittenSize;
  rec.rewrite(part);
  rec.spill(*added, offset);
  return !rec.failed;
}

// Plain text with GitHub's extended autolinks made links: text, link, text…
bool addTextWithAutolinks(Recorder& rec, std::string_view part) {
  std::size_t done = 0;
  for (const Autolink& link : rec.autolinks) {
    if (link.begin > done && !addText(rec, MD_TEXT_NORMAL, part.substr(done, link.begin - done))) return false;
    Node* a = rec.add(Kind::Span, span::A);
    if (a == nullptr) return false;
    const std::string_view shown = part.substr(link.begin, link.end - link.begin);
    if (link.kind == Autolink::Url || link.kind == Autolink::Scheme) {
      if (!rec.inSource(shown.data(), shown.size())) return false;
      a->chars = shown.data();
      a->bytes = a->number = static_cast<std::uint32_t>(shown.size());
    } else {
      const std::size_t offset = rec.rewrittenSize;
      rec.rewrite(link.target(part));
      a->number = static_cast<std::uint32_t>(rec.rewrittenSize - offset);
      rec.spill(*a, offset);
    }
    rec.pushLast();
    if (rec.failed || !addText(rec, MD_TEXT_NORMAL, shown)) return false;
    rec.close();
    done = link.end;
  }
  return done == part.size() || addText(rec, MD_TEXT_NORMAL, part.substr(done));
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  if (type == MD_TEXT_HTML) rec.rawHtml = true;
  if (type == MD_TEXT_NORMAL && rec.linkDepth == 0 && rec.inSource(text, size)) {
    rec.autolinks.clear();
    findAutolinks(std::string_view(text, size), text > rec.input ? text[-1] : '\n', rec.autolinks);
    if (!rec.autolinks.empty()) return addTextWithAutolinks(rec, std::string_view(text, size)) ? 0 : rec.fail();
  }
  const bool tableCode = rec.inTableCode();
  Node* added = rec.add(Kind::Text, static_cast<std::uint32_t>(type));
  if (added == nullptr) return rec.fail();
  Node& node = *added;
  const std::string_view part(text, size);
  const std::size_t offset = rec.rewrittenSize;
  if (type == MD_TEXT_NULLCHAR) {
    rec.rewrite(kReplacement);
  } else if (type == MD_TEXT_ENTITY) {
    rec.rewriteReference(part);
  } else if (tableCode && part.find("\\|") != std::string_view::npos) {
    for (std::size_t from = 0; from < part.size();) {
      std::size_t bar = part.find("\\|", from);
      if (bar == std::string_view::npos) bar = part.size();
      rec.rewrite(part.substr(from, bar - from));
      from = bar + 1;  // the backslash is dropped, the bar kept
    }
  } else if (rec.inSource(text, size)) {
    node.chars = text;
    node.bytes = size;
    return 0;
  } else {
    rec.rewrite(part);
  }
  rec.spill(node, offset);
  return rec.failed ? 1 : 0;
}

}  // namespace

Document parseCommonMark(std::string_view given) {
  constexpr auto kFailure = "No se pudo analizar el Markdown.";
  std::size_t capped = 0;
  const std::optional<std::string> shallower = capNesting(given, kMaxNesting, capped);
  const std::string_view markdown = shallower ? std::string_view(*shallower) : given;
  // Sizes in the tree are 32-bit; decoding can triple a NUL byte's size.
  if (markdown.size() > std::numeric_limits<std::uint32_t>::max() / 4) throw std::runtime_error(kFailure);

  Document doc;
  doc.nestingCapped = capped;
  // md4c reads a byte or so past the end of its input; give it zeros to read there, so what
  // it sees never depends on whatever memory follows the caller's text. This copy is also
  // the text the tree's views point into.
  doc.sourceSize = markdown.size() + kInputPadding;
  doc.source = PageBlock(doc.sourceSize);
  char* input = doc.source.data();
  std::memcpy(input, markdown.data(), markdown.size());
  std::memset(input + markdown.size(), 0, kInputPadding);

  Recorder rec;
  rec.input = input;
  rec.inputSize = markdown.size();
  // Ordinary documents make a node for every ten or so bytes.
  const std::size_t estimate = markdown.size() / 10 + 64;
  rec.block = PageBlock(estimate * sizeof(Node));
  rec.nodes = reinterpret_cast<Node*>(rec.block.data());
  rec.capacity = rec.block.size() / sizeof(Node);
  rec.rewritten = PageBlock(1);
  rec.decoded.reserve(64);
  rec.append(Kind::Block, block::Doc);  // the root
  rec.nodes[0].number = 1;
  rec.open.push(Open{0, Open::Parsed});

  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = kFlags;
  parser.enter_block = enterBlock;
  parser.leave_block = leaveBlock;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  parser.debug_log = nullptr;
  parser.syntax = nullptr;
  const int status = md_parse(input, static_cast<MD_SIZE>(markdown.size()), &parser, &rec);
  if (rec.failed) {
    if (rec.tooMany) throw std::runtime_error(kFailure);
    throw std::bad_alloc();
  }
  // md4c fails on its own only when an allocation fails.
  if (status != 0) throw std::bad_alloc();

  while (!rec.open.empty()) rec.close();
  if (rec.rewrittenSize != 0) {
    for (Node* n = rec.nodes; n != rec.nodes + rec.count; ++n) {
      if (n->spilled) {
        n->chars = rec.rewritten.data() + reinterpret_cast<std::uintptr_t>(n->chars);
        n->spilled = false;
      }
    }
  }
  // What is left past the estimate goes back; the estimate itself stays, so that the block
  // serves the next document of this size again.
  rec.block.trim(std::max(rec.count, estimate) * sizeof(Node));
  doc.nodes = std::move(rec.block);
  doc.nodeCount = rec.count;
  rec.rewritten.trim(rec.rewrittenSize);
  doc.rewritten = std::move(rec.rewritten);
  doc.rewrittenSize = rec.rewrittenSize;
  if (rec.rawHtml) resolveRawHtml(doc);
  return doc;
}

}  // namespace md
