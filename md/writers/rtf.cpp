#include "md/writers/rtf.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "md/anchors.h"
#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "md/raw_html.h"
#include "md/math/serialize.h"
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

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The block quote's left bar, written on every paragraph inside the quote.
constexpr std::string_view kQuoteBar = "\\brdrl\\brdrs\\brdrw30\\brdrcf2";

}  // namespace

namespace {

// Writes one document. The tree is walked with md::walk: a group opens when its node is
// entered and closes when it is left, so the deepest nesting costs heap only.
class RtfWriter {
public:
  RtfWriter(Document& tree, ImageCache* imageCache, std::int32_t pageWidth, const Formulas* parsedFormulas, RtfUse purpose)
      : document(tree), images(imageCache), formulas(parsedFormulas), width(pageWidth), use(purpose) {}

  RtfText write() {
    document.headings.clear();
    result.rtf.reserve(document.outputEstimate(1, 20));
    result.rtf = kHeader;
    walk(document.root(), [this](const Node& n, std::size_t depth) { return enter(n, depth); },
         [this](const Node& n, std::size_t depth) { leave(n, depth); });
    result.rtf += '}';
    addFormulaColors();
    result.length = position;
    return std::move(result);
  }

private:
  // What the walk keeps for each node on the way down.
  struct Frame {
    const Node* node = nullptr;
    std::uint32_t indent = 0;   // list and quote depth: 300 twips each
    bool quoted = false;        // inside a block quote: each paragraph draws the quote's bar
    std::uint32_t counter = 0;  // an ordered list: the next item number
    std::string marker;         // a list item: its bullet, number or box
    std::uint32_t linkStart = 0;
    bool field = false;  // a link written as a HYPERLINK field
    std::uint32_t align = 0;    // set by an HTML element for the paragraphs inside it
    bool bold = false;          // a summary's or a term's paragraphs
    bool group = false;         // an HTML element opened a group to close
  };

  Document& document;
  ImageCache* images;
  const Formulas* formulas;  // may be null: each formula is then parsed where it is written
  std::int32_t width;
  RtfUse use;
  std::vector<const Node*> noteBlocks;  // RTF footnotes: the notes by number
  bool inNote = false;                  // writing an RTF footnote's text
  RtfText result;
  std::string& out = result.rtf;
  std::uint32_t position = 0;  // characters the view's text has so far
  // The colours of \color in formulas, after the header's four colours.
  math::RtfColors formulaColors{5, {}};
  HeadingIds ids;
  std::vector<Frame> path;

  // Appends escaped text, advances position by its UTF-16 length and records a segment.
  void text(std::string_view utf8) {
    RtfText::Segment segment;
    segment.start = position;
    position += appendRtfText(out, utf8, &segment.text);
    segment.end = position;
    if (!segment.text.empty()) result.segments.push_back(std::move(segment));
  }

  // Ends a paragraph, cell or row: one character of the view.
  void counted(std::string_view close) {
    out += close;
    position += 1;
  }

