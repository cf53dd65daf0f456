/*
 * Lays out a parsed Markdown tree as the text model's content, together with the boxes, links and
 * headings a window needs to draw it. A walk over each top-level block calls enter() and leave(),
 * while a stack of frames carries font and indent down to the children. Entering a block normally
 * just records its style and the space above it. The first inline content then opens a paragraph
 * that uses both up, and leaving the block closes it. Inside a table the closed paragraphs go to
 * the current cell instead of the block list. Headings are gathered from the whole tree first, and
 * the walk fills in their positions as it reaches them.
 */
#include "native/screen_content.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/utf.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "native/formatter.h"
#include "native/formula_zone.h"

namespace native {
namespace {

// Pixels of the page's style sheet to screen units.
constexpr double px(double pixels) { return pixels * kScreenUnitsPerPixel; }
// A font size in pixels as the model's half-points of a screen unit.
constexpr std::int32_t fontSize(double pixels) { return static_cast<std::int32_t>(std::lround(pixels * 2)); }

constexpr const char* kBodyFont = "Segoe UI, sans-serif";
constexpr const char* kCodeFont = "Consolas, monospace";
// Besides the text size, this is the margin in pixels that lists, quotes and tables ask for around
// themselves.
constexpr double kBodyPixels = 15;

// What a block gives the paragraphs it holds.
struct Style {
  // Used for the line height and half-leading of the paragraph; the runs take their font from the
  // frame.
  CharFormat font;
  double lineHeight = 1.65;  // times the font size
  double marginTop = 0, marginBottom = 0;  // pixels
  Align align = Align::Left;
};

// One entry per node on the path from the top-level block to the current node. A child starts with
// its parent's font and indent, so a change made here reaches the descendants and needs no undoing
// afterwards.
struct Frame {
  const md::Node* node = nullptr;
  CharFormat font;        // of the text inside
  double indent = 0;      // screen units from the column's left edge
  std::string marker;     // a list item's, until its first paragraph takes it
  std::uint32_t counter = 0;  // an ordered list's next number
  bool nestedList = false;
  // An index and not a pointer, because boxes inside the quote are added to the same vector and
  // may move it.
  std::size_t box = SIZE_MAX;  // the quote's box
  std::uint32_t linkStart = 0;
};

class Builder {
public:
  Builder(const md::Document& t, const ScreenPalette& p, std::size_t budget) : tree(t), palette(p), characters(budget) {
    body.font = kBodyFont;
    body.size = fontSize(kBodyPixels);
    body.color = palette.text;
    out.palette = palette;
    // The page sets a formula so that its x-height is the text's: that much larger than the text.
    CharFormat math = body;
    math.font = kFormulaFont;
    const double x = inkHeight("x", body), mathX = inkHeight("x", math);
    // If either font reports no height the scale stays 1. With x-heights of 9 and 7.5 it becomes
    // 1.2, and extreme ratios are held between 0.8 and 1.6.
    if (x > 0 && mathX > 0) formulaScale = std::clamp(x / mathX, 0.8, 1.6);
  }

  // The budget is tested between top-level blocks, so a block is never cut in the middle and the
  // text may run past the budget by the length of the last block. complete turns false as soon as
  // one block is left out.
  ScreenDocument build() {
    const md::Node& root = tree.root();
    const md::Node& doc = root.children().empty() ? root : root.children().front();
    out.headings = screenHeadings(tree);
    for (const md::Node& block : doc.children()) {
      if (out.content.text.size() >= characters) {
        out.complete = false;
        break;
      }
      // Each walk starts at a top-level block with depth 0, which is where enter() clears the
      // path.
      md::walk(block, [this](const md::Node& n, std::size_t depth) { return enter(n, depth); },
               [this](const md::Node& n, std::size_t depth) { leave(n, depth); });
    }
    closeParagraph();
    out.content.mergeRuns();
    return std::move(out);
  }

private:
  const md::Document& tree;
  const ScreenPalette& palette;
  // The budget, compared with the length of the text in UTF-16 units, marks and list markers
  // included.
  std::size_t characters;
  ScreenDocument out;
  CharFormat body;
  double formulaScale = 1;
  std::vector<Frame> path;
  // Index in out.headings of the next heading the walk will meet. It holds because
  // screenHeadings() visits the headings in the same document order.
  std::size_t nextHeading = 0;

