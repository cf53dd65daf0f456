#include "native/document_content.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/url.h"
#include "base/utf.h"
#include "md/anchors.h"
#include "md/document.h"
#include "md/raw_html.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "native/formula_zone.h"

namespace native {
namespace {

// The palette of the rich text output: text, accent (headings, links, the quote bar), rules,
// and the background of code.
constexpr std::int32_t textColor = 0x2B3731;
constexpr std::int32_t accentColor = 0x256C57;
constexpr std::int32_t ruleColor = 0xDAE2D8;
constexpr std::int32_t codeColor = 0xF1F4EF;
constexpr std::int32_t indentStep = 300;  // twips for each level of lists and quotes

CharFormat font(std::string name, std::int32_t size, std::int32_t color = noColor) {
  CharFormat f;
  f.font = std::move(name);
  f.size = size;
  f.color = color;
  return f;
}

const CharFormat documentFormat = font("Segoe UI", 22);

// Writes one document. The tree is walked with md::walk, so the deepest nesting costs heap only.
class ContentWriter {
public:
  ContentWriter(const md::Document& tree, md::ImageCache* imageCache, const md::Formulas& parsed, std::int32_t pageWidth)
      : document(tree), images(imageCache), formulas(parsed), width(pageWidth) {}

  DocumentContent write() {
    md::walk(document.root(), [this](const md::Node& n, std::size_t depth) { return enter(n, depth); },
             [this](const md::Node& n, std::size_t depth) { leave(n, depth); });
    return std::move(result);
  }

private:
  // What the walk keeps for each node on the way down.
  struct Frame {
    const md::Node* node = nullptr;
    std::uint32_t indent = 0;   // list and quote depth
    bool quoted = false;        // inside a block quote: each paragraph draws the quote's bar
    std::uint32_t counter = 0;  // an ordered list: the next item number
    std::uint32_t start = 0;    // where the node's text starts
    CharFormat format = documentFormat;
    ParaFormat para;
    std::uint32_t align = 0;  // the alignment an HTML element gives the paragraphs inside it
    bool bold = false;        // a summary's or a term's paragraphs
  };

  const md::Document& document;
  md::ImageCache* images;
  const md::Formulas& formulas;
  std::int32_t width;
  DocumentContent result;
  Content& out = result.content;
  md::HeadingIds ids;
  std::vector<Frame> path;
  // The markers of the items whose first block is still to come: that block shows them.
  std::string markers;

  std::uint32_t position() const { return static_cast<std::uint32_t>(out.text.size()); }

  void chars(std::u16string_view text, const CharFormat& format) { out.append(text, format); }

