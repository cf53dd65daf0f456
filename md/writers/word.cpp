#include "md/writers/word_body.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "base/url.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "md/raw_html.h"
#include "base/xml_text.h"
#include "md/math/serialize.h"

namespace md {
namespace {

constexpr std::string_view kMathNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kCodeFont = "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>";
constexpr std::string_view kShade = "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/>";
// The bar at the left of a block quote's paragraphs.
constexpr std::string_view kQuoteBar = "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"10\" w:color=\"256C57\"/></w:pBdr>";

// Same limit as the ZIP container: media beyond it could never be stored.
constexpr std::uint64_t kMediaLimit = std::uint64_t{1} << 32;

}  // namespace

std::string_view WordBody::properties(unsigned style) {
  // Word's schema fixes the order of run properties: fonts, bold, italic, strike, colour,
  // underline, shading, vertical alignment.
  static const std::array<std::string, 256> kTable = [] {
    std::array<std::string, 256> table;
    for (unsigned s = 0; s < 256; ++s) {
      std::string& p = table[s];
      if (s & Code) p += kCodeFont;
      if (s & Bold) p += "<w:b/>";
      if (s & Italic) p += "<w:i/>";
      if (s & Strike) p += "<w:strike/>";
      if (s & Link) p += "<w:color w:val=\"256C57\"/>";
      if (s & (Link | Underline)) p += "<w:u w:val=\"single\"/>";
      if (s & Code) p += kShade;
      if (s & (Sub | Super)) p += (s & Super) ? "<w:vertAlign w:val=\"superscript\"/>" : "<w:vertAlign w:val=\"subscript\"/>";
    }
    return table;
  }();
  return kTable[style & 255];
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

// The numbering properties of a list item's numbered paragraph.
void appendNumbering(std::string& out, std::uint32_t lvl, std::int32_t numId) {
  out.append("<w:numPr><w:ilvl w:val=\"").append(std::to_string(std::min<std::uint32_t>(lvl, 8)));
  out.append("\"/><w:numId w:val=\"").append(std::to_string(numId)).append("\"/></w:numPr>");
}

}  // namespace

std::string WordBody::run(std::string_view text, std::string_view rPr) {
  std::string out;
  appendRun(out, text, rPr);
  return out;
}

std::string WordBody::relationship(std::string_view type, std::string_view target, bool external) {
  relCount += 1;
  std::string id = "rId" + std::to_string(relCount);
  // A note's links and pictures are relationships of the notes' part.
  std::string& into = inNote ? footnoteRels : rels;
  into += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  into += type;
  into += "\" Target=\"" + base::xmlText(target) + "\"";
  if (external) into += " TargetMode=\"External\"";
  into += "/>";
  return id;
}

std::string WordBody::hyperlink(std::string_view target) {
  if (!shareLinks) return relationship("hyperlink", target, true);
  // The text and the notes are parts of their own, each with its relationships.
  auto [at, added] = links[inNote].try_emplace(std::string(target));
  if (added) at->second = relationship("hyperlink", target, true);
  return at->second;
}

namespace {

// The nine levels of a numbering definition, every one starting at start.
std::string numberingLevels(bool ordered, std::uint32_t start) {
  std::string levels;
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
  return levels;
}

void appendAbstractNum(std::string& out, std::int32_t id, std::string_view levels) {
  out.append("<w:abstractNum w:abstractNumId=\"").append(std::to_string(id)).append("\"><w:multiLevelType w:val=\"multilevel\"/>");
  out.append(levels).append("</w:abstractNum>");
}

}  // namespace

std::int32_t WordBody::numbering(const Node& list, std::uint32_t lvl) {
  const bool ordered = list.isBlock(block::Ol);
  // An ordered list numbers from its start, 0 included; a bullet list's start shows nowhere.
  const std::uint32_t start = ordered ? list.start() : 1;
  if (shareNumbering) return sharedNumbering(ordered, start, lvl);
  numCount += 1;
  const std::string n = std::to_string(numCount);
  // The nine levels depend only on the kind of list and its start; most lists share them.
  if (levels.empty() || levelsStart != start || levelsOrdered != ordered) {
    levels = numberingLevels(ordered, start);
    levelsStart = start;
    levelsOrdered = ordered;
  }
  appendAbstractNum(abstractNums, numCount, levels);
  nums.append("<w:num w:numId=\"").append(n).append("\"><w:abstractNumId w:val=\"").append(n).append("\"/></w:num>");
  return numCount;
}

// One definition per kind of list, and one instance per list: for Word, LibreOffice and pandoc
// the paragraphs of one instance are one list, so two lists that share one are read as one. An
// ordered list's instance restarts the count of its level at the list's start (instances of one
// definition would otherwise continue each other's count).
std::int32_t WordBody::sharedNumbering(bool ordered, std::uint32_t start, std::uint32_t lvl) {
  std::int32_t& definition = ordered ? orderedDefinition : bulletDefinition;
  if (definition == 0) {
    definition = ++definitionCount;
    appendAbstractNum(abstractNums, definition, numberingLevels(ordered, 1));
  }
  const std::int32_t id = ++numCount;
  nums.append("<w:num w:numId=\"").append(std::to_string(id)).append("\"><w:abstractNumId w:val=\"");
  nums.append(std::to_string(definition)).append("\"/>");
  if (ordered) {
    nums.append("<w:lvlOverride w:ilvl=\"").append(std::to_string(std::min<std::uint32_t>(lvl, 8)));
    nums.append("\"><w:startOverride w:val=\"").append(std::to_string(start)).append("\"/></w:lvlOverride>");
  }
  nums.append("</w:num>");
  return id;
}

// What the walk keeps for each node on the way down; role says how the node is written.
struct WordBody::Frame {
  enum class Role : std::uint8_t { Block, Item, Paragraph, Cell, Rows, Row, Inline };
  const Node* node = nullptr;
  Role role = Role::Block;
  std::uint32_t lvl = 0;        // list level
  std::uint32_t quote = 0;      // block quote depth
  unsigned style = 0;           // an inline's style, or what a paragraph gives its runs
  std::int32_t numId = 0;       // a list or item: its numbering
  std::string_view marker;      // an item: the box of a task
  const Node* firstParagraph = nullptr;  // an item: the paragraph or heading that carries the number
  std::uint32_t cellWidth = 0;  // a table and its rows
  bool header = false;          // a row of header cells
  bool hyperlink = false;       // a link written as a hyperlink
  std::uint32_t bookmark = 0;   // a heading: its bookmark's number
  std::uint32_t align = 0;      // the alignment an HTML element gives the paragraphs inside it
};

void WordBody::write(std::string& out, const Node& top) {
  if (root == nullptr) {
    root = &top;
    notes = md::footnotes(top);
  }
  std::vector<Frame> path;
  walk(
      top,
      [&](const Node& n, std::size_t depth) {
        path.resize(depth);
        Frame& frame = path.emplace_back();
        frame.node = &n;
        if (depth > 0) place(frame, path[depth - 1]);
        return enter(out, frame);
      },
      [&](const Node& n, std::size_t depth) { leave(out, n, path[depth]); });
}

// The role of a node follows from its parent's.
void WordBody::place(Frame& frame, const Frame& parent) {
  using Role = Frame::Role;
  const Node& n = *frame.node;
  frame.lvl = parent.lvl;
  frame.quote = parent.quote;
  frame.cellWidth = parent.cellWidth;
  frame.align = parent.align;
  switch (parent.role) {
    case Role::Inline:
    case Role::Paragraph:
    case Role::Cell:
      frame.role = Role::Inline;
      frame.style = parent.style;
      return;
    case Role::Item:
      // The first paragraph carries the number; everything else sits one level deeper, where
      // the item's text is.
      if (&n == parent.firstParagraph) {
        // A code block keeps its role and numbers its first line (a task's box is never
        // followed by code).
        if (!n.isBlock(block::Code)) frame.role = Role::Paragraph;
        frame.numId = parent.numId;
        frame.marker = parent.marker;
      } else {
        frame.lvl = parent.lvl + 1;
        if (n.isBlock(block::H) || n.isBlock(block::P)) frame.role = Role::Paragraph;
      }
      return;
    case Role::Rows:
      frame.role = n.isBlock(block::Tr) ? Role::Row : Role::Rows;
      return;
    case Role::Row:
      frame.role = Role::Cell;
      frame.lvl = 0;
      frame.quote = 0;
      frame.header = parent.header;
      frame.style = parent.header ? unsigned{Bold} : 0u;
      return;
    case Role::Block:
      if (parent.node->isBlock(block::Quote)) frame.quote = parent.quote + 1;
      if (parent.node->isBlock(block::Html)) {
        // An HTML element's paragraphs: centred by center or align, a summary and a term in
        // bold, a definition indented.
        const std::string_view tag = htmlTag(*parent.node);
        if (parent.node->align != 0) frame.align = parent.node->align;
        frame.style = parent.style | (tag == "summary" || tag == "dt" ? unsigned{Bold} : 0u);
        if (tag == "dd") frame.lvl = parent.lvl + 1;
      } else if (!parent.node->isBlock(block::Ul) && !parent.node->isBlock(block::Ol)) {
        frame.style = parent.style;
      }
      if (parent.node->isBlock(block::Ul) || parent.node->isBlock(block::Ol)) {
        frame.role = Role::Item;
        frame.numId = parent.numId;
        frame.marker = !n.task ? std::string_view() : n.checked ? "\u2611 " : "\u2610 ";
        // An item that starts with a paragraph or a heading numbers it, one that starts with
        // code numbers the code's first line, as a browser shows the marker beside the code;
        // one that starts with any other block (a quote, a list, a table) or holds nothing gets
        // a paragraph of its own for the number, so no item loses its marker.
        const Node* first = n.children().empty() ? nullptr : &n.children().front();
        const bool numbers = first && (first->isBlock(block::P) || first->isBlock(block::H) ||
                                       (first->isBlock(block::Code) && !first->children().empty()));
        frame.firstParagraph = numbers ? first : nullptr;
      } else if (parent.node->isBlock(block::Table)) {
        frame.role = n.isBlock(block::Tr) ? Role::Row : Role::Rows;
      } else if (n.isBlock(block::H) || n.isBlock(block::P)) {
        frame.role = Role::Paragraph;
      }
      return;
  }
}

bool WordBody::enter(std::string& out, Frame& frame) {
  using Role = Frame::Role;
  const Node& n = *frame.node;
  switch (frame.role) {
    case Role::Inline: return enterInline(out, frame);
    case Role::Paragraph:
      openParagraph(out, n, frame.lvl, frame.quote, frame.numId, frame.marker, n.align != 0 ? n.align : frame.align);
      // A heading is a bookmark that fragment links lead to; names as the other writers' ids.
      if (n.isBlock(block::H) && !inNote) {
        frame.bookmark = ++bookmarks;
        out += "<w:bookmarkStart w:id=\"" + std::to_string(frame.bookmark) + "\" w:name=\"";
        base::appendXmlText(out, headingNames.next(plain(n)));
        out += "\"/>";
      }
      return true;
    case Role::Cell:
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(frame.cellWidth) + "\" w:type=\"dxa\"/>";
      if (frame.header) out += kShade;
      out += "</w:tcPr>";
      openParagraph(out, n, 0, 0, 0, {}, n.align);
      return true;
    case Role::Row:
      frame.header = !n.children().empty() && n.children().front().isBlock(block::Th);
      out += frame.header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
      return true;
    case Role::Item:
      if (frame.firstParagraph == nullptr) {
        openParagraph(out, n, frame.lvl, frame.quote, frame.numId, frame.marker, 0);
        out += "</w:p>";
      }
      return true;
    case Role::Rows: return true;
    case Role::Block: break;
  }
  if (n.kind != Kind::Block) return true;
  switch (n.type) {
    case block::Footnotes: return false;  // the notes are a part of their own
    case block::Ul:
    case block::Ol: frame.numId = numbering(n, frame.lvl); return true;
    case block::Hr:
      out += "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"DAE2D8\"/></w:pBdr></w:pPr></w:p>";
      return false;
    case block::Code: {
      // One paragraph per line, as a line reader splits them: a final line feed ends the
      // last line instead of starting another.
      // Inside a list item or a quote the lines keep the indent of the text around them.
      const std::string code = plain(n);
      static constexpr std::string_view kRun = "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:sz w:val=\"19\"/>";
      // The code style names the paragraphs as code for readers of the file (pandoc reads
      // them back as one code block); the look stays in the direct formatting.
      static constexpr std::string_view kLook = "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/>";
      // The first line of code that starts a list item carries the item's number; the lines
      // after it sit where the item's text is. Inside a quote they keep the quote's bar.
      const bool numbered = frame.numId != 0;
      const std::string_view bar = frame.quote != 0 ? kQuoteBar : std::string_view();
      std::string properties = "<w:p><w:pPr><w:pStyle w:val=\"SourceCode\"/>";
      properties += bar;
      properties += kLook;
      if (const std::uint64_t indent = indentOf(frame) + (numbered ? 360 : 0)) properties += "<w:ind w:left=\"" + std::to_string(indent) + "\"/>";
      properties += "</w:pPr>";
      for (std::size_t pos = 0; pos < code.size();) {
        std::size_t end = code.find('\n', pos);
        if (end == std::string::npos) end = code.size();
        if (numbered && pos == 0) {
          out += "<w:p><w:pPr><w:pStyle w:val=\"SourceCode\"/>";
          appendNumbering(out, frame.lvl, frame.numId);
          out += bar;
          out += kLook;
          if (frame.quote != 0) out += "<w:ind w:left=\"" + std::to_string(indentOf(frame)) + "\"/>";
          out += "</w:pPr>";
        } else {
          out += properties;
        }
        appendRun(out, std::string_view(code).substr(pos, end - pos), kRun);
        out += "</w:p>";
        pos = end + 1;
      }
      return false;
    }
    case block::Table: frame.cellWidth = table(out, n, indentOf(frame)); return true;
    default: return true;
  }
}

void WordBody::leave(std::string& out, const Node& n, const Frame& frame) {
  switch (frame.role) {
    case Frame::Role::Paragraph:
      if (frame.bookmark != 0) out += "<w:bookmarkEnd w:id=\"" + std::to_string(frame.bookmark) + "\"/>";
      out += "</w:p>";
      break;
    case Frame::Role::Cell: out += "</w:p></w:tc>"; break;
    case Frame::Role::Row: out += "</w:tr>"; break;
    case Frame::Role::Inline:
      if (frame.hyperlink) out += "</w:hyperlink>";
      break;
    case Frame::Role::Block:
      if (n.isBlock(block::Table)) out += "</w:tbl>";
      break;
    default: break;
  }
}

// The left indent, in twips, of the text of a block inside list items and quotes.
std::uint64_t WordBody::indentOf(const Frame& frame) { return (std::uint64_t{frame.lvl} + frame.quote) * 360; }

void WordBody::openParagraph(std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote, std::int32_t numId,
                             std::string_view prefix, std::uint32_t align) {
  // Properties in the order of Word's schema; the pPr element only when there are any.
  out += "<w:p>";
  const std::size_t mark = out.size();
  out += "<w:pPr>";
  if (n.isBlock(block::H)) out.append("<w:pStyle w:val=\"Heading").append(std::to_string(n.level)).append("\"/>");
  if (numId != 0) appendNumbering(out, lvl, numId);
  if (quote != 0) out += kQuoteBar;
  if (quote != 0 || (numId == 0 && lvl != 0)) {
    out.append("<w:ind w:left=\"").append(std::to_string((std::uint64_t{lvl} + quote) * 360)).append("\"/>");
  }
  if (align != 0) {
    out += align == 2 ? "<w:jc w:val=\"center\"/>" : align == 3 ? "<w:jc w:val=\"right\"/>" : "<w:jc w:val=\"left\"/>";
  } else if (n.children().size() == 1 && n.children().front().isSpan(span::LatexMathDisplay)) {
    out += "<w:jc w:val=\"center\"/>";
  }
  if (out.size() == mark + 7) {
    out.resize(mark);
  } else {
    out += "</w:pPr>";
  }
  if (!prefix.empty()) appendRun(out, prefix, {});
}

// A bookmark where an HTML anchor (<a id> or <a name>) stands, under a name Word accepts.
void WordBody::bookmark(std::string& out, std::string_view name) {
  std::string mark;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    mark.push_back((b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') ? c : '_');
  }
  if (mark.empty()) return;
  const std::string id = std::to_string(++bookmarks);
  out += "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"";
  base::appendXmlText(out, mark);
  out += "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
}

// An inline element of raw HTML by what it means.
bool WordBody::enterElement(std::string& out, Frame& frame) {
  const Node& n = *frame.node;
  switch (htmlInline(n)) {
    case HtmlInline::Underline: frame.style |= Underline; break;
    case HtmlInline::Subscript: frame.style |= Sub; break;
    case HtmlInline::Superscript: frame.style |= Super; break;
    case HtmlInline::Italic: frame.style |= Italic; break;
    case HtmlInline::Anchor: bookmark(out, htmlAnchor(n)); break;
    case HtmlInline::Picture: {
      const HtmlPicture picture = htmlPicture(n);
      out += image(picture.source, picture.alt, picture.title, picture.width, picture.height, frame.style);
      return false;
    }
    case HtmlInline::Checkbox: appendRun(out, htmlAttribute(n, "checked") ? "\u2611 " : "\u2610 ", properties(frame.style)); return false;
    case HtmlInline::Hidden: return false;
    case HtmlInline::Text: break;
  }
  return true;
}

bool WordBody::enterInline(std::string& out, Frame& frame) {
  const Node& n = *frame.node;
  if (n.kind == Kind::Text) {
    if (n.type == text::Br) {
      out += "<w:r><w:br/></w:r>";
    } else {
      appendRun(out, n.type == text::SoftBr ? std::string_view(" ") : std::string_view(n.text()), properties(frame.style));
    }
    return false;
  }
  if (n.kind != Kind::Span) return true;
  switch (n.type) {
    case span::Em: frame.style |= Italic; break;
    case span::Strong: frame.style |= Bold; break;
    case span::Code: frame.style |= Code; break;
    case span::Del: frame.style |= Strike; break;
    case span::A: openLink(out, frame); break;
    case span::FootnoteRef: note(out, n); return false;
    case span::Img: out += image(n.href(), plain(n), n.title(), 0, 0, frame.style); return false;
    case span::Html: return enterElement(out, frame);
    case span::LatexMath:
    case span::LatexMathDisplay: formula(out, n, frame.style); return false;
    default: break;
  }
  return true;
}

// Web and mail addresses and relative ones (a file beside the document) become hyperlinks,
// fragments links to a heading's bookmark; a link of any other scheme keeps only its text.
void WordBody::openLink(std::string& out, Frame& frame) {
  const std::string_view href = frame.node->href();
  if (base::webScheme(href)) {
    out += "<w:hyperlink r:id=\"" + hyperlink(href) + "\">";
  } else if (href.starts_with("#")) {
    if (!anchors) anchors = std::make_unique<HeadingAnchors>(*root);
    const std::string_view heading = anchors->resolve(href.substr(1));
    out += "<w:hyperlink w:anchor=\"";
    base::appendXmlText(out, heading.empty() ? href.substr(1) : heading);
    out += "\">";
  } else if (safeHref(href) && !href.empty()) {
    out += "<w:hyperlink r:id=\"" + hyperlink(htmlUrl(href)) + "\">";
  } else {
    return;
  }
  frame.hyperlink = true;
  frame.style |= Link;
}

// A note's reference, and the note in the notes' part: every reference has a note of its
// own, as a Word note has one reference.
void WordBody::note(std::string& out, const Node& ref) {
  static constexpr std::string_view kSuper = "<w:vertAlign w:val=\"superscript\"/>";
  if (inNote || ref.number == 0 || ref.number > notes.size()) {
    appendRun(out, std::to_string(ref.number), kSuper);
    return;
  }
  const std::string id = std::to_string(++footnoteCount);
  out += "<w:r><w:rPr>" + std::string(kSuper) + "</w:rPr><w:footnoteReference w:id=\"" + id + "\"/></w:r>";
  std::string body;
  inNote = true;
  write(body, *notes[ref.number - 1]);
  inNote = false;
  const std::string mark = "<w:r><w:rPr>" + std::string(kSuper) + "</w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
  if (body.starts_with("<w:p>")) {
    const std::size_t at = body.compare(5, 7, "<w:pPr>") == 0 ? body.find("</w:pPr>") + 8 : 5;
    body.insert(at, mark);
  } else {
    body.insert(0, "<w:p>" + mark + "</w:p>");
  }
  footnotes += "<w:footnote w:id=\"" + id + "\">" + body + "</w:footnote>";
}

std::uint32_t WordBody::table(std::string& out, const Node& n, std::uint64_t indent) {
  const std::uint32_t columns = n.columns() < 2 ? 1 : n.columns();
  const std::uint32_t cellWidth = 9000 / columns;
  out += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/>";
  if (indent != 0) out += "<w:tblInd w:w=\"" + std::to_string(indent) + "\" w:type=\"dxa\"/>";
  out += "<w:tblBorders>";
  for (const std::string_view border : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += border;
    out += " w:val=\"single\" w:sz=\"4\" w:color=\"DBE2DA\"/>";
  }
  out += "</w:tblBorders></w:tblPr><w:tblGrid>";
  const std::string column = "<w:gridCol w:w=\"" + std::to_string(cellWidth) + "\"/>";
  for (std::uint32_t i = 0; i < columns; ++i) out += column;
  out += "</w:tblGrid>";
  return cellWidth;
}

// width and height: the size an HTML img element asks for, in pixels (0 when it gives none).
std::string WordBody::image(std::string_view source, std::string_view alt, std::string_view title, std::int64_t width, std::int64_t height, unsigned style) {
  const Image& picture = imageFor(images, source);
  if (picture.png.empty()) return run("[Imagen: " + std::string(alt) + "]", properties(style));
  // Each drawing has its own number; with shared media, the file and its relationship are
  // those of the picture's first use (the cache keeps one entry per picture file).
  const std::string index = std::to_string(++drawings);
  // A relationship belongs to one part: a picture first used in the text gets a relationship
  // of the notes' part when a note shows it too (the file stays shared).
  const auto shared = shareMedia ? sharedMedia.find(picture.png.data()) : sharedMedia.end();
  std::string file, id;
  if (shared != sharedMedia.end() && shared->second.inNote == inNote) {
    file = shared->second.file;
    id = shared->second.relationship;
  } else if (shared != sharedMedia.end()) {
    file = shared->second.file;
    id = relationship("image", "media/" + file, false);
  } else {
    if (mediaBytes + picture.png.size() >= kMediaLimit) throw std::runtime_error("El documento es demasiado grande para DOCX.");
    mediaBytes += picture.png.size();
    media.push_back({picture.png, picture.jpeg});
    file = media.back().file(media.size() - 1);
    id = relationship("image", "media/" + file, false);
    if (shareMedia) sharedMedia.emplace(picture.png.data(), SharedMedia{file, id, inNote});
  }
  double w = picture.width;
  double h = picture.height;
  const SizedPicture sized = pictureSize(picture.width, picture.height, width, height);
  w = sized.width;
  h = sized.height;
  // At most 600 x 800 pixels, never enlarged, at 9525 EMU per pixel.
  const double scale = std::min({600.0 / w, 800.0 / h, 1.0});
  const std::string cx = std::to_string(static_cast<long long>(scale * w * 9525));
  const std::string cy = std::to_string(static_cast<long long>(scale * h * 9525));
  return "<w:r><w:drawing><wp:inline><wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + index +
         "\" name=\"Imagen " + index + "\" descr=\"" + base::xmlText(alt) +
         (title.empty() ? std::string() : "\" title=\"" + base::xmlText(title)) + "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" +
         file + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
         cx + "\" cy=\"" + cy +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r>";
}

void WordBody::formula(std::string& out, const Node& n, unsigned style) {
  const bool display = n.isSpan(span::LatexMathDisplay);
  if (const auto fragment = mathFragment(formulas, n, [display](const math::Expr& e) { return math::omml(e, display); })) {
    out += display ? "<m:oMathPara xmlns:m=\"" : "<m:oMath xmlns:m=\"";
    out += kMathNamespace;
    out += display ? "\"><m:oMath>" : "\">";
    out += *fragment;
    out += display ? "</m:oMath></m:oMathPara>" : "</m:oMath>";
  } else {
    const std::string q = display ? "$$" : "$";
    appendRun(out, q + plain(n) + q, properties(style));
  }
}

}  // namespace md