  // Vertical space between blocks: margins that meet collapse into the larger one; padding
  // and borders keep them apart.
  double pending = 0;  // collapsing margin, pixels
  double fixed = 0;    // space that does not collapse, pixels

  bool open = false;  // a paragraph is being filled
  bool displayLast = false;  // a display formula ended the last line
  std::uint32_t paragraphStart = 0;
  ParaFormat paragraphFormat;
  // Stays set after the paragraph opens, so text that follows a display formula can open another
  // paragraph in the same style; leave() resets it.
  std::optional<Style> style;  // of the block whose inline content is coming

  // A table being written.
  std::vector<double> columns;  // screen units
  bool inTable = false;
  Row row;
  Cell cell;

  Frame& frame() { return path.back(); }

  std::uint32_t position() const { return static_cast<std::uint32_t>(out.content.text.size()); }

  // A run stores where it begins and lasts until the next one, so it must be pushed before the
  // text is added, while position() is still its first character. Text in the same format as the
  // last run extends that run.
  void append(std::u16string_view text, const CharFormat& format) {
    if (text.empty()) return;
    const std::uint32_t index = out.content.intern(format);
    if (out.content.runs.empty() || out.content.formats[out.content.runs.back().format] != format)
      out.content.runs.push_back(Run{position(), index});
    out.content.text.append(text);
  }

  // Characters the model uses as marks become spaces, so that text from the document cannot end a
  // paragraph, a line or a cell.
  void appendUtf8(std::string_view utf8, const CharFormat& format) {
    std::u16string units = base::toUtf16(utf8);
    for (char16_t& c : units)
      if (c == u'\n' || c == u'\r' || c == paragraphEnd || c == lineBreak || c == cellEnd) c = u' ';
    append(units, format);
  }

  // Natural line height of a font, as the line box the page gives it centres the text in it:
  // half the extra room goes above the first line.
  static double naturalHeight(const CharFormat& f) { return f.size * 10.0 * 1.36; }

  // Opens a paragraph from the waiting style and space, and does nothing when one is open, so any
  // inline content may call it first. Changes to paragraphFormat must come after this call and
  // before closeParagraph(), which stores it.
  void openParagraph() {
    if (open) return;
    const Style s = style.value_or(Style{body, 1.65, 0, 0, Align::Left});
    const Frame& f = frame();
    ParaFormat p;
    p.left = static_cast<std::int32_t>(f.indent);
    p.align = s.align;
    const double line = s.font.size * 10.0 * s.lineHeight;
    // For body text the line is 30 * 10 * 1.65 = 495 units and the natural height 408, so 43.5
    // units go above the paragraph and are taken off below it.
    const double halfLeading = std::max(0.0, (line - naturalHeight(s.font)) / 2);
    p.line = -static_cast<std::int32_t>(std::lround(line));
    // Only the larger of the two margins counts: a paragraph's 12.75 pixels followed by a level 2
    // heading's 33.75 give 33.75, not 46.5. The fixed space is added on top.
    p.before = static_cast<std::int32_t>(std::lround(px(fixed + std::max(pending, s.marginTop)) + halfLeading));
    p.after = -static_cast<std::int32_t>(std::lround(halfLeading));
    p.inTable = inTable;
    fixed = 0;
    // The bottom margin is already put in pending here, so closeParagraph() needs no style. Code
    // that wants other space below must set pending after opening the paragraph.
    pending = s.marginBottom;
    paragraphFormat = p;
    paragraphStart = position();
    open = true;
    displayLast = false;
    // A list item's marker hangs before its first paragraph, the text starting at the indent.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      // The search ends at the nearest list item even if its marker is already taken, so a second
      // paragraph of an inner item cannot pick up the marker of an outer one.
      if (!it->node->isBlock(md::block::Li)) continue;
      if (!it->marker.empty()) {
        // The marker and a space end where the text begins, as the page sets an outside marker.
        const std::string marker = std::exchange(it->marker, std::string()) + " ";
        paragraphFormat.first = -static_cast<std::int32_t>(std::lround(textWidth(marker, body)));
        append(base::toUtf16(marker), body);
      }
      break;
    }
  }