  bool enter(const Node& n, std::size_t depth) {
    path.resize(depth);
    Frame& frame = path.emplace_back();
    frame.node = &n;
    if (depth > 0) {
      const Frame& parent = path[depth - 1];
      const bool element = parent.node->isBlock(block::Html);
      const std::string_view tag = element ? htmlTag(*parent.node) : std::string_view();
      const bool deeper = parent.node->isBlock(block::Quote) || parent.node->isBlock(block::Li) || tag == "dd";
      frame.indent = parent.indent + (deeper ? 1 : 0);
      frame.quoted = parent.quoted || parent.node->isBlock(block::Quote);
      frame.align = element && parent.node->align != 0 ? parent.node->align : parent.align;
      frame.bold = parent.bold || tag == "summary" || tag == "dt";
    }

    if (n.kind == Kind::Text) {
      if (n.type == text::SoftBr) {
        text(" ");
      } else if (n.type == text::Br) {
        out += "\\line ";
        position += 1;
      } else {
        text(n.text());
      }
      return false;
    }

    if (n.kind == Kind::Span) {
      switch (n.type) {
        case span::Em: out += "{\\i "; break;
        case span::Strong: out += "{\\b "; break;
        case span::Code: out += "{\\f1\\fs20\\highlight4 "; break;
        case span::Del: out += "{\\strike "; break;
        case span::A:
          frame.field = use == RtfUse::File && openField(n.href());
          out += "{\\ul\\cf2 ";
          frame.linkStart = position;
          break;
        case span::Img: image(n.href(), plain(n), 0, 0); return false;
        case span::LatexMath:
        case span::LatexMathDisplay: formula(n); return false;
        case span::FootnoteRef: reference(n); return false;
        case span::Html: return element(frame);
        default: break;
      }
      return true;
    }

    switch (n.type) {
      case block::Footnotes:
        if (use == RtfUse::File) return false;
        // A short rule sets the notes apart from the text.
        out += "{\\pard\\brdrb\\brdrs\\brdrw8\\brdrcf3\\sa180\\ri6000\\par}";
        position += 1;
        break;
      // Every \pard resets the borders, so the bar goes on each paragraph inside, not here.
      case block::Quote: out += '{'; break;
      case block::Ul:
      case block::Ol: frame.counter = n.start(); break;
      case block::Li: item(frame, path[depth - 1]); break;
      case block::Hr:
        out += "{\\pard";
        if (frame.quoted) out += "\\li" + decimal(std::uint64_t{frame.indent} * 300) + std::string(kQuoteBar);
        out += "\\brdrb\\brdrs\\brdrw8\\brdrcf3\\sa180\\par}";
        position += 1;
        return false;
      case block::H: heading(n, frame); break;
      case block::Code:
        out += "{\\pard\\f1\\fs20\\cf1\\cbpat4\\li";
        out += frame.quoted ? decimal(std::uint64_t{frame.indent} * 300 + 180) + std::string(kQuoteBar) : std::string("180");
        out += "\\ri180\\sb100\\sa180 ";
        text(plain(n));
        out += "\\par}\n";
        position += 1;
        return false;
      case block::P: {
        // The first paragraph of a list item carries the item's marker.
        const Frame* parent = depth > 0 ? &path[depth - 1] : nullptr;
        const bool first = parent != nullptr && &parent->node->children().front() == &n;
        std::string_view prefix;
        if (first && parent->node->isBlock(block::Li)) prefix = parent->marker;
        // A note's number opens its first paragraph.
        const bool numbered = first && !inNote && parent->node->isBlock(block::Footnote);
        const std::string number = numbered ? std::to_string(parent->node->number) + ". " : "";
        paragraph(n, frame, number.empty() ? prefix : std::string_view(number));
        break;
      }
      case block::Tr: row(n); break;
      case block::Th:
      case block::Td:
        out += "\\pard\\intbl\\f0\\fs21\\cf1 ";
        if (n.isBlock(block::Th)) out += "\\b ";
        if (n.align == 2) out += "\\qc ";
        if (n.align == 3) out += "\\qr ";
        break;
      default: break;
    }
    return true;
  }

  void leave(const Node& n, std::size_t depth) {
    if (n.kind == Kind::Span) {
      switch (n.type) {
        case span::Em:
        case span::Strong:
        case span::Code:
        case span::Del: out += '}'; break;
        case span::Html:
          if (path[depth].group) out += '}';
          break;
        case span::A:
          out += path[depth].field ? "}}}" : "}";
          result.links.push_back({static_cast<std::int32_t>(path[depth].linkStart), static_cast<std::int32_t>(position), std::string(n.href())});
          break;
        default: break;
      }
      return;
    }
    if (n.kind != Kind::Block) return;
    switch (n.type) {
      case block::Quote: out += '}'; break;
      case block::H:
      case block::P: counted("\\par}\n"); break;
      case block::Table: counted("\\pard\\sa160\\par "); break;
      case block::Tr: counted("\\row}\n"); break;
      case block::Th:
      case block::Td: counted("\\b0\\cell "); break;
      default: break;
    }
  }

  void paragraph(const Node& n, const Frame& frame, std::string_view prefix) {
    out += "{\\pard\\cf1\\f0\\fs22\\sl330\\slmult1\\sa160\\li" + decimal(std::uint64_t{frame.indent} * 300);
    if (frame.quoted) out += kQuoteBar;
    out += ' ';
    if (n.children().size() == 1 && n.children().front().isSpan(span::LatexMathDisplay)) {
      out += "\\qc\\sb160\\sa240 ";
    } else {
      alignment(n, frame);
    }
    if (frame.bold) out += "\\b ";
    text(prefix);
  }

  // A paragraph or heading of raw HTML aligned by its align attribute or by the element
  // around it.
  void alignment(const Node& n, const Frame& frame) {
    const std::uint32_t align = n.align != 0 ? n.align : frame.align;
    if (align == 2) out += "\\qc ";
    if (align == 3) out += "\\qr ";
  }

