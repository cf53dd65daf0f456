#include "md/writers/rtf.h"

#include <algorithm>
#include <cstdint>

#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "md/math/serialize.h"
#include "md/writers/table_rows.h"
#include "base/rtf_text.h"
#include "base/utf.h"

namespace md {
namespace {

constexpr std::string_view kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0 Segoe UI;}{\\f1 Consolas;}{\\f2 Cambria Math;}}"
    "{\\*\\mmathPr\\mmathFont2}{\\colortbl;\\red43\\green55\\blue49;\\red37\\green108\\blue87;"
    "\\red218\\green226\\blue216;\\red241\\green244\\blue239;}\\viewkind4\\widowctrl\\f0\\fs22\n";

// Escapes one UTF-16 code unit; tabs and line feeds become control words, carriage returns vanish.
void escapeUnit(std::string& out, char16_t unit) {
  switch (unit) {
    case u'\t': out += "\\tab "; return;
    case u'\n': out += "\\line "; return;
    case u'\r': return;
    default: base::appendRtfUnit(out, unit); return;
  }
}

// Escapes UTF-8 text unit by unit, as the view's UTF-16 text will hold it; returns the number
// of units and, when segment is given, collects the units as the view shows them.
std::uint32_t escapeInto(std::string& out, std::string_view utf8, std::u16string* segment) {
  std::uint32_t units = 0;
  auto emit = [&](char16_t unit) {
    escapeUnit(out, unit);
    ++units;
    if (segment != nullptr && unit != u'\r') segment->push_back(unit == u'\n' ? u'\v' : unit);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      emit(static_cast<char16_t>(utf8[i++]));
      continue;
    }
    const char32_t point = base::nextCodePoint(utf8, i);
    if (point < 0x10000) {
      emit(static_cast<char16_t>(point));
    } else {
      emit(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      emit(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

}  // namespace

struct Rtf::Step {
  enum class Op : std::uint8_t {
    Visit,         // node at depth
    Write,         // text
    WriteCounted,  // text, then one character of the view (a paragraph end, a cell, a row)
    LinkEnd,       // closes a link that started at position value
    Item,          // a list item with its marker
    Row,           // a table row
    Cell,          // a table cell
  };
  Op op;
  const Node* node = nullptr;
  std::uint32_t depth = 0;
  std::uint32_t value = 0;
  std::string_view text;
  std::string marker;
};

std::string Rtf::escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  escapeInto(out, utf8, nullptr);
  return out;
}

void Rtf::text(std::string_view utf8) {
  Segment segment;
  segment.start = position;
  position += escapeInto(out, utf8, &segment.text);
  segment.end = position;
  if (!segment.text.empty()) segments.push_back(std::move(segment));
}

std::string Rtf::write() {
  if (document != nullptr) document->headings.clear();
  out = kHeader;
  if (document != nullptr) node(document->root, 0);
  out += '}';
  return out;
}

void Rtf::node(const Node& n, std::uint32_t depth) {
  std::vector<Step> stack;
  stack.push_back({Step::Op::Visit, &n, depth});
  run(stack, 0);
}

void Rtf::children(const Node& n, std::uint32_t depth) {
  std::vector<Step> stack;
  for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Visit, &*child, depth});
  run(stack, 0);
}

void Rtf::paragraph(const Node& n, std::uint32_t depth, std::string_view prefix) {
  std::vector<Step> stack;
  openParagraph(stack, n, depth, prefix);
  run(stack, 0);
}