  // The mark belongs to the paragraph, whose end is taken after it has been added. The paragraph's
  // index goes to the cell being filled or, outside tables, to the block list.
  void closeParagraph(char16_t mark = paragraphEnd) {
    if (!open) return;
    open = false;
    // The mark takes the format of the last run, so it does not start a run of its own.
    append(std::u16string(1, mark), out.content.runs.empty() ? body : out.content.formats[out.content.runs.back().format]);
    const auto index = static_cast<std::uint32_t>(out.content.paragraphs.size());
    out.content.paragraphs.push_back(Paragraph{paragraphStart, position(), paragraphFormat});
    if (inTable) {
      cell.paragraphs.push_back(index);
    } else {
      out.content.blocks.push_back(Block{false, index});
    }
  }

  // A paragraph of no height that carries vertical space before a table.
  void spacer() {
    style = Style{body, 0, 0, 0, Align::Left};
    openParagraph();
    paragraphFormat.line = -1;
    paragraphFormat.before = static_cast<std::int32_t>(std::lround(px(fixed + std::max(pending, kBodyPixels))));
    paragraphFormat.after = 0;
    fixed = 0;
    pending = 0;
    closeParagraph();
    style.reset();
  }

  // Margins grow with the heading's own size: level 2 is 22.5 pixels, so 33.75 above and 14.625
  // below. Levels outside 1 to 6 are clamped, as the table has six entries.
  Style headingStyle(unsigned level) const {
    static constexpr double sizes[] = {30, 22.5, 18.75, 15, 12.45, 10.05};
    const double size = sizes[std::clamp(level, 1u, 6u) - 1];
    Style s;
    s.font = body;
    s.font.size = fontSize(size);
    s.font.effects |= effect::bold;
    s.font.color = palette.heading;
    s.lineHeight = 1.3;
    s.marginTop = 1.5 * size;
    s.marginBottom = 0.65 * size;
    return s;
  }

  // The result tells the walk whether to go into the children; it is false where the content was
  // handled here or is not shown.
  bool enter(const md::Node& n, std::size_t depth) {
    Frame next;
    next.node = &n;
    if (!path.empty() && depth > 0) {
      // Drops the frames of the previous sibling and its descendants, leaving the parent last.
      // They are dropped here and not in leave(), which still reads the frame at its own depth.
      path.resize(depth);
      next.font = frame().font;
      next.indent = frame().indent;
    } else {
      path.clear();
      next.font = body;
    }
    path.push_back(next);
    Frame& f = frame();

    if (n.kind == md::Kind::Text) {
      text(n);
      return false;
    }
    if (n.kind == md::Kind::Span) return span(n, f);
    return blockEnter(n, f, depth);
  }

  void text(const md::Node& n) {
    std::string_view words = n.text();
    // The line after a display formula begins at its first visible character, as on the page.
    if (displayLast && !open) {
      if (n.type == md::text::SoftBr || n.type == md::text::Html) return;
      if (n.type == md::text::Normal) {
        // When the text is all blanks the search returns npos, and the minimum turns that into the
        // full length, so nothing is left and no paragraph opens.
        words.remove_prefix(std::min(words.size(), words.find_first_not_of(" \t")));
        if (words.empty()) return;
      }
    }
    openParagraph();
    const CharFormat& format = frame().font;
    switch (n.type) {
      case md::text::SoftBr: append(u" ", format); break;
      case md::text::Br: append(std::u16string(1, lineBreak), format); break;
      case md::text::Html: break;  // raw HTML is the page's to show
      case md::text::NullChar: append(u"\uFFFD", format); break;
      default: appendUtf8(words, format); break;
    }
  }

