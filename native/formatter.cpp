#include "native/formatter.h"

#include <utility>

#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/utf.h"
#include "native/cairo_color.h"
#include "native/math_layout.h"
#include "native/picture_surface.h"

namespace native {
namespace {

constexpr std::int32_t linkColor = 0x0563C1;
constexpr double cellPadding = 40;  // above and below the text of a table cell

// What a shape attribute stands for: a math zone or a picture, painted by Pango's callback.
struct Embedded {
  virtual ~Embedded() = default;
  virtual void paint(cairo_t* cr, double x, double baseline) const = 0;
};

struct EmbeddedMath : Embedded {
  MathBox box;
  double scale = 1;  // below 1 for a formula wider than its line
  void paint(cairo_t* cr, double x, double baseline) const override {
    cairo_save(cr);
    cairo_translate(cr, x, baseline);
    cairo_scale(cr, scale, scale);
    paintMath(cr, box, 0, 0);
    cairo_restore(cr);
  }
};

struct EmbeddedPicture : Embedded {
  Surface surface;
  double w = 0, h = 0;
  void paint(cairo_t* cr, double x, double baseline) const override {
    cairo_save(cr);
    cairo_rectangle(cr, x, baseline - h, w, h);
    if (surface) {
      const double sw = cairo_image_surface_get_width(surface.get());
      const double sh = cairo_image_surface_get_height(surface.get());
      cairo_clip(cr);
      cairo_translate(cr, x, baseline - h);
      cairo_scale(cr, w / sw, h / sh);
      cairo_set_source_surface(cr, surface.get(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // edges keep their colour
      cairo_paint(cr);
    } else {  // a picture this control cannot decode keeps its place as a frame
      cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
      cairo_set_line_width(cr, 15);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }
};

void paintShape(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer) {
  if (doPath || !attr->data) return;
  double x = 0, y = 0;
  cairo_get_current_point(cr, &x, &y);
  static_cast<const Embedded*>(attr->data)->paint(cr, x, y);
}

// Twips to Pango units, bounded so that no conversion overflows.
int pangoUnits(double twips) { return static_cast<int>(std::clamp(twips, -1e6, 1e6) * PANGO_SCALE); }

// Pango keeps positions in int and lets them wrap in very tall paragraphs; the distance
// between two of them on one line is still right when taken modulo 2^32.
double distance(int from, int to) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from)) / double(PANGO_SCALE);
}

struct Line {
  std::uint32_t start = 0;
  double height = 0, baseline = 0, x = 0;
  PangoLayoutLine* line = nullptr;
  int base = 0;       // where the text of the line's piece starts in the paragraph's bytes
  double shift = 0;   // how far the line's piece sits right of the paragraph's origin
};

// A long paragraph is laid out in pieces of bounded size, each starting where a line starts:
// Pango's positions are int, so one layout of tens of thousands of characters overflows and
// stops wrapping, and its work grows faster than the text. Lines break greedily, so the lines
// of a piece before its last do not depend on what follows the piece.
constexpr int pieceBytes = 2048;
constexpr std::size_t pieceRuns = 256;
constexpr std::size_t pieceShapes = 16;

}  // namespace

struct ParagraphLayout {
  const Paragraph* paragraph = nullptr;
  std::vector<std::shared_ptr<PangoLayout>> pieces;
  std::vector<std::unique_ptr<Embedded>> embedded;
  std::vector<Line> lines;
  double before = 0, after = 0, top = 0, bottom = 0;  // spacing and border room, twips
  double columnWidth = 0;
  double origin = 0;         // where the layout's left edge sits in the column
  std::vector<int> byteAt;   // text position - paragraph start -> byte offset in the layout

  double slice(std::size_t i) const {
    return lines[i].height + (i == 0 ? before + top : 0) + (i + 1 == lines.size() ? bottom + after : 0);
  }
  double height() const {
    double h = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) h += slice(i);
    return h;
  }
};

