#include "md/writers/word.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "base/url.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "base/xml_text.h"
#include "md/math/serialize.h"
#include "md/writers/table_rows.h"

namespace md {
namespace {

constexpr std::string_view kMathNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kCodeFont = "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>";
constexpr std::string_view kShade = "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/>";

// Same limit as the ZIP container: media beyond it could never be stored.
constexpr std::uint64_t kMediaLimit = std::uint64_t{1} << 32;

}  // namespace

struct Word::Step {
  enum class Op : std::uint8_t {
    Block,      // node, lvl, quote
    Inline,     // node, style
    Write,      // text
    Item,       // list item: node, lvl, quote, numId, text = marker
    Paragraph,  // node, lvl, quote, numId, text = prefix, value = align, flag = bold
    Row,        // table row: value = cell width
    Cell,       // table cell: value = cell width, flag = header row
  };
  Op op;
  const Node* node = nullptr;
  std::uint32_t lvl = 0;
  std::uint32_t quote = 0;
  unsigned style = 0;
  std::int32_t numId = 0;
  std::uint32_t value = 0;
  bool flag = false;
  std::string_view text;
};

std::string_view Word::properties(unsigned style) {
  // Word's schema fixes the order of run properties: fonts, bold, italic, strike, colour,
  // underline, shading.
  static const std::array<std::string, 32> kTable = [] {
    std::array<std::string, 32> table;
    for (unsigned s = 0; s < 32; ++s) {
      std::string& p = table[s];
      if (s & Code) p += kCodeFont;
      if (s & Bold) p += "<w:b/>";
      if (s & Italic) p += "<w:i/>";
      if (s & Strike) p += "<w:strike/>";
      if (s & Link) p += "<w:color w:val=\"256C57\"/><w:u w:val=\"single\"/>";
      if (s & Code) p += kShade;
    }
    return table;
  }();
  return kTable[style & 31];
}

namespace {

void appendRun(std::string& out, std::string_view text, std::string_view rPr) {
  out += "<w:r>";
  if (!rPr.empty()) {
    out += "<w:rPr>";
    out += rPr;
    out += "</w:rPr>";
  }
  out += "<w:t xml:space=\"preserve\">";
  base::appendXmlText(out, text);
  out += "</w:t></w:r>";
}

}  // namespace

std::string Word::run(std::string_view text, std::string_view rPr) {
  std::string out;
  appendRun(out, text, rPr);
  return out;
}

std::string Word::relationship(std::string_view type, std::string_view target, bool external) {
  relCount += 1;
  std::string id = "rId" + std::to_string(relCount);
  rels += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  rels += type;
  rels += "\" Target=\"" + base::xmlText(target) + "\"";
  if (external) rels += " TargetMode=\"External\"";
  rels += "/>";
  return id;
}

std::int32_t Word::numbering(const Node& list) {
  numCount += 1;
  const std::string n = std::to_string(numCount);
  const std::uint32_t start = list.start < 2 ? 1 : list.start;
  const bool ordered = list.isBlock(block::Ol);
  // The nine levels depend only on the kind of list and its start; most lists share them.
  if (levels.empty() || levelsStart != start || levelsOrdered != ordered) {
    levels.clear();
    levelsStart = start;
    levelsOrdered = ordered;
    const std::string first = std::to_string(start);
    for (int i = 0; i <= 8; ++i) {
      const std::string pos = std::to_string(360 * (i + 1));
      levels.append("<w:lvl w:ilvl=\"").append(std::to_string(i)).append("\"><w:start w:val=\"").append(first);
      levels.append("\"/><w:numFmt w:val=\"").append(ordered ? "decimal" : "bullet").append("\"/><w:lvlText w:val=\"");
      if (ordered) {
        levels.append("%").append(std::to_string(i + 1)).append(".");
      } else {
        levels.append("\u2022");
      }
      levels.append("\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"").append(pos);
      levels.append("\"/></w:tabs><w:ind w:left=\"").append(pos).append("\" w:hanging=\"240\"/></w:pPr></w:lvl>");
    }
  }
  abstractNums.append("<w:abstractNum w:abstractNumId=\"").append(n).append("\"><w:multiLevelType w:val=\"multilevel\"/>");
  abstractNums.append(levels).append("</w:abstractNum>");
  nums.append("<w:num w:numId=\"").append(n).append("\"><w:abstractNumId w:val=\"").append(n).append("\"/></w:num>");
  return numCount;
}

std::string Word::block(const Node& n, std::uint32_t lvl, std::uint32_t quote) {
  std::string out;
  blockInto(out, n, lvl, quote);
  return out;
}

void Word::blockInto(std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote) {
  std::vector<Step> stack;
  stack.push_back({Step::Op::Block, &n, lvl, quote});
  drain(stack, out);
}

std::string Word::paragraph(const Node& n, std::uint32_t lvl, std::uint32_t quote, std::int32_t numId,
                            std::string_view prefix, std::uint32_t align, bool bold) {
  std::string out;
  std::vector<Step> stack;
  openParagraph(stack, out, n, lvl, quote, numId, prefix, align, bold);
  drain(stack, out);
  return out;
}

std::string Word::inlines(const Node& n, unsigned style) {
  std::string out;
  std::vector<Step> stack;
  stack.push_back({Step::Op::Inline, &n, 0, 0, style});
  drain(stack, out);
  return out;
}

// The tree is written with an explicit stack of pending steps instead of recursion, so the
// deepest nesting a document can have costs heap, not call stack.
void Word::drain(std::vector<Step>& stack, std::string& out) {
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    switch (step.op) {
      case Step::Op::Block: visitBlock(stack, out, *step.node, step.lvl, step.quote); break;
      case Step::Op::Inline: visitInline(stack, out, *step.node, step.style); break;
      case Step::Op::Write: out += step.text; break;
      case Step::Op::Paragraph:
        openParagraph(stack, out, *step.node, step.lvl, step.quote, step.numId, step.text, step.value, step.flag);
        break;
      case Step::Op::Item: {
        // The first paragraph carries the number; everything else sits one level deeper.
        const auto& children = step.node->children;
        const auto found = std::find_if(children.begin(), children.end(), [](const Node& c) { return c.isBlock(block::P); });
        const Node* first = found == children.end() ? nullptr : &*found;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
          if (&*child == first) {
            stack.push_back({Step::Op::Paragraph, &*child, step.lvl, step.quote, 0, step.numId, 0, false, step.text});
          } else {
            stack.push_back({Step::Op::Block, &*child, step.lvl + 1, step.quote});
          }
        }
        break;
      }
      case Step::Op::Row: {
        const Node& row = *step.node;
        const bool header = !row.children.empty() && row.children.front().isBlock(block::Th);
        out += header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
        stack.push_back({Step::Op::Write, nullptr, 0, 0, 0, 0, 0, false, "</w:tr>"});
        for (auto cell = row.children.rbegin(); cell != row.children.rend(); ++cell) {
          stack.push_back({Step::Op::Cell, &*cell, 0, 0, 0, 0, step.value, header});
        }
        break;
      }
      case Step::Op::Cell:
        out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(step.value) + "\" w:type=\"dxa\"/>";
        if (step.flag) out += kShade;
        out += "</w:tcPr>";
        stack.push_back({Step::Op::Write, nullptr, 0, 0, 0, 0, 0, false, "</w:tc>"});
        openParagraph(stack, out, *step.node, 0, 0, 0, {}, step.node->align, step.flag);
        break;
    }
  }
}