  // Changes just the span's own frame, which its children copy; effects add up, so strong inside
  // emphasis is bold and italic.
  bool span(const md::Node& n, Frame& f) {
    switch (n.type) {
      case md::span::Em: f.font.effects |= effect::italic; break;
      case md::span::Strong: f.font.effects |= effect::bold; break;
      case md::span::Del: f.font.effects |= effect::strike; break;
      case md::span::Code:
        f.font.font = kCodeFont;
        f.font.size = static_cast<std::int32_t>(std::lround(f.font.size * 0.9));
        f.font.background = palette.codeBackground;
        break;
      case md::span::A:
        f.font.color = palette.link;
        f.font.effects |= effect::underline;
        // The paragraph is opened before the start is noted, since opening may write a list marker
        // that must stay out of the link.
        openParagraph();
        f.linkStart = position();
        break;
      case md::span::Img: {
        openParagraph();
        CharFormat alt = f.font;
        alt.color = palette.muted;
        // The alternative text is written whole here, so the children are not walked and cannot
        // add it a second time.
        appendUtf8(md::plain(n), alt);
        return false;
      }
      case md::span::LatexMath:
      case md::span::LatexMathDisplay: formula(n, f); return false;
      default: break;
    }
    return true;
  }

  void formula(const md::Node& n, const Frame& f) {
    const bool display = n.isSpan(md::span::LatexMathDisplay);
    // The page sets a display formula as a centred block inside its paragraph, 8 pixels
    // above and below: the text before and after it are lines of their own.
    const std::optional<Style> around = style;
    if (display) {
      if (open && position() > paragraphStart) {
        closeParagraph();
        pending = 0;
      }
      Style centred = around.value_or(Style{f.font, 1.65, 0, 0, Align::Left});
      centred.align = Align::Center;
      // An open paragraph with no text yet is used for the formula itself. openParagraph() will
      // then do nothing, so the alignment has to be set directly.
      if (open) paragraphFormat.align = Align::Center;
      style = centred;
      fixed += 8;
    }
    openParagraph();
    const std::unique_ptr<md::math::Expr> parsed = md::formulaTree(n);
    CharFormat font = f.font;
    font.size = static_cast<std::int32_t>(std::lround(font.size * formulaScale));
    // When the formula cannot be parsed or laid out, its source is shown between dollar signs in
    // the surrounding font at its unscaled size.
    if (!parsed || !appendFormula(out.content, *parsed, display, font)) {
      const std::string source = md::plain(n);
      appendUtf8((display ? "$$" : "$") + source + (display ? "$$" : "$"), f.font);
    }
    if (!display) return;
    closeParagraph();
    fixed += 8;
    // The block's bottom margin must not come between the formula and text that continues the
    // paragraph. If the formula turns out to be last, leave() sees displayLast and puts the margin
    // back.
    pending = 0;
    style = around;
    if (style) style->marginTop = 0;  // text after it continues the paragraph
    displayLast = true;
  }