  // An inline element of raw HTML by what it means.
  bool element(Frame& frame) {
    const Node& n = *frame.node;
    std::string_view group;
    switch (htmlInline(n)) {
      case HtmlInline::Underline: group = "{\\ul "; break;
      case HtmlInline::Subscript: group = "{\\sub "; break;
      case HtmlInline::Superscript: group = "{\\super "; break;
      case HtmlInline::Italic: group = "{\\i "; break;
      case HtmlInline::Anchor:
        if (const std::string name = htmlAnchor(n); !name.empty()) {
          const std::string mark = rtfText(name);
          out += "{\\*\\bkmkstart " + mark + "}{\\*\\bkmkend " + mark + "}";
        }
        break;
      case HtmlInline::Picture: {
        const HtmlPicture picture = htmlPicture(n);
        image(picture.source, picture.alt, picture.width, picture.height);
        return false;
      }
      case HtmlInline::Checkbox: text(htmlAttribute(n, "checked") ? "\u2611 " : "\u2610 "); return false;
      case HtmlInline::Hidden: return false;
      case HtmlInline::Text: break;
    }
    if (!group.empty()) {
      out += group;
      frame.group = true;
    }
    return true;
  }

  // An item's marker goes to its first paragraph, or to a paragraph of its own.
  void item(Frame& frame, Frame& list) {
    const Node& item = *frame.node;
    if (item.task) {
      frame.marker = item.checked ? "\u2611 " : "\u2610 ";
    } else if (list.node->isBlock(block::Ol)) {
      frame.marker = std::to_string(list.counter++) + ". ";
    } else {
      frame.marker = "\u2022 ";
    }
    if (!item.children().empty() && item.children().front().isBlock(block::P)) return;
    out += "{\\pard\\li" + decimal(std::uint64_t{list.indent} * 300 + 300);
    if (frame.quoted) out += kQuoteBar;
    out += ' ';
    text(frame.marker);
    out += "\\par}";
    position += 1;
  }

  void heading(const Node& n, const Frame& frame) {
    std::string title = plain(n);
    std::string id = ids.next(title);
    const std::string_view size = n.level <= 1 ? "40" : n.level == 2 ? "31" : n.level == 3 ? "26" : "23";
    out += "{\\pard\\b\\cf2\\f0\\fs";
    out += size;
    if (frame.quoted) out += "\\li" + decimal(std::uint64_t{frame.indent} * 300) + std::string(kQuoteBar);
    out += n.level <= 1 ? "\\sb80\\sa160 " : "\\sb260\\sa160 ";
    // In a file the heading is a bookmark that fragment links reach.
    if (use == RtfUse::File && !inNote) out += "{\\*\\bkmkstart " + rtfText(id) + "}{\\*\\bkmkend " + rtfText(id) + "}";
    if (!inNote) document.headings.push_back({std::move(title), std::move(id), static_cast<std::int32_t>(n.level), position});
    alignment(n, frame);
  }

  void row(const Node& row) {
    const auto cells = static_cast<std::int64_t>(row.children().size());
    out += "{\\trowd\\trgaph100\\trleft0";
    std::int64_t i = 0;
    for (const Node& cell : row.children()) {
      if (cell.isBlock(block::Th)) out += "\\clcbpat4";
      out += "\\clbrdrb\\brdrs\\brdrw8\\brdrcf3\\cellx";
      out += std::to_string(static_cast<std::int32_t>(std::int64_t{width} * (i + 1) / cells));
      ++i;
    }
    out += ' ';
  }

  // Web, mail and relative addresses open a HYPERLINK field, fragments one to a heading's
  // bookmark; a link of any other scheme stays coloured text.
  bool openField(std::string_view href) {
    std::string target;
    if (href.size() > 1 && href[0] == '#') {
      if (!anchors) anchors = std::make_unique<HeadingAnchors>(document.root());
      const std::string_view id = anchors->resolve(href.substr(1));
      target = "\\\\l \"" + rtfText(id.empty() ? href.substr(1) : id) + "\"";
    } else if (!href.empty() && safeHref(href)) {
      target = "\"" + rtfText(htmlUrl(href)) + "\"";
    } else {
      return false;
    }
    out += "{\\field{\\*\\fldinst{HYPERLINK " + target + "}}{\\fldrslt ";
    return true;
  }
  std::unique_ptr<HeadingAnchors> anchors;