void Word::visitBlock(std::vector<Step>& stack, std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote) {
  auto children = [&](std::uint32_t childQuote) {
    for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Block, &*child, lvl, childQuote});
  };
  if (n.kind != Kind::Block) {
    children(quote);
    return;
  }
  switch (n.type) {
    case block::Quote: children(quote + 1); break;
    case block::Ul:
    case block::Ol: {
      const std::int32_t numId = numbering(n);
      for (auto item = n.children.rbegin(); item != n.children.rend(); ++item) {
        const std::string_view marker = !item->task ? std::string_view() : item->checked ? "\u2611 " : "\u2610 ";
        stack.push_back({Step::Op::Item, &*item, lvl, quote, 0, numId, 0, false, marker});
      }
      break;
    }
    case block::Hr:
      out += "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"DAE2D8\"/></w:pBdr></w:pPr></w:p>";
      break;
    case block::H:
    case block::P: openParagraph(stack, out, n, lvl, quote, 0, {}, 0, false); break;
    case block::Code: {
      // One paragraph per line, as a line reader splits them: a final line feed ends the
      // last line instead of starting another.
      const std::string code = plain(n);
      static constexpr std::string_view kRun = "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:sz w:val=\"19\"/>";
      for (std::size_t pos = 0; pos < code.size();) {
        std::size_t end = code.find('\n', pos);
        if (end == std::string::npos) end = code.size();
        out += "<w:p><w:pPr><w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/></w:pPr>";
        appendRun(out, std::string_view(code).substr(pos, end - pos), kRun);
        out += "</w:p>";
        pos = end + 1;
      }
      break;
    }
    case block::Table: table(stack, out, n); break;
    default: children(quote); break;
  }
}

void Word::openParagraph(std::vector<Step>& stack, std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote,
                         std::int32_t numId, std::string_view prefix, std::uint32_t align, bool bold) {
  // Properties in the order of Word's schema; the pPr element only when there are any.
  out += "<w:p>";
  const std::size_t mark = out.size();
  out += "<w:pPr>";
  if (n.isBlock(block::H)) out.append("<w:pStyle w:val=\"Heading").append(std::to_string(n.level)).append("\"/>");
  if (numId != 0) {
    out.append("<w:numPr><w:ilvl w:val=\"").append(std::to_string(std::min<std::uint32_t>(lvl, 8)));
    out.append("\"/><w:numId w:val=\"").append(std::to_string(numId)).append("\"/></w:numPr>");
  }
  if (quote != 0) out += "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"10\" w:color=\"256C57\"/></w:pBdr>";
  if (quote != 0 || (numId == 0 && lvl != 0)) {
    out.append("<w:ind w:left=\"").append(std::to_string((std::uint64_t{lvl} + quote) * 360)).append("\"/>");
  }
  if (align != 0) {
    out += align == 2 ? "<w:jc w:val=\"center\"/>" : align == 3 ? "<w:jc w:val=\"right\"/>" : "<w:jc w:val=\"left\"/>";
  } else if (n.children.size() == 1 && n.children.front().isSpan(span::LatexMathDisplay)) {
    out += "<w:jc w:val=\"center\"/>";
  }
  if (out.size() == mark + 7) {
    out.resize(mark);
  } else {
    out += "</w:pPr>";
  }
  if (!prefix.empty()) appendRun(out, prefix, {});
  stack.push_back({Step::Op::Write, nullptr, 0, 0, 0, 0, 0, false, "</w:p>"});
  const unsigned style = bold ? unsigned{Bold} : 0u;
  for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Inline, &*child, 0, 0, style});
}