  bool blockEnter(const md::Node& n, Frame& f, std::size_t depth) {
    // A new block ends any paragraph still open, such as the text of a tight list item that is
    // followed by a nested list.
    if (!n.isBlock(md::block::Doc)) closeParagraph();
    // Points into path, which must not grow while this function runs.
    const Frame* parent = depth > 0 ? &path[depth - 1] : nullptr;
    switch (n.type) {
      case md::block::P: {
        Style s{f.font, 1.65, 12.75, 12.75, Align::Left};
        if (parent && parent->node->isBlock(md::block::Li)) {
          // A tight list's items hold their text without paragraphs of their own.
          const bool tight = depth > 1 && path[depth - 2].node->tight;
          s.marginTop = s.marginBottom = tight ? 0 : 6;
        }
        style = s;
        break;
      }
      case md::block::H: {
        style = headingStyle(n.level);
        f.font = style->font;
        // The open paragraph was closed above, so position() is where this heading's paragraph
        // will start.
        if (nextHeading < out.headings.size()) {
          out.headings[nextHeading].position = position();
          out.headings[nextHeading].laidOut = true;
          ++nextHeading;
        }
        break;
      }
      case md::block::Quote: {
        pending = std::max(pending, kBodyPixels);
        // Moving the margin into fixed keeps the first child's margin from collapsing with it.
        // After an ordinary paragraph this is 15 + 1.5 = 16.5 pixels, and a first paragraph inside
        // adds its own 12.75.
        fixed += pending + 1.5;
        pending = 0;
        f.font.color = palette.quoteText;
        ScreenBox box;
        box.start = position();
        box.left = f.indent;
        box.fill = palette.quoteBackground;
        box.bar = palette.quoteBar;
        box.barWidth = px(4);
        f.box = out.boxes.size();
        // Added on entry, with its end still open, so an outer quote's box comes before the boxes
        // inside it; leave() fills in the rest.
        out.boxes.push_back(box);
        f.indent += px(19);
        break;
      }
      case md::block::Ul:
      case md::block::Ol: {
        f.counter = n.start();
        const bool nested = parent && parent->node->isBlock(md::block::Li);
        if (!nested) pending = std::max(pending, kBodyPixels);
        f.nestedList = nested;
        f.indent += px(40);
        break;
      }
      case md::block::Li: {
        Frame* list = parent ? &path[depth - 1] : nullptr;
        if (n.task) {
          f.marker = n.checked ? "\u2611" : "\u2610";
        } else if (list && list->node->isBlock(md::block::Ol)) {
          // The counter lives in the list's frame, so nested lists count on their own: a list
          // starting at 3 gives "3.", then "4.".
          f.marker = std::to_string(list->counter++) + ".";
        } else {
          // Disc, circle inside another list, square deeper, as the engine's own style sheet.
          int lists = 0;
          // Counts the lists around the item, its own included and ordered ones too, so a bullet
          // list inside a numbered one gets the circle.
          for (std::size_t i = 0; i < depth; ++i)
            if (path[i].node->isBlock(md::block::Ul) || path[i].node->isBlock(md::block::Ol)) ++lists;
          f.marker = lists <= 1 ? "\u2022" : lists == 2 ? "\u25E6" : "\u25AA";
        }
        // Serves items whose text comes without a paragraph block; a paragraph inside the item
        // replaces it.
        style = Style{f.font, 1.65, 0, 0, Align::Left};
        break;
      }
      case md::block::Hr: {
        Style s{body, 0, 30, 30, Align::Left};
        style = s;
        openParagraph();
        paragraphFormat.line = -1;
        paragraphFormat.after = 0;
        paragraphFormat.borders[Top] = Border{static_cast<std::int32_t>(px(1)), palette.rule, 0};
        closeParagraph();
        style.reset();
        return false;
      }
      case md::block::Code: {
        CharFormat code = body;
        code.font = kCodeFont;
        code.size = fontSize(13);
        // Its margin and padding go into fixed here: the paragraph adds none of its own.
        Style s{code, 1.5, 0, 13, Align::Left};
        pending = std::max(pending, 13.0);
        // After an ordinary paragraph this is max(12.75, 13) + 16 = 29 pixels: the margin outside
        // the box and the padding inside it.
        fixed += pending + 16;
        pending = 0;
        style = s;
        Frame inner = f;
        inner.indent += px(16);
        // This replaces the very frame that f refers to, so f.indent now includes the padding;
        // box.left takes it off again to reach the outer edge.
        path.back() = inner;
        openParagraph();
        paragraphFormat.right = static_cast<std::int32_t>(px(16));
        ScreenBox box;
        box.start = paragraphStart;
        box.left = f.indent - px(16);
        box.fill = palette.codeBackground;
        box.above = box.below = px(16);
        std::string text = md::plain(n);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::u16string units = base::toUtf16(text);
        // Line breaks instead of paragraph ends keep the whole code block one paragraph. The text
        // goes to append() directly because appendUtf8() would turn the breaks into spaces.
        for (char16_t& c : units)
          if (c == u'\n') c = lineBreak;
        append(units, code);
        // The padding below the code is part of the paragraph, while the 13 pixels outside the box
        // wait in pending and can still collapse with the next margin.
        paragraphFormat.after += static_cast<std::int32_t>(px(16));
        closeParagraph();
        box.end = position();
        out.boxes.push_back(box);
        pending = 13;
        style.reset();
        return false;
      }
      case md::block::Html: return false;  // the page's to show
      case md::block::Table: table(n, f);
        break;
      case md::block::Tr:
        row = Row{};
        row.start = position();
        row.left = static_cast<std::int32_t>(f.indent);
        row.gap = static_cast<std::int32_t>(px(12));
        break;
      case md::block::Th:
      case md::block::Td: {
        cell = Cell{};
        Style s{f.font, 1.65, 6, 6, n.align == 2 ? Align::Center : n.align == 3 ? Align::Right : Align::Left};
        if (n.isBlock(md::block::Th)) s.font.effects |= effect::bold;
        f.font = s.font;
        style = s;
        // Space left by the previous cell must not push this one down: each cell starts with just
        // its own 6 pixels.
        pending = 0;
        fixed = 0;
        // Opened at once so that an empty cell also has a paragraph; closeParagraph() writes no
        // cell mark when none is open.
        openParagraph();
        break;
      }
      default: break;
    }
    return true;
  }