// The tree is written with an explicit stack of pending steps instead of recursion, so the
// deepest nesting a document can have costs heap, not call stack.
void Rtf::run(std::vector<Step>& stack, std::size_t floor) {
  while (stack.size() > floor) {
    Step step = std::move(stack.back());
    stack.pop_back();
    switch (step.op) {
      case Step::Op::Visit: visit(stack, *step.node, step.depth); break;
      case Step::Op::Write: out += step.text; break;
      case Step::Op::WriteCounted:
        out += step.text;
        position += 1;
        break;
      case Step::Op::LinkEnd:
        out += '}';
        links.push_back({static_cast<std::int32_t>(step.value), static_cast<std::int32_t>(position), step.node->href});
        break;
      case Step::Op::Item: {
        const Node& item = *step.node;
        const std::uint32_t inner = step.depth + 1;
        for (std::size_t i = item.children.size(); i > 1; --i) stack.push_back({Step::Op::Visit, &item.children[i - 1], inner});
        if (!item.children.empty() && item.children.front().isBlock(block::P)) {
          openParagraph(stack, item.children.front(), inner, step.marker);
          break;
        }
        out += "{\\pard\\li" + decimal(std::uint64_t{step.depth} * 300 + 300) + " ";
        text(step.marker);
        out += "\\par}";
        position += 1;
        if (!item.children.empty()) stack.push_back({Step::Op::Visit, &item.children.front(), inner});
        break;
      }
      case Step::Op::Row: {
        const Node& row = *step.node;
        const auto cells = static_cast<std::int64_t>(row.children.size());
        out += "{\\trowd\\trgaph100\\trleft0";
        for (std::int64_t i = 0; i < cells; ++i) {
          if (row.children[static_cast<std::size_t>(i)].isBlock(block::Th)) out += "\\clcbpat4";
          out += "\\clbrdrb\\brdrs\\brdrw8\\brdrcf3\\cellx";
          out += std::to_string(static_cast<std::int32_t>(std::int64_t{width} * (i + 1) / cells));
        }
        out += ' ';
        stack.push_back({Step::Op::WriteCounted, nullptr, 0, 0, "\\row}\n"});
        for (auto cell = row.children.rbegin(); cell != row.children.rend(); ++cell) stack.push_back({Step::Op::Cell, &*cell, step.depth});
        break;
      }
      case Step::Op::Cell: {
        const Node& cell = *step.node;
        out += "\\pard\\intbl\\f0\\fs21\\cf1 ";
        if (cell.isBlock(block::Th)) out += "\\b ";
        if (cell.align == 2) out += "\\qc ";
        if (cell.align == 3) out += "\\qr ";
        stack.push_back({Step::Op::WriteCounted, nullptr, 0, 0, "\\b0\\cell "});
        for (auto child = cell.children.rbegin(); child != cell.children.rend(); ++child) stack.push_back({Step::Op::Visit, &*child, step.depth});
        break;
      }
    }
  }
}

void Rtf::visit(std::vector<Step>& stack, const Node& n, std::uint32_t depth) {
  // Writes open now, pushes the closing text and the children (at childDepth) for later.
  auto wrap = [&](std::string_view open, std::string_view close, bool counted, std::uint32_t childDepth) {
    out += open;
    stack.push_back({counted ? Step::Op::WriteCounted : Step::Op::Write, nullptr, 0, 0, close});
    for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Visit, &*child, childDepth});
  };

  if (n.kind == Kind::Text) {
    if (n.type == text::SoftBr) {
      text(" ");
    } else if (n.type == text::Br) {
      out += "\\line ";
      position += 1;
    } else {
      text(n.text);
    }
    return;
  }

  if (n.kind == Kind::Span) {
    switch (n.type) {
      case span::Em: wrap("{\\i ", "}", false, depth); break;
      case span::Strong: wrap("{\\b ", "}", false, depth); break;
      case span::Code: wrap("{\\f1\\fs20\\highlight4 ", "}", false, depth); break;
      case span::Del: wrap("{\\strike ", "}", false, depth); break;
      case span::A:
        out += "{\\ul\\cf2 ";
        stack.push_back({Step::Op::LinkEnd, &n, 0, position});
        for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Visit, &*child, depth});
        break;
      case span::Img: image(n); break;
      case span::LatexMath:
      case span::LatexMathDisplay: formula(n); break;
      default: wrap({}, {}, false, depth); break;
    }
    return;
  }

  switch (n.type) {
    case block::Quote: wrap("{\\pard\\brdrl\\brdrs\\brdrw30\\brdrcf2 ", "}", false, depth + 1); break;
    case block::Ul:
    case block::Ol: list(stack, n, depth); break;
    case block::Hr:
      out += "{\\pard\\brdrb\\brdrs\\brdrw8\\brdrcf3\\sa180\\par}";
      position += 1;
      break;
    case block::H: heading(stack, n, depth); break;
    case block::Code:
      out += "{\\pard\\f1\\fs20\\cf1\\cbpat4\\li180\\ri180\\sb100\\sa180 ";
      text(plain(n));
      out += "\\par}\n";
      position += 1;
      break;
    case block::P: openParagraph(stack, n, depth, {}); break;
    case block::Table: table(stack, n, depth); break;
    default: wrap({}, {}, false, depth); break;
  }
}