void Word::visitInline(std::vector<Step>& stack, std::string& out, const Node& n, unsigned style) {
  auto children = [&](unsigned childStyle) {
    for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) stack.push_back({Step::Op::Inline, &*child, 0, 0, childStyle});
  };
  if (n.kind == Kind::Text) {
    if (n.type == text::Br) {
      out += "<w:r><w:br/></w:r>";
    } else {
      appendRun(out, n.type == text::SoftBr ? std::string_view(" ") : std::string_view(n.text), properties(style));
    }
    return;
  }
  if (n.kind != Kind::Span) {
    children(style);
    return;
  }
  switch (n.type) {
    case span::Em: children(style | Italic); break;
    case span::Strong: children(style | Bold); break;
    case span::Code: children(style | Code); break;
    case span::Del: children(style | Strike); break;
    case span::A:
      // Only absolute web and mail addresses become hyperlinks; anything else keeps its text.
      if (base::webScheme(n.href)) {
        out += "<w:hyperlink r:id=\"" + relationship("hyperlink", n.href, true) + "\">";
        stack.push_back({Step::Op::Write, nullptr, 0, 0, 0, 0, 0, false, "</w:hyperlink>"});
        children(style | Link);
      } else {
        children(style);
      }
      break;
    case span::Img: out += image(n, style); break;
    case span::LatexMath:
    case span::LatexMathDisplay: formula(out, n, style); break;
    default: children(style); break;
  }
}

void Word::table(std::vector<Step>& stack, std::string& out, const Node& n) {
  const std::uint32_t columns = n.columns < 2 ? 1 : n.columns;
  const std::uint32_t cellWidth = 9000 / columns;
  out += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>";
  for (const std::string_view border : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += border;
    out += " w:val=\"single\" w:sz=\"4\" w:color=\"DBE2DA\"/>";
  }
  out += "</w:tblBorders></w:tblPr><w:tblGrid>";
  const std::string column = "<w:gridCol w:w=\"" + std::to_string(cellWidth) + "\"/>";
  for (std::uint32_t i = 0; i < columns; ++i) out += column;
  out += "</w:tblGrid>";

  const std::vector<const Node*> rows = tableRows(n);
  stack.push_back({Step::Op::Write, nullptr, 0, 0, 0, 0, 0, false, "</w:tbl>"});
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) stack.push_back({Step::Op::Row, *row, 0, 0, 0, 0, cellWidth});
}

std::string Word::image(const Node& n, unsigned style) {
  const Image& picture = imageFor(images, n.href);
  if (picture.png.empty()) return run("[Imagen: " + plain(n) + "]", properties(style));
  if (mediaBytes + picture.png.size() >= kMediaLimit) throw std::runtime_error("El documento es demasiado grande para DOCX.");
  mediaBytes += picture.png.size();
  media.push_back(picture.png);
  const std::string index = std::to_string(media.size());
  const std::string id = relationship("image", "media/image" + index + ".png", false);
  const double w = picture.width;
  const double h = picture.height;
  // At most 600 x 800 pixels, never enlarged, at 9525 EMU per pixel.
  const double scale = std::min({600.0 / w, 800.0 / h, 1.0});
  const std::string cx = std::to_string(static_cast<long long>(scale * w * 9525));
  const std::string cy = std::to_string(static_cast<long long>(scale * h * 9525));
  return "<w:r><w:drawing><wp:inline><wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + index +
         "\" name=\"Imagen " + index + "\" descr=\"" + base::xmlText(plain(n)) +
         "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image" +
         index + ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
         cx + "\" cy=\"" + cy +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r>";
}

void Word::formula(std::string& out, const Node& n, unsigned style) {
  const bool display = n.isSpan(span::LatexMathDisplay);
  const std::string source = plain(n);
  if (const auto fragment = mathFragment(source, math::omml)) {
    out += display ? "<m:oMathPara xmlns:m=\"" : "<m:oMath xmlns:m=\"";
    out += kMathNamespace;
    out += display ? "\"><m:oMath>" : "\">";
    out += *fragment;
    out += display ? "</m:oMath></m:oMathPara>" : "</m:oMath>";
  } else {
    const std::string q = display ? "$$" : "$";
    appendRun(out, q + source + q, properties(style));
  }
}

}  // namespace md