  // Document text: line feeds become line breaks, carriage returns vanish.
  void text(std::string_view utf8, const CharFormat& format) {
    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
      const char32_t c = base::nextCodePoint(utf8, i);
      if (c == U'\r') continue;
      if (c == U'\n') {
        units += lineBreak;
      } else if (c < 0x10000) {
        units += static_cast<char16_t>(c);
      } else {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    chars(units, format);
  }

  // Closes the paragraph that began at start.
  void paragraph(std::uint32_t start, const ParaFormat& format, const CharFormat& mark, char16_t end = paragraphEnd) {
    chars(std::u16string(1, end), mark);
    if (!format.inTable) out.blocks.push_back(Block{false, static_cast<std::uint32_t>(out.paragraphs.size())});
    out.paragraphs.push_back(Paragraph{start, position(), format});
  }

  ParaFormat blockFormat(const Frame& frame, std::int32_t extra = 0) const {
    ParaFormat p;
    p.left = static_cast<std::int32_t>(std::min<std::uint32_t>(frame.indent, 100)) * indentStep + extra;
    if (frame.quoted) p.borders[Left] = Border{30, accentColor, 0};
    return p;
  }

  // The markers still waiting, in front of the block that starts an item.
  void showMarkers(const CharFormat& format) {
    if (markers.empty()) return;
    CharFormat f = format;
    f.font = documentFormat.font;
    f.background = noColor;
    text(markers, f);
    markers.clear();
  }

  // Markers that no text block takes (an item that starts with a table or a rule, or is
  // empty) stand in a paragraph of their own.
  void markerParagraph(const Frame& frame) {
    if (markers.empty()) return;
    const std::uint32_t start = position();
    showMarkers(font("Segoe UI", 22, textColor));
    paragraph(start, blockFormat(frame), documentFormat);
  }

  bool enter(const md::Node& n, std::size_t depth) {
    path.resize(depth);
    Frame& frame = path.emplace_back();
    frame.node = &n;
    frame.start = position();
    if (depth > 0) {
      const Frame& parent = path[depth - 1];
      const bool element = parent.node->isBlock(md::block::Html);
      const std::string_view tag = element ? md::htmlTag(*parent.node) : std::string_view();
      const bool deeper = parent.node->isBlock(md::block::Quote) || parent.node->isBlock(md::block::Li) || tag == "dd";
      frame.indent = parent.indent + (deeper ? 1 : 0);
      frame.quoted = parent.quoted || parent.node->isBlock(md::block::Quote);
      frame.format = parent.format;
      frame.align = element && parent.node->align != 0 ? parent.node->align : parent.align;
      frame.bold = parent.bold || tag == "summary" || tag == "dt";
    }

    if (n.kind == md::Kind::Text) {
      if (n.type == md::text::SoftBr) text(" ", frame.format);
      else if (n.type == md::text::Br) chars(std::u16string(1, lineBreak), frame.format);
      else text(n.text(), frame.format);
      return false;
    }
    if (n.kind == md::Kind::Span) return span(n, frame);
    return block(n, frame, depth);
  }

  bool span(const md::Node& n, Frame& frame) {
    switch (n.type) {
      case md::span::Em: frame.format.effects |= effect::italic; break;
      case md::span::Strong: frame.format.effects |= effect::bold; break;
      case md::span::Del: frame.format.effects |= effect::strike; break;
      case md::span::Code:
        frame.format.font = "Consolas";
        frame.format.size = 20;
        frame.format.background = codeColor;
        break;
      case md::span::A:
        frame.format.effects |= effect::underline;
        frame.format.color = accentColor;
        if (base::webScheme(n.href()) || n.href().starts_with("#")) frame.format.effects |= effect::link;
        break;
      case md::span::Img: picture(n.href(), md::plain(n), 0, 0, frame.format); return false;
      case md::span::FootnoteRef: {
        CharFormat mark = frame.format;
        mark.script = 1;
        text(std::to_string(n.number), mark);
        return false;
      }
      case md::span::Html: return element(n, frame);
      case md::span::LatexMath:
      case md::span::LatexMathDisplay: {
        const bool display = n.isSpan(md::span::LatexMathDisplay);
        const md::math::Expr* formula = formulas.tree(n);
        if (formula == nullptr || !appendFormula(out, *formula, display, frame.format)) {
          const std::string_view mark = display ? "$$" : "$";
          text(std::string(mark) + md::plain(n) + std::string(mark), frame.format);
        }
        return false;
      }
      default: break;
    }
    return true;
  }

  bool block(const md::Node& n, Frame& frame, std::size_t depth) {
    switch (n.type) {
      case md::block::Footnotes: {
        // The notes follow the text, set apart by a short rule, each opened by its number.
        markerParagraph(frame);
        ParaFormat p = blockFormat(frame);
        p.right = std::max(width - 3000, 0);
        p.borders[Bottom] = Border{8, ruleColor, 0};
        p.after = 180;
        paragraph(position(), p, documentFormat);
        break;
      }
      case md::block::Footnote: markers += std::to_string(n.number) + ". "; break;
      case md::block::Ul:
      case md::block::Ol: frame.counter = n.start(); break;
      case md::block::Li: {
        Frame& list = path[depth - 1];
        if (n.task) markers += n.checked ? "\u2611 " : "\u2610 ";
        else if (list.node->isBlock(md::block::Ol)) markers += std::to_string(list.counter++) + ". ";
        else markers += "\u2022 ";
        break;
      }
      case md::block::Hr: {
        markerParagraph(frame);
        ParaFormat p = blockFormat(frame);
        p.borders[Bottom] = Border{8, ruleColor, 0};
        p.after = 180;
        paragraph(position(), p, documentFormat);
        return false;
      }
      case md::block::H: {
        static constexpr std::int32_t sizes[] = {40, 40, 31, 26, 23, 23, 23};
        frame.format = font("Segoe UI", sizes[std::min<std::uint32_t>(n.level, 6)], accentColor);
        frame.format.effects = effect::bold;
        frame.para = blockFormat(frame);
        frame.para.before = n.level <= 1 ? 80 : 260;
        frame.para.after = 160;
        align(n, frame);
        frame.start = position();
        showMarkers(frame.format);
        std::string title = md::plain(n);
        std::string id = ids.next(title);
        result.headings.push_back({std::move(title), std::move(id), static_cast<std::int32_t>(n.level), position()});
        break;
      }
      case md::block::Code: {
        frame.format = font("Consolas", 20, textColor);
        ParaFormat p = blockFormat(frame, 180);
        p.right = 180;
        p.before = 100;
        p.after = 180;
        p.shading = codeColor;
        showMarkers(frame.format);
        text(md::plain(n), frame.format);  // a line break that ends the text adds no line
        paragraph(frame.start, p, frame.format);
        return false;
      }
      case md::block::P:
        frame.format = font("Segoe UI", 22, textColor);
        frame.para = blockFormat(frame);
        frame.para.line = 330;
        frame.para.lineMultiple = true;
        frame.para.after = 160;
        if (frame.bold) frame.format.effects |= effect::bold;
        align(n, frame);
        if (n.children().size() == 1 && n.children().front().isSpan(md::span::LatexMathDisplay)) {
          frame.para.align = Align::Center;
          frame.para.before = 160;
          frame.para.after = 240;
        }
        showMarkers(frame.format);
        break;
      case md::block::Table: markerParagraph(frame); break;
      case md::block::Tr: row(n, frame); break;
      case md::block::Th:
      case md::block::Td:
        frame.format = font("Segoe UI", 21, textColor);
        if (n.isBlock(md::block::Th)) frame.format.effects = effect::bold;
        frame.para.inTable = true;
        frame.para.align = n.align == 2 ? Align::Center : n.align == 3 ? Align::Right : Align::Left;
        break;
      default: break;
    }
    return true;
  }

  void leave(const md::Node& n, std::size_t depth) {
    const Frame& frame = path[depth];
    if (n.isSpan(md::span::A)) {
      result.links.push_back({frame.start, position(), linkTarget(n.href())});
      return;
    }
    if (n.kind != md::Kind::Block) return;
    switch (n.type) {
      case md::block::H:
      case md::block::P: paragraph(frame.start, frame.para, frame.format); break;
      case md::block::Li: {
        Frame item = frame;
        ++item.indent;
        markerParagraph(item);
        break;
      }
      case md::block::Th:
      case md::block::Td: {
        Row& row = out.rows.back();
        if (row.cells.size() <= openCells) break;  // more cells than the row made room for
        row.cells[openCells++].paragraphs.push_back(static_cast<std::uint32_t>(out.paragraphs.size()));
        paragraph(frame.start, frame.para, frame.format, cellEnd);
        break;
      }
      case md::block::Tr:
        chars(std::u16string(1, paragraphEnd), documentFormat);
        out.rows.back().end = position();
        out.blocks.push_back(Block{true, static_cast<std::uint32_t>(out.rows.size() - 1)});
        break;
      case md::block::Table: {
        ParaFormat p;
        p.after = 160;
        paragraph(position(), p, documentFormat);
        break;
      }
      default: break;
    }
  }

  // A paragraph or heading of raw HTML aligned by its align attribute or by the element around it.
  static void align(const md::Node& n, Frame& frame) {
    const std::uint32_t align = n.align != 0 ? n.align : frame.align;
    if (align == 2) frame.para.align = Align::Center;
    if (align == 3) frame.para.align = Align::Right;
  }

  // An inline element of raw HTML by what it means.
  bool element(const md::Node& n, Frame& frame) {
    switch (md::htmlInline(n)) {
      case md::HtmlInline::Underline: frame.format.effects |= effect::underline; break;
      case md::HtmlInline::Subscript: frame.format.script = -1; break;
      case md::HtmlInline::Superscript: frame.format.script = 1; break;
      case md::HtmlInline::Italic: frame.format.effects |= effect::italic; break;
      case md::HtmlInline::Picture: {
        const md::HtmlPicture p = md::htmlPicture(n);
        picture(p.source, p.alt, p.width, p.height, frame.format);
        return false;
      }
      case md::HtmlInline::Checkbox: text(md::htmlAttribute(n, "checked") ? "\u2611 " : "\u2610 ", frame.format); return false;
      case md::HtmlInline::Hidden: return false;
      case md::HtmlInline::Anchor:
        if (std::string id = md::htmlAnchor(n); !id.empty()) result.anchors.push_back({std::move(id), position()});
        break;
      case md::HtmlInline::Text: break;
    }
    return true;
  }

  std::size_t openCells = 0;  // cells of the current row written so far

  // A fragment written for the reader page's heading ids leads to the heading's id here.
  std::string linkTarget(std::string_view href) {
    if (href.size() < 2 || href[0] != '#') return std::string(href);
    if (!anchors) anchors = std::make_unique<md::HeadingAnchors>(document.root());
    const std::string_view id = anchors->resolve(href.substr(1));
    return id.empty() ? std::string(href) : "#" + std::string(id);
  }
  std::unique_ptr<md::HeadingAnchors> anchors;

  // A row takes the text width less its indent, shared equally between its cells.
  void row(const md::Node& n, const Frame& frame) {
    Row row;
    row.start = position();
    row.left = blockFormat(frame).left;
    row.gap = 100;
    const std::int64_t cells = static_cast<std::int64_t>(n.children().size());
    const std::int64_t room = std::max<std::int64_t>(width - row.left, cells);
    std::int64_t i = 0;
    for (const md::Node& cell : n.children()) {
      Cell c;
      c.right = static_cast<std::int32_t>(row.left + room * ++i / cells);
      if (cell.isBlock(md::block::Th)) c.shading = codeColor;
      c.borders[Bottom] = Border{8, ruleColor, 0};
      row.cells.push_back(std::move(c));
    }
    out.rows.push_back(std::move(row));
    openCells = 0;
  }

  // askedWidth, askedHeight: the size an HTML img element asks for, in pixels (0 when none).
  void picture(std::string_view source, std::string_view alt, std::int64_t askedWidth, std::int64_t askedHeight,
               const CharFormat& format) {
    const md::Image& image = md::imageFor(images, source);
    if (image.png.empty()) {
      text("[Imagen: " + std::string(alt) + "]", format);
      return;
    }
    auto& storage = storages[&image];
    if (!storage) {
      storage = std::make_shared<ObjectStorage>();
      storage->bytes.assign(image.png.begin(), image.png.end());
    }
    const md::SizedPicture sized = md::pictureSize(image.width, image.height, askedWidth, askedHeight);
    const double w = sized.width, h = sized.height;
    // Fit the text width at 15 twips per pixel, at most 750 pixels high, never enlarged.
    const double scale = std::min({width / (w * 15.0), 750.0 / h, 1.0});
    Picture p;
    p.position = position();
    p.kind = image.jpeg ? PictureKind::Jpeg : PictureKind::Png;
    p.width = static_cast<std::int32_t>(scale * w * 15);
    p.height = static_cast<std::int32_t>(scale * h * 15);
    p.storage = storage;
    out.pictures.push_back(std::move(p));
    chars(std::u16string(1, objectMark), format);
  }

  // One copy of each picture's bytes, however often the document shows it.
  std::map<const md::Image*, std::shared_ptr<ObjectStorage>> storages;
};

}  // namespace

DocumentContent documentContent(const md::Document& document, md::ImageCache* images, const md::Formulas& formulas,
                                std::int32_t width) {
  return ContentWriter(document, images, formulas, width).write();
}

}  // namespace native