void Rtf::openParagraph(std::vector<Step>& stack, const Node& n, std::uint32_t depth, std::string_view prefix) {
  out += "{\\pard\\cf1\\f0\\fs22\\sl330\\slmult1\\sa160\\li" + decimal(std::uint64_t{depth} * 300) + " ";
  if (n.children.size() == 1 && n.children.front().isSpan(span::LatexMathDisplay)) out += "\\qc\\sb160\\sa240 ";
  text(prefix);
  stack.push_back({Step::Op::WriteCounted, nullptr, 0, 0, "\\par}\n"});
  for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Visit, &*child, depth});
}

void Rtf::list(std::vector<Step>& stack, const Node& n, std::uint32_t depth) {
  std::vector<Step> items;
  items.reserve(n.children.size());
  std::uint32_t counter = n.start;
  for (const Node& item : n.children) {
    std::string marker;
    if (item.task) {
      marker = item.checked ? "\u2611 " : "\u2610 ";
    } else if (n.type == block::Ol) {
      marker = std::to_string(counter++) + ". ";
    } else {
      marker = "\u2022 ";
    }
    items.push_back({Step::Op::Item, &item, depth, 0, {}, std::move(marker)});
  }
  std::move(items.rbegin(), items.rend(), std::back_inserter(stack));
}

void Rtf::heading(std::vector<Step>& stack, const Node& n, std::uint32_t depth) {
  std::string title = plain(n);
  std::string id = ids.next(title);
  if (document != nullptr) document->headings.push_back({std::move(title), std::move(id), static_cast<std::int32_t>(n.level), position});
  const std::string_view size = n.level <= 1 ? "40" : n.level == 2 ? "31" : n.level == 3 ? "26" : "23";
  out += "{\\pard\\b\\cf2\\f0\\fs";
  out += size;
  out += n.level <= 1 ? "\\sb80\\sa160 " : "\\sb260\\sa160 ";
  stack.push_back({Step::Op::WriteCounted, nullptr, 0, 0, "\\par}\n"});
  for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Visit, &*child, depth});
}

void Rtf::table(std::vector<Step>& stack, const Node& n, std::uint32_t depth) {
  const std::vector<const Node*> rows = tableRows(n);
  stack.push_back({Step::Op::WriteCounted, nullptr, 0, 0, "\\pard\\sa160\\par "});
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) stack.push_back({Step::Op::Row, *row, depth});
}

void Rtf::image(const Node& n) {
  const Image& picture = imageFor(images, n.href);
  if (picture.png.empty()) {
    text("[Imagen: " + plain(n) + "]");
    return;
  }
  const double w = picture.width;
  const double h = picture.height;
  // Fit the text width at 15 twips per pixel, at most 750 pixels high, never enlarged.
  const double scale = std::min({width / (w * 15.0), 750.0 / h, 1.0});
  out += "{\\pict\\dibitmap0\\picw" + std::to_string(picture.width) + "\\pich" + std::to_string(picture.height) +
         "\\picwgoal" + std::to_string(static_cast<long long>(scale * w * 15)) + "\\pichgoal" +
         std::to_string(static_cast<long long>(scale * h * 15)) + "\n";
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t at = out.size();
  out.resize(at + picture.dib.size() * 2);
  char* hex = out.data() + at;
  for (const char byte : picture.dib) {
    *hex++ = kHex[static_cast<unsigned char>(byte) >> 4];
    *hex++ = kHex[static_cast<unsigned char>(byte) & 15];
  }
  out += '}';
  position += 1;
}

void Rtf::formula(const Node& n) {
  const bool display = n.isSpan(span::LatexMathDisplay);
  const std::string source = plain(n);
  if (const auto fragment = mathFragment(source, math::rtf)) {
    std::string inner = "{\\*\\moMath\\f2 " + *fragment + "}";
    if (display) inner = "{\\*\\moMathPara " + inner + "}";
    out += "{\\mmath" + inner + "}";
    position += 1;
  } else {
    const std::string_view q = display ? "$$" : "$";
    text(std::string(q) + source + std::string(q));
  }
}

}  // namespace md