struct CellLayout {
  const Cell* cell = nullptr;
  double x = 0, w = 0;
  std::vector<ParagraphLayout> paragraphs;
};

struct BlockLayout {
  bool row = false;
  std::uint32_t start = 0;
  ParagraphLayout paragraph;
  std::vector<CellLayout> cells;
  double height = 0, gap = 0;  // rows
  bool stacked = false;        // a row taller than a page: its cells go one after another
};

namespace {

// A formula or a picture inside a paragraph: its bytes and its box.
struct Shape {
  int from = 0, to = 0;
  PangoRectangle logical{};
  Embedded* data = nullptr;
};

// One character format over the bytes [from, to) of a paragraph.
struct FormatSpan {
  int from = 0, to = 0;
  const CharFormat* format = nullptr;
};

// The first item of a sorted list of byte ranges that ends after byte.
template <class Item>
typename std::vector<Item>::const_iterator firstAfter(const std::vector<Item>& items, int byte) {
  return std::partition_point(items.begin(), items.end(), [byte](const Item& i) { return i.to <= byte; });
}

class ParagraphBuilder {
public:
  // shrunk collects the starts of the zones set smaller to fit their line; pictures keeps each
  // picture's pixels, decoded once however often the document shows it.
  ParagraphBuilder(const Content& c, PangoContext* ctx, std::set<std::uint32_t>& shrunk,
                   std::map<const ObjectStorage*, Surface>& pictures)
      : content(c), context(ctx), shrunkZones(shrunk), pictureSurfaces(pictures) {}
  // pageHeight bounds what no line can break, as columnWidth does.
  ParagraphLayout build(const Paragraph& p, double columnWidth, double pageHeight);

private:
  const Content& content;
  PangoContext* context;
  std::set<std::uint32_t>& shrunkZones;
  std::map<const ObjectStorage*, Surface>& pictureSurfaces;
  std::string utf8;
  std::vector<std::pair<int, std::uint32_t>> marks;  // byte offset -> text position
  std::vector<int> byteAt;                           // text position - start -> byte offset
  std::vector<Shape> shapes;
  std::vector<FormatSpan> spans;