  void table(const md::Node& n, const Frame& f) {
    spacer();
    // Columns as wide as their longest cell asks, the whole table no wider than the column.
    columns.assign(std::max<std::uint32_t>(n.columns(), 1), 0);
    md::walk(n, [&](const md::Node& c, std::size_t) {
      if (c.isBlock(md::block::Tr)) {
        std::size_t i = 0;
        for (const md::Node& cellNode : c.children()) {
          // A row with more cells than the table declares adds columns, so every cell measured
          // here has a width.
          if (i >= columns.size()) columns.push_back(0);
          CharFormat font = body;
          if (cellNode.isBlock(md::block::Th)) font.effects |= effect::bold;
          // The extra 25 pixels cover the row's 12 pixel gap on both sides and a border of one
          // pixel.
          columns[i] = std::max(columns[i], textWidth(md::plain(cellNode), font) + px(24 + 1));
          ++i;
        }
        return false;
      }
      // Goes down through the table's other blocks until it reaches the rows, which are measured
      // above without walking into them.
      return c.kind == md::Kind::Block;
    }, [](const md::Node&, std::size_t) {});
    double total = 0;
    for (double w : columns) total += w;
    // Inside one list the indent is 800 units, leaving 22000 - 800 = 21200. However deep the table
    // sits, it keeps at least 200 pixels.
    const double room = std::max(px(200), px(1100) - f.indent);
    if (total > room)
      for (double& w : columns) w *= room / total;
    // Set after spacer() has run, so that the spacing paragraph becomes a block of its own and not
    // part of a cell.
    inTable = true;
  }

  void leave(const md::Node& n, std::size_t depth) {
    if (n.kind == md::Kind::Span) {
      // The frame at this depth is still the link's own, as the path is cut back only on the next
      // enter().
      if (n.isSpan(md::span::A)) out.links.push_back({path[depth].linkStart, position(), std::string(n.href())});
      return;
    }
    if (n.kind != md::Kind::Block) return;
    switch (n.type) {
      case md::block::P:
      case md::block::H:
      case md::block::Li:
        // A paragraph that ends with a display formula keeps its bottom margin below it.
        if (displayLast && style) pending = std::max(pending, style->marginBottom);
        closeParagraph();
        style.reset();
        if (n.isBlock(md::block::H) && n.level == 1) {
          Paragraph& p = out.content.paragraphs.back();
          p.format.borders[Bottom] = Border{static_cast<std::int32_t>(px(1)), palette.headingRule,
                                            static_cast<std::int32_t>(px(9) - 60)};
        }
        break;
      case md::block::Quote: {
        closeParagraph();
        ScreenBox& box = out.boxes[path[depth].box];
        box.end = position();
        // For a quote that opens with an ordinary paragraph, 14.25 of the 29.25 pixels above the
        // text are painted, and the 15 pixel margin stays outside the box.
        box.above = px(1.5 + 12.75);
        box.below = px(1.5 + pending);
        // The last child's bottom margin lies inside the box, so it is made part of that
        // paragraph: 12.75 + 1.5 = 14.25 pixels, or 285 units. pending then starts afresh with the
        // quote's own margin.
        if (!out.content.paragraphs.empty()) out.content.paragraphs.back().format.after += static_cast<std::int32_t>(px(1.5 + pending));
        pending = kBodyPixels;
        break;
      }
      case md::block::Ul:
      case md::block::Ol:
        if (!path[depth].nestedList) pending = std::max(pending, kBodyPixels);
        break;
      case md::block::Th:
      case md::block::Td:
        // The lower padding goes into the paragraph because the next cell clears pending.
        if (open) paragraphFormat.after += static_cast<std::int32_t>(px(6));
        // Closing comes before the cell is moved into the row, since it adds the last paragraph's
        // index to the cell.
        closeParagraph(cellEnd);
        style.reset();
        row.cells.push_back(std::move(cell));
        break;
      case md::block::Tr: {
        double right = row.left;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
          Cell& c = row.cells[i];
          // Cells store their right edge, not their width: from a left of 0, columns of 2000 and
          // 3000 units give 2000 and 5000.
          right += i < columns.size() ? columns[i] : px(100);
          c.right = static_cast<std::int32_t>(right);
          for (Border& b : c.borders) b = Border{static_cast<std::int32_t>(px(1)), palette.rule, 0};
          if (n.children().front().isBlock(md::block::Th)) c.shading = palette.tableHeader;
        }
        // The row has an end mark of its own after the last cell's; it lies within the row's range
        // but in no paragraph.
        append(std::u16string(1, paragraphEnd), body);
        row.end = position();
        if (!row.cells.empty()) {
          out.content.blocks.push_back(Block{true, static_cast<std::uint32_t>(out.content.rows.size())});
          out.content.rows.push_back(std::move(row));
        }
        break;
      }
      case md::block::Table:
        inTable = false;
        pending = kBodyPixels;
        break;
      default: break;
    }
  }
};

