// md::parse: md4c's callbacks record the document, the tree is built from the record.
//
// The callbacks first record a flat list of nodes in document order, with all their text in
// one shared buffer; the tree is then built with every child vector sized exactly, which keeps
// allocations to one per non-empty child list and one per long string. The three tidy-ups the
// writers rely on are applied while recording:
//  - in a table, a code span's "\|" reads "|" (the backslash only protected the cell border);
//  - a code block fenced as "math" becomes a paragraph holding one display formula;
//  - the spans and text that md4c puts straight into tight list items are wrapped in paragraphs,
//    so an item holds only blocks.
#include "md/document.h"
#include "md/entities.h"

#include <md4c.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace md {

namespace {

constexpr unsigned kFlags = 0x1F6C;  // GitHub dialect, no raw HTML, LaTeX math spans
static_assert(kFlags == (MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS | MD_FLAG_NOHTMLBLOCKS |
                         MD_FLAG_NOHTMLSPANS | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH |
                         MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS));

constexpr const char* kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kInputPadding = 16;

struct Record {
  Kind kind = Kind::Block;
  std::uint32_t type = 0;
  std::uint32_t level = 0, start = 1, columns = 0, align = 0;
  bool task = false, checked = false, tight = false;
  std::uint32_t childCount = 0;
  // Offsets into Recorder::strings; md4c sizes are 32-bit, and so is everything derived from them.
  std::uint32_t text = 0, textSize = 0, href = 0, hrefSize = 0, title = 0, titleSize = 0;
};

struct Open {
  std::uint32_t record;
  // Records opened here rather than by md4c: a list item's paragraph closes when a block
  // arrives or the item ends; a math fence's paragraph closes together with its formula.
  enum : std::uint8_t { Parsed, ItemParagraph, FenceParagraph } origin;
};

struct Recorder {
  std::vector<Record> records;
  std::vector<Open> open;  // the root at the bottom
  std::string strings;     // text, href and title bytes of every record
  std::size_t tableDepth = 0;
  std::string input;       // the text handed to md4c, followed by kInputPadding zeros

  Record& add(Kind kind, std::uint32_t type) {
    if (kind == Kind::Block) {
      if (open.back().origin == Open::ItemParagraph) open.pop_back();
    } else if (records[open.back().record].kind == Kind::Block && records[open.back().record].type == block::Li) {
      open.push_back(Open{append(Kind::Block, block::P), Open::ItemParagraph});
    }
    return records[append(kind, type)];
  }

  std::uint32_t append(Kind kind, std::uint32_t type) {
    ++records[open.back().record].childCount;
    Record& r = records.emplace_back();
    r.kind = kind;
    r.type = type;
    return static_cast<std::uint32_t>(records.size() - 1);
  }

  void pushLast(decltype(Open::origin) origin = Open::Parsed) {
    open.push_back(Open{static_cast<std::uint32_t>(records.size() - 1), origin});
  }

  // md4c can report a leave it never entered (seen with a link inside an image's text),
  // so the root is never popped.
  void leave() {
    if (open.size() > 1 && open.back().origin == Open::ItemParagraph) open.pop_back();
    if (open.size() > 1) open.pop_back();
    if (open.size() > 1 && open.back().origin == Open::FenceParagraph) open.pop_back();
  }

  bool inTableCode() const {
    const Record& top = records[open.back().record];
    return tableDepth > 0 && top.kind == Kind::Span && top.type == span::Code;
  }