  void emit(std::uint32_t position, std::uint32_t next, char32_t c);
  void shape(std::uint32_t position, std::uint32_t next, std::unique_ptr<Embedded> data, double w, double asc,
             double desc, ParagraphLayout& out);
  std::uint32_t positionOf(int byte) const;
  void collectSpans(std::uint32_t start, std::uint32_t end);
  PangoAttrList* attributes(int from, int to) const;
  int pieceEnd(int from, int scale) const;
};

void ParagraphBuilder::emit(std::uint32_t position, std::uint32_t next, char32_t c) {
  marks.emplace_back(static_cast<int>(utf8.size()), position);
  for (std::uint32_t p = position; p < next; ++p) byteAt.push_back(static_cast<int>(utf8.size()));
  base::appendUtf8(utf8, c);
}

void ParagraphBuilder::shape(std::uint32_t position, std::uint32_t next, std::unique_ptr<Embedded> data, double w,
                             double asc, double desc, ParagraphLayout& out) {
  Shape s;
  s.from = static_cast<int>(utf8.size());
  emit(position, next, U'\uFFFC');
  s.to = static_cast<int>(utf8.size());
  s.logical = {0, pangoUnits(-asc), pangoUnits(w), pangoUnits(asc + desc)};
  s.data = data.get();
  shapes.push_back(s);
  out.embedded.push_back(std::move(data));
}

std::uint32_t ParagraphBuilder::positionOf(int byte) const {
  auto it = std::upper_bound(marks.begin(), marks.end(), byte,
                             [](int b, const std::pair<int, std::uint32_t>& m) { return b < m.first; });
  return it == marks.begin() ? marks.empty() ? 0 : marks.front().second : std::prev(it)->second;
}

void ParagraphBuilder::collectSpans(std::uint32_t start, std::uint32_t end) {
  for (std::size_t r = content.runAt(start); r < content.runs.size() && content.runs[r].start < end; ++r) {
    const std::uint32_t a = std::max(start, content.runs[r].start);
    const std::uint32_t b = r + 1 < content.runs.size() ? std::min(end, content.runs[r + 1].start) : end;
    if (a >= b) continue;
    const int from = byteAt[a - start], to = byteAt[b - start];
    if (from < to) spans.push_back({from, to, &content.formats[content.runs[r].format]});
  }
}

// The attributes of the bytes [from, to), counted from from.
PangoAttrList* ParagraphBuilder::attributes(int from, int to) const {
  PangoAttrList* list = pango_attr_list_new();
  auto insert = [&](PangoAttribute* a, int a0, int a1) {
    a->start_index = static_cast<guint>(std::max(a0, from) - from);
    a->end_index = static_cast<guint>(std::min(a1, to) - from);
    pango_attr_list_insert(list, a);
  };
  for (auto s = firstAfter(spans, from); s != spans.end() && s->from < to; ++s) {
    const CharFormat& f = *s->format;
    double size = f.size * 10.0;
    double rise = f.offset * 10.0;
    if (f.script != 0) {
      rise += f.script > 0 ? size * 0.33 : -size * 0.14;
      size *= 0.66;
    }
    insert(pango_attr_family_new(f.font.c_str()), s->from, s->to);
    insert(pango_attr_size_new_absolute(pangoUnits(size)), s->from, s->to);
    if (f.effects & effect::bold) insert(pango_attr_weight_new(PANGO_WEIGHT_BOLD), s->from, s->to);
    if (f.effects & effect::italic) insert(pango_attr_style_new(PANGO_STYLE_ITALIC), s->from, s->to);
    if (f.effects & (effect::underline | effect::link)) insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s->from, s->to);
    if (f.effects & effect::strike) insert(pango_attr_strikethrough_new(true), s->from, s->to);
    if (rise != 0) insert(pango_attr_rise_new(pangoUnits(rise)), s->from, s->to);
    std::int32_t color = f.color == noColor ? ((f.effects & effect::link) ? linkColor : 0) : f.color;
    insert(pango_attr_foreground_new(static_cast<guint16>(((color >> 16) & 0xFF) * 257),
                                     static_cast<guint16>(((color >> 8) & 0xFF) * 257),
                                     static_cast<guint16>((color & 0xFF) * 257)),
           s->from, s->to);
    if (f.background != noColor)
      insert(pango_attr_background_new(static_cast<guint16>(((f.background >> 16) & 0xFF) * 257),
                                       static_cast<guint16>(((f.background >> 8) & 0xFF) * 257),
                                       static_cast<guint16>((f.background & 0xFF) * 257)),
             s->from, s->to);
  }
  for (auto s = firstAfter(shapes, from); s != shapes.end() && s->from < to; ++s) {
    PangoRectangle logical = s->logical;
    insert(pango_attr_shape_new_with_data(&logical, &logical, s->data, nullptr, nullptr), s->from, s->to);
  }
  return list;
}