// White space as JavaScript's trim and \s see it, which includes the byte order mark U+FEFF.
bool jsWhiteSpace(gunichar c) {
  return g_unichar_isspace(c) || c == 0xFEFF || c == 0xA0 || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

}  // namespace


std::vector<ScreenHeading> screenHeadings(const md::Document& tree) {
  std::vector<ScreenHeading> headings;
  std::map<std::string, std::uint32_t> next;  // id -> the first n not tried yet, as the page counts
  std::set<std::string> used;
  md::walk(tree.root(), [&](const md::Node& n, std::size_t) {
    if (n.kind != md::Kind::Block) return false;
    if (!n.isBlock(md::block::H)) return true;
    ScreenHeading h;
    h.title = md::plain(n);
    h.level = static_cast<int>(n.level);
    const std::string candidate = pageHeadingId(h.title);
    // try_emplace keeps a count that is already there, so the search for a free number goes on
    // where the last one stopped.
    std::uint32_t& count = next.try_emplace(candidate, 1).first->second;
    std::string id = candidate;
    // Three headings "Notes" become notes, notes-1 and notes-2. If another heading already took
    // notes-1, the loop moves on to the next free number.
    for (; used.contains(id); ++count) id = candidate + "-" + std::to_string(count);
    used.insert(id);
    h.id = std::move(id);
    headings.push_back(std::move(h));
    return false;
  }, [](const md::Node&, std::size_t) {});
  return headings;
}

std::string pageHeadingId(std::string_view text) {
  std::u32string points;
  // nextCodePoint() moves i forward itself, so the loop has no step of its own.
  for (std::size_t i = 0; i < text.size();) points.push_back(base::nextCodePoint(text, i));
  std::size_t first = 0, last = points.size();
  while (first < last && jsWhiteSpace(points[first])) ++first;
  while (last > first && jsWhiteSpace(points[last - 1])) --last;
  std::string id;
  for (std::size_t i = first; i < last; ++i) {
    const gunichar c = g_unichar_tolower(points[i]);
    // Each white space character gives its own hyphen and runs are not joined: "a - b" becomes
    // "a---b".
    if (jsWhiteSpace(c)) {
      id += '-';
      continue;
    }
    // Other categories are dropped, among them punctuation and combining marks: "Hello, World!"
    // gives "hello-world", and an accent stored as a separate code point is lost while its letter
    // stays.
    switch (g_unichar_type(c)) {
      case G_UNICODE_LOWERCASE_LETTER: case G_UNICODE_UPPERCASE_LETTER: case G_UNICODE_TITLECASE_LETTER:
      case G_UNICODE_MODIFIER_LETTER: case G_UNICODE_OTHER_LETTER: case G_UNICODE_DECIMAL_NUMBER:
      case G_UNICODE_LETTER_NUMBER: case G_UNICODE_OTHER_NUMBER:
        base::appendUtf8(id, c);
        break;
      default:
        if (c == '_' || c == '-') id += static_cast<char>(c);
        break;
    }
  }
  return id.empty() ? "titulo" : id;
}

ScreenDocument screenDocument(const md::Document& tree, const ScreenPalette& palette, std::size_t characters) {
  return Builder(tree, palette, characters).build();
}

}  // namespace native