  std::uint32_t offset() const { return static_cast<std::uint32_t>(strings.size()); }
};

// An attribute as one string: each part copied as it stands, entities decoded.
void recordAttribute(Recorder& rec, const MD_ATTRIBUTE& attr, std::uint32_t& offset, std::uint32_t& size) {
  offset = rec.offset();
  if (attr.text != nullptr && attr.substr_offsets != nullptr) {
    for (std::size_t i = 0; attr.substr_offsets[i] < attr.size; ++i) {
      const MD_OFFSET begin = attr.substr_offsets[i];
      const std::string_view part(attr.text + begin, attr.substr_offsets[i + 1] - begin);
      if (attr.substr_types[i] == MD_TEXT_ENTITY) {
        decodeReference(part, rec.strings);
      } else if (attr.substr_types[i] == MD_TEXT_NULLCHAR) {
        rec.strings += kReplacement;
      } else {
        rec.strings.append(part);
      }
    }
  }
  size = rec.offset() - offset;
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  if (type == MD_BLOCK_CODE) {
    const MD_ATTRIBUTE& lang = static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang;
    if (lang.size == 4 && std::memcmp(lang.text, "math", 4) == 0) {
      rec.add(Kind::Block, block::P);
      rec.pushLast(Open::FenceParagraph);
      rec.append(Kind::Span, span::LatexMathDisplay);
      rec.pushLast();
      return 0;
    }
  }
  Record& node = rec.add(Kind::Block, static_cast<std::uint32_t>(type));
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
      recordAttribute(rec, static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang, node.href, node.hrefSize);
      break;
    case MD_BLOCK_TABLE:
      node.columns = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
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
  return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  if (type == MD_BLOCK_TABLE) --rec.tableDepth;
  rec.leave();
  return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  Record& node = rec.add(Kind::Span, static_cast<std::uint32_t>(type));
  if (type == MD_SPAN_A) {
    const auto* d = static_cast<MD_SPAN_A_DETAIL*>(detail);
    recordAttribute(rec, d->href, node.href, node.hrefSize);
    recordAttribute(rec, d->title, node.title, node.titleSize);
  } else if (type == MD_SPAN_IMG) {
    const auto* d = static_cast<MD_SPAN_IMG_DETAIL*>(detail);
    recordAttribute(rec, d->src, node.href, node.hrefSize);
    recordAttribute(rec, d->title, node.title, node.titleSize);
  }
  rec.pushLast();
  return 0;
}

int leaveSpan(MD_SPANTYPE, void*, void* userdata) {
  static_cast<Recorder*>(userdata)->leave();
  return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
  auto& rec = *static_cast<Recorder*>(userdata);
  const bool tableCode = rec.inTableCode();
  Record& node = rec.add(Kind::Text, static_cast<std::uint32_t>(type));
  node.text = rec.offset();
  if (type == MD_TEXT_NULLCHAR) {
    rec.strings += kReplacement;
  } else if (type == MD_TEXT_ENTITY) {
    decodeReference(std::string_view(text, size), rec.strings);
  } else if (tableCode) {
    for (MD_SIZE i = 0; i < size; ++i) {
      if (!(text[i] == '\\' && i + 1 < size && text[i + 1] == '|')) rec.strings.push_back(text[i]);
    }
  } else {
    rec.strings.append(text, size);
  }
  node.textSize = rec.offset() - node.text;
  return 0;
}

// Builds the tree from the records (document order) without recursion.
void build(const Recorder& rec, Node& root) {
  struct Filling {
    Node* node;
    std::uint32_t remaining;
  };
  std::vector<Filling> stack;
  root.children.reserve(rec.records[0].childCount);
  stack.push_back({&root, rec.records[0].childCount});
  const std::string& strings = rec.strings;
  for (std::size_t i = 1; i < rec.records.size(); ++i) {
    while (stack.back().remaining == 0) stack.pop_back();
    const Record& r = rec.records[i];
    --stack.back().remaining;
    Node& node = stack.back().node->children.emplace_back(r.kind, r.type);
    node.level = r.level;
    node.start = r.start;
    node.columns = r.columns;
    node.align = r.align;
    node.task = r.task;
    node.checked = r.checked;
    node.tight = r.tight;
    if (r.textSize) node.text.assign(strings, r.text, r.textSize);
    if (r.hrefSize) node.href.assign(strings, r.href, r.hrefSize);
    if (r.titleSize) node.title.assign(strings, r.title, r.titleSize);
    if (r.childCount) {
      node.children.reserve(r.childCount);
      stack.push_back({&node, r.childCount});
    }
  }
}

}  // namespace

Document parse(std::string_view markdown) {
  constexpr auto kFailure = "No se pudo analizar el Markdown.";
  // Offsets into the recorded text are 32-bit; decoding can triple a NUL byte's size.
  if (markdown.size() > std::numeric_limits<std::uint32_t>::max() / 4) throw std::runtime_error(kFailure);

  // The scratch lists are kept per thread between parses; a huge document's are released.
  thread_local Recorder rec;
  struct Reset {
    explicit Reset(std::string_view markdown) {
      rec.records.clear();
      rec.open.clear();
      rec.strings.clear();
      rec.tableDepth = 0;
      // md4c reads a byte or so past the end of its input; give it zeros to read there, so
      // what it sees never depends on whatever memory follows the caller's text.
      rec.input.assign(markdown);
      rec.input.append(kInputPadding, '\0');
      rec.records.emplace_back();  // the root: a fresh block of type 0
      rec.open.push_back(Open{0, Open::Parsed});
    }
    ~Reset() {
      if (rec.input.capacity() > (std::size_t{8} << 20)) rec = Recorder{};
    }
  } reset(markdown);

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
  if (md_parse(rec.input.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &rec) != 0) {
    throw std::runtime_error(kFailure);
  }

  Document doc;
  build(rec, doc.root);
  return doc;
}

}  // namespace md