// Where the piece that starts at byte from ends: after at most scale times the bytes, format
// runs and shapes of a piece, and never inside a character.
int ParagraphBuilder::pieceEnd(int from, int scale) const {
  const int size = static_cast<int>(utf8.size());
  int end = size - from > pieceBytes * scale ? from + pieceBytes * scale : size;
  const auto limit = [&](const auto& items, std::size_t most) {
    const auto first = firstAfter(items, from);
    if (static_cast<std::size_t>(items.end() - first) > most) end = std::min(end, std::max(from + 1, first[most].from));
  };
  limit(spans, pieceRuns * scale);
  limit(shapes, pieceShapes * scale);
  while (end < size && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  return end;
}

ParagraphLayout ParagraphBuilder::build(const Paragraph& p, double columnWidth, double pageHeight) {
  ParagraphLayout out;
  out.paragraph = &p;
  out.columnWidth = columnWidth;
  const ParaFormat& f = p.format;
  std::uint32_t end = p.end;
  if (end > p.start && (content.text[end - 1] == paragraphEnd || content.text[end - 1] == cellEnd)) --end;

  auto zone = std::lower_bound(content.zones.begin(), content.zones.end(), p.start,
                               [](const MathZone& z, std::uint32_t at) { return z.start < at; });
  auto picture = std::lower_bound(content.pictures.begin(), content.pictures.end(), p.start,
                                  [](const Picture& q, std::uint32_t at) { return q.position < at; });
  // What no line can break, a formula or a picture, is set smaller where it is wider than a
  // line or taller than a page, so that none of it lies beyond the page's edge.
  const double lineWidth = std::max(columnWidth - f.left - std::max(f.first, 0) - f.right, 200.0);
  const double lineHeight = std::max(pageHeight - f.before - f.after, 200.0);
  for (std::uint32_t i = p.start; i < end;) {
    const char16_t c = content.text[i];
    if (zone != content.zones.end() && zone->start == i && zone->end <= end) {
      auto math = std::make_unique<EmbeddedMath>();
      math->box = layoutMath(content, *zone, context, columnWidth - f.left - f.first - f.right);
      const double fit = std::min(lineWidth / math->box.w, lineHeight / (math->box.asc + math->box.desc));
      if (fit < 1) {
        math->scale = fit;
        shrunkZones.insert(zone->start);
      }
      const double k = math->scale;
      const MathBox& box = math->box;
      shape(i, zone->end, std::move(math), box.w * k, box.asc * k, box.desc * k, out);
      i = zone->end;
      ++zone;
      continue;
    }
    while (zone != content.zones.end() && zone->start <= i) ++zone;  // zones cut by a paragraph end
    while (picture != content.pictures.end() && picture->position < i) ++picture;
    if (c == objectMark && picture != content.pictures.end() && picture->position == i) {
      auto pic = std::make_unique<EmbeddedPicture>();
      if (picture->storage) {
        auto [at, added] = pictureSurfaces.try_emplace(picture->storage.get());
        // No finer than 300 pixels an inch of its size on the page.
        if (added) at->second = decodePicture(*picture, picture->width * 300 / 1440, picture->height * 300 / 1440);
        pic->surface = at->second;
      }
      const double natural = pic->surface ? 15.0 : 0.0;  // 96 pixels an inch
      pic->w = picture->width > 0 ? picture->width : natural * (pic->surface ? cairo_image_surface_get_width(pic->surface.get()) : 0);
      pic->h = picture->height > 0 ? picture->height : natural * (pic->surface ? cairo_image_surface_get_height(pic->surface.get()) : 0);
      pic->w = std::min(std::max(pic->w, 15.0), 31680.0);
      pic->h = std::min(std::max(pic->h, 15.0), 31680.0);
      if (const double fit = std::min(lineWidth / pic->w, lineHeight / pic->h); fit < 1) {
        pic->w = std::max(pic->w * fit, 15.0);
        pic->h = std::max(pic->h * fit, 15.0);
      }
      const double w = pic->w, h = pic->h;
      shape(i, i + 1, std::move(pic), w, h, 0, out);
      ++i;
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < end && content.text[i + 1] >= 0xDC00 && content.text[i + 1] < 0xE000) {
      emit(i, i + 2, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (content.text[i + 1] - 0xDC00));
      i += 2;
      continue;
    }
    char32_t shown = c;
    if (c == lineBreak) shown = U'\u2028';
    else if (c == paragraphEnd || c == cellEnd) shown = U' ';
    else if (c >= 0xD800 && c < 0xE000) shown = U'\uFFFD';
    else if (c < 0x20 && c != u'\t') shown = U' ';
    emit(i, i + 1, shown);
    ++i;
  }
  byteAt.push_back(static_cast<int>(utf8.size()));
  collectSpans(p.start, end);

  const CharFormat& mark = content.formatAt(p.end > p.start ? p.end - 1 : p.start);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, mark.font.c_str());
  pango_font_description_set_absolute_size(font, mark.size * 10.0 * PANGO_SCALE);
  PangoTabArray* tabs = pango_tab_array_new(32, false);
  for (int t = 0; t < 32; ++t) pango_tab_array_set_tab(tabs, t, PANGO_TAB_LEFT, (t + 1) * 720 * PANGO_SCALE);
  // A negative first-line indent hangs: Pango then indents the other lines instead, so the
  // layout starts where the first line does. Pieces after the first hold no first line.
  const double origin = f.left + std::min(f.first, 0);
  const double textWidth = std::max(columnWidth - origin - f.right, 200.0);
  const double hang = std::min<double>(std::max(-f.first, 0), textWidth - 200.0);
  // Pango would also stretch the lines that end in a forced break, letter by letter when
  // they hold one word; such paragraphs stay flush left.
  const bool justify = f.align == Align::Justify && utf8.find("\u2028") == std::string::npos;

  const int size = static_cast<int>(utf8.size());
  int scale = 1;
  for (int from = 0; from < size || out.lines.empty();) {
    const int to = pieceEnd(from, scale);
    const bool first = from == 0, last = to >= size;
    std::shared_ptr<PangoLayout> layout(pango_layout_new(context), g_object_unref);
    PangoLayout* l = layout.get();
    pango_layout_set_font_description(l, font);
    pango_layout_set_width(l, pangoUnits(first ? textWidth : textWidth - hang));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    if (first) pango_layout_set_indent(l, pangoUnits(std::clamp<double>(f.first, -textWidth, textWidth)));
    pango_layout_set_alignment(l, f.align == Align::Center  ? PANGO_ALIGN_CENTER
                                  : f.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(l, justify);
    pango_layout_set_tabs(l, tabs);
    pango_layout_set_text(l, utf8.data() + from, to - from);
    PangoAttrList* list = attributes(from, to);
    pango_layout_set_attributes(l, list);
    pango_attr_list_unref(list);
    // A piece that is not the last must end in a line that it may leave to the next piece.
    if (!last && pango_layout_get_line_count(l) < 2) {
      scale *= 2;
      continue;
    }
    int next = size;
    PangoLayoutIter* iter = pango_layout_get_iter(l);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      if (!last && pango_layout_iter_at_last_line(iter)) {
        next = from + line->start_index;
        break;
      }
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double natural = logical.height / double(PANGO_SCALE);
      Line info;
      info.line = line;
      info.base = from;
      info.shift = first ? 0 : hang;
      info.x = origin + info.shift + logical.x / double(PANGO_SCALE);
      info.baseline = distance(logical.y, pango_layout_iter_get_baseline(iter));
      info.height = f.line == 0 ? natural
                    : f.lineMultiple ? natural * std::clamp(f.line / 240.0, 0.5, 10.0)
                    : f.line > 0     ? std::max(natural, double(f.line))
                                     : double(-f.line);
      info.start = out.lines.empty() ? p.start : std::max(positionOf(from + line->start_index), p.start);
      if (!out.lines.empty() && info.start <= out.lines.back().start) {
        out.lines.back().height += info.height;  // a line that starts nothing new stays with the previous
        continue;
      }
      out.lines.push_back(info);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    out.pieces.push_back(std::move(layout));
    from = next;
    scale = 1;
  }
  pango_tab_array_free(tabs);
  pango_font_description_free(font);

  out.origin = origin;
  out.byteAt = std::move(byteAt);
  out.before = f.before;
  out.after = f.after;
  const Border& top = f.borders[Top];
  const Border& bottom = f.borders[Bottom];
  if (top.width > 0) out.top = top.width + top.space + 40;
  if (bottom.width > 0) out.bottom = bottom.width + bottom.space + 40;
  return out;
}

void paintBorder(cairo_t* cr, const Border& b, double x0, double y0, double x1, double y1) {
  if (b.width <= 0) return;
  setSourceColor(cr, b.color == noColor ? 0 : b.color);
  cairo_set_line_width(cr, b.width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// Paints line i of a paragraph whose column starts at x; top is the top of the line's slice.
void paintLine(cairo_t* cr, const ParagraphLayout& p, std::size_t i, double x, double top) {
  const ParaFormat& f = p.paragraph->format;
  const Line& line = p.lines[i];
  double y = top + (i == 0 ? p.before + p.top : 0);
  const double left = x + f.left, right = x + p.columnWidth - f.right;
  if (f.shading != noColor) {
    setSourceColor(cr, f.shading);
    cairo_rectangle(cr, left - 60, y - (i == 0 ? 40 : 0), right - left + 120, line.height + (i == 0 ? 40 : 0));
    cairo_fill(cr);
  }
  if (i == 0) {
    const Border& b = f.borders[Top];
    paintBorder(cr, b, left, y - b.space - b.width / 2.0 - 20, right, y - b.space - b.width / 2.0 - 20);
  }
  const Border& l = f.borders[Left];
  const double bx = left - l.space - l.width / 2.0 - 80;
  paintBorder(cr, l, bx, y, bx, y + line.height);
  const Border& r = f.borders[Right];
  const double rx = right + r.space + r.width / 2.0 + 80;
  paintBorder(cr, r, rx, y, rx, y + line.height);
  cairo_move_to(cr, x + line.x, y + line.baseline);
  pango_cairo_show_layout_line(cr, line.line);
  if (i + 1 == p.lines.size()) {
    const Border& b = f.borders[Bottom];
    const double by = y + line.height + b.space + b.width / 2.0 + 20;
    paintBorder(cr, b, left, by, right, by);
  }
}

template <class Place>
void paintRow(cairo_t* cr, const BlockLayout& row, double left, double top, Place&& place) {
  for (const CellLayout& c : row.cells) {
    const double x = left + c.x;
    if (c.cell->shading != noColor) {
      setSourceColor(cr, c.cell->shading);
      cairo_rectangle(cr, x, top, c.w, row.height);
      cairo_fill(cr);
    }
    double y = top + cellPadding;
    for (const ParagraphLayout& p : c.paragraphs)
      for (std::size_t i = 0; i < p.lines.size(); ++i) {
        paintLine(cr, p, i, x + row.gap, y);
        place(p, i, x + row.gap, y);
        y += p.slice(i);
      }
    const Border* b = c.cell->borders;
    paintBorder(cr, b[Top], x, top, x + c.w, top);
    paintBorder(cr, b[Bottom], x, top + row.height, x + c.w, top + row.height);
    paintBorder(cr, b[Left], x, top, x, top + row.height);
    paintBorder(cr, b[Right], x + c.w, top, x + c.w, top + row.height);
  }
}

}  // namespace

bool fontsAvailable() {
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  g_free(families);
  return count > 0;
}

namespace {

// One context per thread and font map, shared by the formatters of that thread: Pango keeps
// the fonts it has chosen with the context, and a fresh context per document would choose
// them all again.
PangoContext* sharedContext() {
  struct Unref {
    void operator()(PangoContext* c) const { g_object_unref(c); }
  };
  thread_local PangoFontMap* madeFor = nullptr;
  thread_local std::unique_ptr<PangoContext, Unref> shared;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (shared && madeFor == map) return shared.get();
  PangoContext* context = pango_font_map_create_context(map);
  // Unhinted metrics: what is measured is exactly what is painted, at any device scale.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, false);
  pango_cairo_context_set_shape_renderer(context, paintShape, nullptr, nullptr);
  shared.reset(context);
  madeFor = map;
  return context;
}

}  // namespace

namespace {

// The ink and logical extents, in twips, of text set on one line in format.
std::pair<PangoRectangle, PangoRectangle> lineExtents(std::string_view utf8, const CharFormat& format) {
  PangoLayout* layout = pango_layout_new(sharedContext());
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, format.font.c_str());
  pango_font_description_set_absolute_size(font, format.size * 10.0 * PANGO_SCALE);
  if (format.effects & effect::bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  if (format.effects & effect::italic) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  g_object_unref(layout);
  return {ink, logical};
}

}  // namespace

double textWidth(std::string_view utf8, const CharFormat& format) {
  return lineExtents(utf8, format).second.width / double(PANGO_SCALE);
}

double inkHeight(std::string_view utf8, const CharFormat& format) {
  return lineExtents(utf8, format).first.height / double(PANGO_SCALE);
}

Formatter::Formatter(const Content& c) : content(c) {
  context = PANGO_CONTEXT(g_object_ref(sharedContext()));
  for (const Block& b : content.blocks)
    blockStarts.push_back(b.row ? content.rows[b.index].start : content.paragraphs[b.index].start);
  blocks.resize(content.blocks.size());
  stackedRows.resize(content.blocks.size());
}

Formatter::~Formatter() {
  blocks.clear();
  g_object_unref(context);
}

void Formatter::release() {
  placed.clear();
  released = 0;
  for (auto& b : blocks) b.reset();
}

std::size_t Formatter::stackedRowCount() const { return stackedCount; }

std::size_t Formatter::shrunkFormulaCount() const { return shrunkZones.size(); }

void Formatter::releaseBefore(std::uint32_t position) {
  placed.clear();
  const auto after = std::upper_bound(blockStarts.begin(), blockStarts.end(), position);
  const std::size_t keep = after == blockStarts.begin() ? 0 : static_cast<std::size_t>(after - blockStarts.begin()) - 1;
  for (std::size_t b = released; b < keep; ++b) blocks[b].reset();
  released = std::max(released, keep);
}

std::vector<Box> Formatter::boxes(std::uint32_t start, std::uint32_t end) const {
  std::vector<Box> out;
  for (const Placed& at : placed) {
    const ParagraphLayout& p = *at.paragraph;
    const Line& line = p.lines[at.line];
    const std::uint32_t first = p.paragraph->start;
    const std::uint32_t lineEnd = at.line + 1 < p.lines.size() ? p.lines[at.line + 1].start : p.paragraph->end;
    const std::uint32_t a = std::max(start, line.start), b = std::min(end, lineEnd);
    if (a >= b || p.byteAt.empty()) continue;
    const std::size_t last = p.byteAt.size() - 1;
    const int from = p.byteAt[std::min<std::size_t>(a - first, last)];
    const int to = p.byteAt[std::min<std::size_t>(b - first, last)];
    const int lineFrom = line.base + line.line->start_index, lineTo = lineFrom + line.line->length;
    if (std::min(to, lineTo) <= std::max(from, lineFrom)) continue;
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line.line, std::max(from, lineFrom) - line.base, std::min(to, lineTo) - line.base,
                                   &ranges, &count);
    const double y = at.top + (at.line == 0 ? p.before + p.top : 0);
    for (int r = 0; r < count; ++r) {
      const double x0 = ranges[2 * r] / double(PANGO_SCALE), x1 = ranges[2 * r + 1] / double(PANGO_SCALE);
      if (x1 > x0) out.push_back({at.x + p.origin + line.shift + x0, y, x1 - x0, line.height});
    }
    g_free(ranges);
  }
  return out;
}

BlockLayout& Formatter::block(std::size_t index) {
  if (blocks[index]) return *blocks[index];
  auto made = std::make_unique<BlockLayout>();
  const Block& b = content.blocks[index];
  made->start = blockStarts[index];
  if (!b.row) {
    made->paragraph = ParagraphBuilder(content, context, shrunkZones, pictureSurfaces).build(content.paragraphs[b.index], width, pageHeight);
  } else {
    const Row& row = content.rows[b.index];
    made->row = true;
    made->gap = row.gap;
    double left = row.left;
    for (const Cell& cell : row.cells) {
      CellLayout c;
      c.cell = &cell;
      c.x = left;
      c.w = std::max(cell.right - left, 1.0);
      left = cell.right;
      double h = 0;
      for (std::uint32_t p : cell.paragraphs) {
        c.paragraphs.push_back(ParagraphBuilder(content, context, shrunkZones, pictureSurfaces).build(content.paragraphs[p], std::max(c.w - 2.0 * row.gap, 1.0), pageHeight - 2 * cellPadding));
        h += c.paragraphs.back().height();
      }
      made->height = std::max(made->height, h + 2 * cellPadding);
      made->cells.push_back(std::move(c));
    }
    // Side by side, such a row would run off its page and lose what did not fit.
    made->stacked = made->height > pageHeight;
    if (made->stacked && !stackedRows[index]) {
      stackedRows[index] = true;
      ++stackedCount;
    }
  }
  blocks[index] = std::move(made);
  return *blocks[index];
}

std::uint32_t Formatter::formatPage(std::uint32_t start, const Rect& area, cairo_t* cr) {
  const auto total = static_cast<std::uint32_t>(content.text.size());
  if (start >= total || blocks.empty()) return total;
  const std::int32_t w = std::max(area.right - area.left, 1);
  const double height = std::max(area.bottom - area.top, 1);
  if (w != width || height != pageHeight) {
    release();
    width = w;
    pageHeight = height;
  }
  if (cr) placed.clear();
  auto place = [this](const ParagraphLayout& p, std::size_t i, double x, double top) {
    placed.push_back({&p, i, x, top});
  };
  auto it = std::upper_bound(blockStarts.begin(), blockStarts.end(), start);
  std::size_t b = it == blockStarts.begin() ? 0 : static_cast<std::size_t>(it - blockStarts.begin()) - 1;
  double y = 0;
  bool first = true;
  for (; b < blocks.size(); ++b) {
    const BlockLayout& layout = block(b);
    if (layout.stacked) {
      for (const CellLayout& c : layout.cells)
        for (const ParagraphLayout& p : c.paragraphs)
          for (std::size_t i = 0; i < p.lines.size(); ++i) {
            const std::uint32_t lineEnd = i + 1 < p.lines.size() ? p.lines[i + 1].start : p.paragraph->end;
            if (first && lineEnd <= start) continue;  // shown on an earlier page
            const double h = p.slice(i) + (i == 0 ? cellPadding : 0);
            if (!first && y + h > height) return p.lines[i].start;
            const double x = area.left + c.x + layout.gap, top = area.top + y + (i == 0 ? cellPadding : 0);
            if (cr) {
              paintLine(cr, p, i, x, top);
              place(p, i, x, top);
            }
            y += h;
            first = false;
          }
      continue;
    }
    if (layout.row) {
      if (!first && y + layout.height > height) return layout.start;
      if (cr) paintRow(cr, layout, area.left, area.top + y, place);
      y += layout.height;
      first = false;
      continue;
    }
    const ParagraphLayout& p = layout.paragraph;
    std::size_t i = 0;
    if (first && !p.lines.empty())
      i = static_cast<std::size_t>(std::upper_bound(p.lines.begin() + 1, p.lines.end(), start,
                                                    [](std::uint32_t at, const Line& l) { return at < l.start; }) -
                                   p.lines.begin()) - 1;
    for (; i < p.lines.size(); ++i) {
      const double h = p.slice(i);
      const double needed = h - (i + 1 == p.lines.size() ? p.after : 0);
      if (!first && y + needed > height) return p.lines[i].start;
      if (cr) {
        paintLine(cr, p, i, area.left, area.top + y);
        place(p, i, area.left, area.top + y);
      }
      y += h;
      first = false;
    }
  }
  return total;
}

}  // namespace native