  void image(std::string_view source, std::string_view alt, std::int64_t askedWidth, std::int64_t askedHeight);
  void formula(const Node& n);
  void reference(const Node& n);
  void addFormulaColors();
};

}  // namespace

std::uint32_t appendRtfText(std::string& out, std::string_view utf8, std::u16string* segment) {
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

std::string rtfText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  appendRtfText(out, utf8, nullptr);
  return out;
}

RtfText writeRtf(Document& document, ImageCache* images, std::int32_t width, const Formulas* formulas, RtfUse use) {
  return RtfWriter(document, images, width, formulas, use).write();
}

// A note's number; with RTF footnotes, the note itself follows as a footnote group, written
// by a writer of its own (the view's positions and indexes do not count it).
void RtfWriter::reference(const Node& n) {
  if (use == RtfUse::View || n.number == 0) {
    out += "{\\super ";
    text(std::to_string(n.number));
    out += '}';
    return;
  }
  if (noteBlocks.empty()) noteBlocks = footnotes(document.root());
  if (n.number > noteBlocks.size()) return;
  out += "{\\super\\chftn}{\\footnote\\pard\\plain\\f0\\fs18 {\\super\\chftn} ";
  RtfWriter note(document, images, width, formulas, RtfUse::View);
  note.inNote = true;
  walk(*noteBlocks[n.number - 1], [&note](const Node& c, std::size_t depth) { return note.enter(c, depth); },
       [&note](const Node& c, std::size_t depth) { note.leave(c, depth); });
  out += note.out;
  out += '}';
}

// width and height: the size an HTML img element asks for, in pixels (0 when it gives none).
void RtfWriter::image(std::string_view source, std::string_view alt, std::int64_t askedWidth, std::int64_t askedHeight) {
  const Image& picture = imageFor(images, source);
  if (picture.png.empty()) {
    text("[Imagen: " + std::string(alt) + "]");
    return;
  }
  const SizedPicture sized = pictureSize(picture.width, picture.height, askedWidth, askedHeight);
  const double w = sized.width;
  const double h = sized.height;
  // Fit the text width at 15 twips per pixel, at most 750 pixels high, never enlarged.
  const double scale = std::min({width / (w * 15.0), 750.0 / h, 1.0});
  // A compact picture has no bitmap: its own PNG or JPEG bytes go in as they are.
  const std::string_view kind = !picture.dib.empty() ? "\\dibitmap0" : picture.jpeg ? "\\jpegblip" : "\\pngblip";
  const std::string& bytes = !picture.dib.empty() ? picture.dib : picture.png;
  out += "{\\pict" + std::string(kind) + "\\picw" + std::to_string(picture.width) + "\\pich" + std::to_string(picture.height) +
         "\\picwgoal" + std::to_string(static_cast<long long>(scale * w * 15)) + "\\pichgoal" +
         std::to_string(static_cast<long long>(scale * h * 15)) + "\n";
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t at = out.size();
  out.resize(at + bytes.size() * 2);
  char* hex = out.data() + at;
  for (const char byte : bytes) {
    *hex++ = kHex[static_cast<unsigned char>(byte) >> 4];
    *hex++ = kHex[static_cast<unsigned char>(byte) & 15];
  }
  out += '}';
  position += 1;
}

// The formulas' colours join the header's colour table, which is otherwise left as it is.
void RtfWriter::addFormulaColors() {
  if (formulaColors.added.empty()) return;
  std::string entries;
  for (const std::uint32_t rgb : formulaColors.added)
    entries += "\\red" + decimal(rgb >> 16) + "\\green" + decimal((rgb >> 8) & 0xFF) + "\\blue" + decimal(rgb & 0xFF) + ';';
  out.insert(kHeader.find("}\\viewkind4"), entries);
}

void RtfWriter::formula(const Node& n) {
  const bool display = n.isSpan(span::LatexMathDisplay);
  if (const auto fragment = mathFragment(formulas, n, [&](const math::Expr& e) { return math::rtf(e, display, &formulaColors); })) {
    std::string inner = "{\\*\\moMath\\f2 " + *fragment + "}";
    if (display) inner = "{\\*\\moMathPara " + inner + "}";
    out += "{\\mmath" + inner + "}";
    position += 1;
  } else {
    const std::string_view q = display ? "$$" : "$";
    text(std::string(q) + plain(n) + std::string(q));
  }
}

}  // namespace md
