#include "native/math_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "native/cairo_color.h"

namespace native {
namespace {

constexpr double scales[3] = {1.0, 0.71, 0.55};  // text, script, script-script
constexpr double axisHeight = 0.25;              // of an em: where fraction bars sit
// Math fonts have a smaller x-height than the text fonts around them; this evens them out.
constexpr double mathScale = 1.15;

struct Style {
  bool display = false;
  int level = 0;
};
Style scriptOf(Style s) { return {false, std::min(s.level + 1, 2)}; }
// Fractions keep the text size in text style, as Office math shows them.
Style fractionOf(Style s) { return {false, s.level == 0 ? 0 : 2}; }

enum class Class : std::uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

bool among(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }
constexpr std::u32string_view relations = U"=<>≤≥≠≈≡∼≃≅∝≪≫→←↔⇒⇐⇔↦∈∉∋⊂⊃⊆⊇∣∥⊥≺≻⪯⪰:";
constexpr std::u32string_view binaries = U"+−±∓×÷·∗∘∙∪∩∧∨⊕⊖⊗⊘⊙∖⋅";
constexpr std::u32string_view largeOperators = U"∑∏∐⋀⋁⋂⋃⨀⨁⨂⨄∫∬∭∮∯∰";
constexpr std::u32string_view integrals = U"∫∬∭∮∯∰";

Class classify(char32_t c) {
  if (among(c, relations)) return Class::Rel;
  if (among(c, binaries) || c == U'-') return Class::Bin;
  if (among(c, largeOperators)) return Class::Op;
  if (among(c, U"([{⟨⌈⌊")) return Class::Open;
  if (among(c, U")]}⟩⌉⌋!")) return Class::Close;
  if (c == U',' || c == U';') return Class::Punct;
  return Class::Ord;
}

// Letters of non-upright runs are drawn from the mathematical italic alphabet.
char32_t italic(char32_t c) {
  if (c == U'h') return U'\u210E';
  if (c >= U'a' && c <= U'z') return U'\U0001D44E' + (c - U'a');
  if (c >= U'A' && c <= U'Z') return U'\U0001D434' + (c - U'A');
  if (c >= U'\u03B1' && c <= U'\u03C9') return U'\U0001D6FC' + (c - U'\u03B1');
  return c;
}

// Spacing characters for the combining marks an accent object names.
char32_t spacingAccent(char32_t c) {
  switch (c) {
    case U'\u0300': return U'`';
    case U'\u0301': return U'\u00B4';
    case U'\u0302': return U'\u02C6';
    case U'\u0303': return U'\u02DC';
    case U'\u0304': case U'\u0305': return U'\u00AF';
    case U'\u0306': return U'\u02D8';
    case U'\u0307': return U'\u02D9';
    case U'\u0308': return U'\u00A8';
    case U'\u030C': return U'\u02C7';
    case U'\u20D7': case U'\u20D1': return U'\u2192';
    default: return c;
  }
}

std::u32string toUtf32(std::u16string_view text) {
  const std::string utf8 = base::toUtf8(text);
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) out.push_back(base::nextCodePoint(utf8, i));
  return out;
}

void place(MathBox& into, const MathBox& box, double dx, double dy) {
  for (MathInk ink : box.inks) {
    ink.x += dx;
    ink.y += dy;
    for (auto& [px, py] : ink.points) px += dx, py += dy;
    into.inks.push_back(std::move(ink));
  }
}

// left, then right after a gap, on one baseline.
MathBox beside(const MathBox& left, const MathBox& right, double gap) {
  MathBox out;
  place(out, left, 0, 0);
  place(out, right, left.w + gap, 0);
  out.w = left.w + gap + right.w;
  out.asc = std::max(left.asc, right.asc);
  out.desc = std::max(left.desc, right.desc);
  return out;
}

class Builder {
public:
  Builder(const Content& c, const MathZone& z, PangoContext* ctx) : content(c), zone(z), context(ctx) {
    const CharFormat& f = content.formatAt(zone.start);
    base = f.size * 10.0 * mathScale;
    family = f.font;
    color = f.color == noColor ? 0 : f.color;
    bold = (f.effects & effect::bold) != 0;
  }

  MathBox node(std::uint32_t index, Style s, int depth);

private:
  const Content& content;
  const MathZone& zone;
  PangoContext* context;
  double base = 220;
  std::string family;
  std::int32_t color = 0;
  bool bold = false;

  double em(Style s) const { return base * scales[s.level]; }
  double rule(Style s) const { return std::max(em(s) * 0.055, 9.0); }
  const MathNode* child(const MathNode& n, std::string_view role, int skip = 0) const;
  std::u16string property(const MathNode& n, std::string_view name, std::u16string_view fallback) const;
  MathBox argument(const MathNode& n, std::string_view role, Style s, int depth);
  MathBox glyphs(std::u32string_view text, Style s, bool upright, double scale = 1.0);
  // Moves an enlarged operator so that its middle sits on the math axis.
  void centreOnAxis(MathBox& box, Style s) const;
  MathBox row(const MathNode& arg, Style s, int depth);
  MathBox fraction(const MathNode& n, Style s, int depth);
  MathBox radical(const MathNode& n, Style s, int depth);
  MathBox scripts(MathBox nucleus, const MathNode* sub, const MathNode* sup, Style s, int depth, bool limits);
  MathBox delimiter(const MathNode& n, Style s, int depth);
  MathBox over(MathBox body, MathBox mark, Style s, bool above);
  MathBox accent(const MathNode& n, Style s, int depth);
  MathBox bar(const MathNode& n, Style s, int depth);
  MathBox nary(const MathNode& n, Style s, int depth);
  MathBox grid(const std::vector<std::vector<MathBox>>& cells, Style s);
  MathBox fence(char32_t c, double height, Style s);
};

const MathNode* Builder::child(const MathNode& n, std::string_view role, int skip) const {
  for (std::uint32_t i : n.children) {
    const MathNode& c = zone.nodes[i];
    if (c.kind == MathKind::Arg && c.role == role && skip-- == 0) return &c;
  }
  return nullptr;
}

std::u16string Builder::property(const MathNode& n, std::string_view name, std::u16string_view fallback) const {
  const std::u16string* v = n.property(name);
  return v ? *v : std::u16string(fallback);
}

MathBox Builder::argument(const MathNode& n, std::string_view role, Style s, int depth) {
  const MathNode* a = child(n, role);
  return a ? row(*a, s, depth + 1) : MathBox{};
}

MathBox Builder::glyphs(std::u32string_view text, Style s, bool upright, double scale) {
  std::string utf8;
  for (char32_t c : text) base::appendUtf8(utf8, upright ? c : italic(c == U'-' ? U'\u2212' : c));
  std::shared_ptr<PangoLayout> layout(pango_layout_new(context), g_object_unref);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  pango_font_description_set_absolute_size(font, em(s) * scale * PANGO_SCALE);
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout.get(), &ink, &logical);
  const double baseline = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE);
  MathBox box;
  box.w = logical.width / double(PANGO_SCALE);
  if (ink.height > 0) {
    box.asc = std::max(0.0, baseline - ink.y / double(PANGO_SCALE));
    box.desc = std::max(0.0, (ink.y + ink.height) / double(PANGO_SCALE) - baseline);
  }
  box.single = text.size() == 1;
  MathInk t;
  t.kind = MathInk::Kind::Text;
  t.text = std::move(layout);
  t.baseline = baseline;
  t.color = color;
  box.inks.push_back(std::move(t));
  return box;
}

void Builder::centreOnAxis(MathBox& box, Style s) const {
  const double shift = (box.asc - box.desc) / 2 - axisHeight * em(s);
  box.asc -= shift;
  box.desc += shift;
  for (MathInk& ink : box.inks) ink.y += shift;
}

MathBox Builder::row(const MathNode& arg, Style s, int depth) {
  struct Item {
    MathBox box;
    Class cls;
  };
  std::vector<Item> items;
  for (std::uint32_t i : arg.children) {
    const MathNode& n = zone.nodes[i];
    if (n.kind != MathKind::Run) {
      if (n.kind == MathKind::Arg) continue;
      MathBox b = node(i, s, depth);
      items.push_back({std::move(b), n.kind == MathKind::Delimiter || n.kind == MathKind::Fraction ? Class::Inner : Class::Ord});
      continue;
    }
    const std::u32string text = toUtf32(std::u16string_view(content.text).substr(n.start, n.end - n.start));
    if (n.upright) {  // a word of text or a function name stays one piece
      items.push_back({glyphs(text, s, true), Class::Ord});
      continue;
    }
    std::u32string ordinary;
    auto flush = [&] {
      if (!ordinary.empty()) items.push_back({glyphs(ordinary, s, false), Class::Ord});
      ordinary.clear();
    };
    for (char32_t c : text) {
      const Class cls = classify(c);
      if (cls == Class::Ord && !(c >= U'0' && c <= U'9' && !ordinary.empty() && !(ordinary.back() >= U'0' && ordinary.back() <= U'9'))) {
        ordinary.push_back(c);
        continue;
      }
      flush();
      if (cls == Class::Ord) {
        ordinary.push_back(c);
        continue;
      }
      const bool large = cls == Class::Op && s.display;
      MathBox b = glyphs(std::u32string(1, c), s, false, large ? (among(c, integrals) ? 1.6 : 1.4) : 1.0);
      if (cls == Class::Op) {
        b.largeOperator = true;
        b.integral = among(c, integrals);
        if (large) centreOnAxis(b, s);
      }
      items.push_back({std::move(b), cls});
    }
    flush();
  }
  // Spacing between neighbours, in eighteenths of an em, as mathematical typesetting does.
  MathBox out;
  const double unit = em(s) / 18.0;
  double x = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    Class cls = items[k].cls;
    const bool hasLeft = k > 0 && items[k - 1].cls != Class::Open && items[k - 1].cls != Class::Bin &&
                         items[k - 1].cls != Class::Rel && items[k - 1].cls != Class::Punct;
    if (cls == Class::Bin && (!hasLeft || k + 1 == items.size())) cls = Class::Ord;  // a sign
    double before = 0, after = 0;
    if (s.level == 0) {
      if (cls == Class::Rel) before = after = 5;
      if (cls == Class::Bin) before = after = 4;
      if (cls == Class::Punct) after = 3;
      if (cls == Class::Op && k + 1 < items.size()) after = 3;
      if (k == 0) before = 0;
      if (k + 1 == items.size()) after = 0;
    }
    items[k].cls = cls;
    x += before * unit;
    place(out, items[k].box, x, 0);
    out.asc = std::max(out.asc, items[k].box.asc);
    out.desc = std::max(out.desc, items[k].box.desc);
    x += items[k].box.w + after * unit;
  }
  out.w = x;
  if (items.size() == 1) {
    out.single = items[0].box.single;
    out.largeOperator = items[0].box.largeOperator;
    out.integral = items[0].box.integral;
  }
  return out;
}

MathBox Builder::node(std::uint32_t index, Style s, int depth) {
  const MathNode& n = zone.nodes[index];
  if (depth > 512) return MathBox{};  // the reader bounds nesting far below this
  switch (n.kind) {
    case MathKind::Arg: return row(n, s, depth + 1);
    case MathKind::Run: {
      MathNode wrapper;
      wrapper.children.push_back(index);
      return row(wrapper, s, depth + 1);
    }
    case MathKind::Fraction: return fraction(n, s, depth);
    case MathKind::Radical: return radical(n, s, depth);
    case MathKind::Scripts: {
      MathBox nucleus = argument(n, "e", s, depth);
      const bool limits = nucleus.largeOperator && !nucleus.integral && s.display;
      return scripts(std::move(nucleus), child(n, "sub"), child(n, "sup"), s, depth, limits);
    }
    case MathKind::PreScripts: {
      const MathBox pre = scripts(MathBox{}, child(n, "sub"), child(n, "sup"), s, depth, false);
      return beside(pre, argument(n, "e", s, depth), 0);
    }
    case MathKind::Delimiter: return delimiter(n, s, depth);
    case MathKind::Bar: return bar(n, s, depth);
    case MathKind::Accent: return accent(n, s, depth);
    case MathKind::Nary: return nary(n, s, depth);
    case MathKind::Func: {
      return beside(argument(n, "fName", s, depth), argument(n, "e", s, depth), em(s) * 3 / 18);
    }
    case MathKind::LimLow:
    case MathKind::LimUpp: {
      MathBox body = argument(n, "e", s, depth);
      MathBox limit = argument(n, "lim", scriptOf(s), depth);
      return over(std::move(body), std::move(limit), s, n.kind == MathKind::LimUpp);
    }
    case MathKind::GroupChr: {
      MathBox body = argument(n, "e", s, depth);
      const bool above = property(n, "pos", u"bot") == u"top";
      MathBox mark;
      const double t = rule(s);
      mark.w = body.w;
      mark.asc = 3 * t;
      MathInk brace;
      brace.kind = MathInk::Kind::Stroke;
      brace.line = t;
      brace.color = color;
      const double y0 = above ? 0 : -3 * t, y1 = above ? -3 * t : 0;
      brace.points = {{0, y0}, {0, y1}, {body.w / 2, y1}, {body.w / 2, above ? -5 * t : 2 * t},
                      {body.w / 2, y1}, {body.w, y1}, {body.w, y0}};
      mark.inks.push_back(std::move(brace));
      return over(std::move(body), std::move(mark), s, above);
    }
    case MathKind::Matrix: {
      std::vector<std::vector<MathBox>> cells;
      for (std::uint32_t r : n.children) {
        const MathNode& rowNode = zone.nodes[r];
        if (rowNode.kind != MathKind::MatrixRow) continue;
        std::vector<MathBox> line;
        for (std::uint32_t c : rowNode.children)
          if (zone.nodes[c].kind == MathKind::Arg) line.push_back(row(zone.nodes[c], s, depth + 1));
        cells.push_back(std::move(line));
      }
      return grid(cells, s);
    }
    case MathKind::EqArray: {
      std::vector<std::vector<MathBox>> cells;
      for (std::uint32_t c : n.children)
        if (zone.nodes[c].kind == MathKind::Arg) cells.push_back({row(zone.nodes[c], s, depth + 1)});
      return grid(cells, s);
    }
    case MathKind::BorderBox: {
      MathBox body = argument(n, "e", s, depth);
      const double pad = em(s) * 0.15;
      MathBox out;
      place(out, body, pad, 0);
      out.w = body.w + 2 * pad;
      out.asc = body.asc + pad;
      out.desc = body.desc + pad;
      MathInk frame;
      frame.kind = MathInk::Kind::Frame;
      frame.x = 0;
      frame.y = -out.asc;
      frame.w = out.w;
      frame.h = out.asc + out.desc;
      frame.line = rule(s);
      frame.color = color;
      out.inks.push_back(std::move(frame));
      return out;
    }
    case MathKind::Phantom: {
      MathBox body = argument(n, "e", s, depth);
      body.inks.clear();
      return body;
    }
    case MathKind::Box:
    case MathKind::MatrixRow:
    default: return argument(n, "e", s, depth);
  }
}

MathBox Builder::fraction(const MathNode& n, Style s, int depth) {
  const Style part = s.display ? Style{false, 0} : fractionOf(s);
  MathBox num = argument(n, "num", part, depth);
  MathBox den = argument(n, "den", part, depth);
  const double t = rule(s), e = em(s);
  const double gap = s.display ? 2.5 * t : 1.8 * t, pad = e * 0.12;
  const double axis = axisHeight * e;
  MathBox out;
  out.w = std::max(num.w, den.w) + 2 * pad;
  const double numBaseline = -(axis + t / 2 + gap + num.desc);
  const double denBaseline = -(axis - t / 2 - gap - den.asc);
  place(out, num, (out.w - num.w) / 2, numBaseline);
  place(out, den, (out.w - den.w) / 2, denBaseline);
  out.asc = -numBaseline + num.asc;
  out.desc = denBaseline + den.desc;
  if (property(n, "type", u"bar") != u"noBar") {
    MathInk bar;
    bar.kind = MathInk::Kind::Rule;
    bar.x = pad * 0.4;
    bar.y = -(axis + t / 2);
    bar.w = out.w - pad * 0.8;
    bar.h = t;
    bar.color = color;
    out.inks.push_back(std::move(bar));
  }
  return out;
}

MathBox Builder::radical(const MathNode& n, Style s, int depth) {
  MathBox body = argument(n, "e", s, depth);
  const double e = em(s), t = rule(s);
  body.asc = std::max(body.asc, 0.7 * e);  // every radical reaches at least the height of a letter
  body.desc = std::max(body.desc, 0.05 * e);
  const double gap = (s.display ? 0.3 : 0.18) * e;
  const double top = -(body.asc + gap + t / 2), bottom = body.desc + 0.04 * e;
  const double height = bottom - top;
  const double sign = std::min(0.55 * e + 0.06 * height, 1.1 * e);
  const std::u16string hide = property(n, "degHide", u"off");
  MathBox degree;
  if (hide != u"on" && hide != u"1") degree = argument(n, "deg", scriptOf(s), depth);
  const double shift = std::max(0.0, degree.w - 0.42 * sign);
  MathBox out;
  MathInk stroke;
  stroke.kind = MathInk::Kind::Stroke;
  stroke.line = t;
  stroke.color = color;
  const double x0 = shift;
  stroke.points = {{x0, bottom - 0.42 * height},
                   {x0 + 0.22 * sign, bottom - 0.5 * height},
                   {x0 + 0.52 * sign, bottom},
                   {x0 + sign, top},
                   {x0 + sign + body.w + 0.1 * e, top}};
  out.inks.push_back(std::move(stroke));
  place(out, body, x0 + sign + 0.05 * e, 0);
  if (!degree.inks.empty()) {
    // the index sits in the crook of the sign, above its short stroke
    const double baseline = bottom - 0.6 * height - degree.desc;
    place(out, degree, x0 + 0.42 * sign - degree.w, baseline);
    out.asc = std::max(out.asc, -baseline + degree.asc);
  }
  out.w = x0 + sign + body.w + 0.15 * e;
  out.asc = std::max(out.asc, -top + t);
  out.desc = std::max(body.desc, bottom + t / 2);
  return out;
}

MathBox Builder::scripts(MathBox nucleus, const MathNode* sub, const MathNode* sup, Style s, int depth,
                         bool limits) {
  const Style small = scriptOf(s);
  MathBox lower = sub ? row(*sub, small, depth + 1) : MathBox{};
  MathBox upper = sup ? row(*sup, small, depth + 1) : MathBox{};
  const double e = em(s), se = em(small);
  MathBox out;
  if (limits) {
    const double w = std::max({nucleus.w, lower.w, upper.w});
    const double gap = 0.12 * e;
    place(out, nucleus, (w - nucleus.w) / 2, 0);
    out.asc = nucleus.asc;
    out.desc = nucleus.desc;
    if (sup) {
      const double baseline = -(nucleus.asc + gap + upper.desc);
      place(out, upper, (w - upper.w) / 2, baseline);
      out.asc = -baseline + upper.asc;
    }
    if (sub) {
      const double baseline = nucleus.desc + gap + lower.asc;
      place(out, lower, (w - lower.w) / 2, baseline);
      out.desc = baseline + lower.desc;
    }
    out.w = w;
    return out;
  }
  const bool plain = nucleus.single || nucleus.inks.empty();
  double up = plain ? 0 : nucleus.asc - 0.35 * se;
  up = std::max({up, 0.38 * e, upper.desc + 0.12 * e});
  double down = plain ? 0 : nucleus.desc + 0.1 * se;
  down = std::max({down, 0.18 * e, lower.asc - 0.35 * e});
  if (sub && sup) {
    const double clearance = (up - upper.desc) - (lower.asc - down);
    if (clearance < 0.12 * e) down += 0.12 * e - clearance;
  }
  place(out, nucleus, 0, 0);
  out.asc = nucleus.asc;
  out.desc = nucleus.desc;
  const double x = nucleus.w + (nucleus.inks.empty() ? 0 : 0.04 * e);
  if (sup) {
    place(out, upper, x, -up);
    out.asc = std::max(out.asc, up + upper.asc);
  }
  if (sub) {
    place(out, lower, x, down);
    out.desc = std::max(out.desc, down + lower.desc);
  }
  out.w = x + std::max(sup ? upper.w : 0.0, sub ? lower.w : 0.0) + 0.04 * e;
  return out;
}

MathBox Builder::fence(char32_t c, double height, Style s) {
  MathBox box;
  if (c == 0) return box;
  const double e = em(s);
  const double axis = axisHeight * e;
  box.w = (c == U'|' || c == U'‖') ? 0.3 * e : std::min(0.38 * e + 0.04 * height, 0.7 * e);
  box.asc = height / 2 + axis;
  box.desc = height / 2 - axis;
  MathInk ink;
  ink.kind = MathInk::Kind::Delimiter;
  ink.delimiter = c;
  ink.x = 0;
  ink.y = -box.asc;
  ink.w = box.w;
  ink.h = height;
  ink.line = rule(s) * 1.1;
  ink.color = color;
  box.inks.push_back(std::move(ink));
  return box;
}

MathBox Builder::delimiter(const MathNode& n, Style s, int depth) {
  const double e = em(s), axis = axisHeight * e;
  const std::u32string open = toUtf32(property(n, "begChr", u"("));
  const std::u32string close = toUtf32(property(n, "endChr", u")"));
  const std::u32string separator = toUtf32(property(n, "sepChr", u"|"));
  std::vector<MathBox> parts;
  for (std::uint32_t i : n.children)
    if (zone.nodes[i].kind == MathKind::Arg && zone.nodes[i].role == "e") parts.push_back(row(zone.nodes[i], s, depth + 1));
  double asc = 0.7 * e, desc = 0.2 * e;
  for (const MathBox& p : parts) asc = std::max(asc, p.asc), desc = std::max(desc, p.desc);
  const double height = 2 * std::max(asc - axis, desc + axis) + 0.1 * e;
  MathBox out;
  double x = 0;
  auto add = [&](const MathBox& b) {
    place(out, b, x, 0);
    x += b.w;
    out.asc = std::max(out.asc, b.asc);
    out.desc = std::max(out.desc, b.desc);
  };
  add(fence(open.empty() ? 0 : open[0], height, s));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) add(fence(separator.empty() ? 0 : separator[0], height, s));
    add(parts[k]);
  }
  add(fence(close.empty() ? 0 : close[0], height, s));
  out.w = x;
  return out;
}

MathBox Builder::over(MathBox body, MathBox mark, Style s, bool above) {
  const double gap = 0.1 * em(s);
  const double w = std::max(body.w, mark.w);
  MathBox out;
  place(out, body, (w - body.w) / 2, 0);
  out.asc = body.asc;
  out.desc = body.desc;
  if (above) {
    const double baseline = -(body.asc + gap + mark.desc);
    place(out, mark, (w - mark.w) / 2, baseline);
    out.asc = -baseline + mark.asc;
  } else {
    const double baseline = body.desc + gap + mark.asc;
    place(out, mark, (w - mark.w) / 2, baseline);
    out.desc = baseline + mark.desc;
  }
  out.w = w;
  return out;
}

MathBox Builder::accent(const MathNode& n, Style s, int depth) {
  MathBox body = argument(n, "e", s, depth);
  const std::u32string chr = toUtf32(property(n, "chr", u"\u0302"));
  MathBox mark = glyphs(std::u32string(1, spacingAccent(chr.empty() ? U'\u0302' : chr[0])), s, true);
  if (body.single) {  // an accent sits over the letter itself, not over its italic slant box
    for (MathInk& ink : mark.inks) ink.x += 0.06 * em(s);
  }
  return over(std::move(body), std::move(mark), s, true);
}

MathBox Builder::bar(const MathNode& n, Style s, int depth) {
  MathBox body = argument(n, "e", s, depth);
  const double t = rule(s);
  MathBox mark;
  mark.w = body.w;
  mark.asc = t;
  MathInk line;
  line.kind = MathInk::Kind::Rule;
  line.y = -t;
  line.w = body.w;
  line.h = t;
  line.color = color;
  mark.inks.push_back(std::move(line));
  return over(std::move(body), std::move(mark), s, property(n, "pos", u"top") != u"bot");
}

MathBox Builder::nary(const MathNode& n, Style s, int depth) {
  const std::u32string chr = toUtf32(property(n, "chr", u"\u222B"));
  const char32_t op = chr.empty() ? U'\u222B' : chr[0];
  const bool integral = among(op, integrals);
  MathBox symbol = glyphs(std::u32string(1, op), s, true, s.display ? (integral ? 1.6 : 1.4) : 1.0);
  centreOnAxis(symbol, s);
  const std::u16string location = property(n, "limLoc", integral ? u"subSup" : u"undOvr");
  const auto hidden = [&](std::string_view name) {
    const std::u16string v = property(n, name, u"off");
    return v == u"on" || v == u"1";
  };
  const MathBox withLimits = scripts(std::move(symbol), hidden("subHide") ? nullptr : child(n, "sub"),
                                     hidden("supHide") ? nullptr : child(n, "sup"), s, depth, location == u"undOvr");
  return beside(withLimits, argument(n, "e", s, depth), em(s) * 3 / 18);
}

MathBox Builder::grid(const std::vector<std::vector<MathBox>>& cells, Style s) {
  const double e = em(s), axis = axisHeight * e;
  std::vector<double> widths;
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], line[c].w);
    }
  const double columnGap = e, rowGap = 0.25 * e;
  MathBox out;
  double y = 0;
  std::vector<double> baselines;
  for (const auto& line : cells) {
    double asc = 0.7 * e, desc = 0.2 * e;
    for (const MathBox& b : line) asc = std::max(asc, b.asc), desc = std::max(desc, b.desc);
    if (!baselines.empty()) y += rowGap;
    y += asc;
    baselines.push_back(y);
    double x = 0;
    for (std::size_t c = 0; c < line.size(); ++c) {
      place(out, line[c], x + (widths[c] - line[c].w) / 2, y);
      x += widths[c] + columnGap;
    }
    y += desc;
  }
  const double shift = y / 2 + axis;  // centre the whole grid on the axis
  for (MathInk& ink : out.inks) {
    ink.y -= shift;
    for (auto& p : ink.points) p.second -= shift;
  }
  out.asc = shift;
  out.desc = y - shift;
  for (double w : widths) out.w += w;
  if (!widths.empty()) out.w += columnGap * double(widths.size() - 1);
  return out;
}

// Stretched delimiters are drawn as paths so that they grow with what they enclose.
void paintDelimiter(cairo_t* cr, const MathInk& ink) {
  char32_t c = ink.delimiter;
  const double w = ink.w, h = ink.h, t = ink.line;
  cairo_save(cr);
  cairo_translate(cr, ink.x, ink.y);
  const bool closing = among(c, U")]}⟩⌉⌋");
  if (closing) {  // draw the mirror image of the opening form
    cairo_translate(cr, w, 0);
    cairo_scale(cr, -1, 1);
    c = c == U')' ? U'(' : c == U']' ? U'[' : c == U'}' ? U'{' : c == U'⟩' ? U'⟨' : c == U'⌉' ? U'⌈' : U'⌊';
  }
  cairo_set_line_width(cr, t);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  const double l = 0.3 * w, r = 0.8 * w;
  switch (c) {
    case U'(': {
      const double thick = std::max(1.8 * t, 0.02 * h);
      cairo_move_to(cr, r, 0);
      cairo_curve_to(cr, l - 0.15 * w, h * 0.2, l - 0.15 * w, h * 0.8, r, h);
      cairo_curve_to(cr, l - 0.15 * w + thick, h * 0.8, l - 0.15 * w + thick, h * 0.2, r, 0);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    }
    case U'[':
    case U'⌈':
    case U'⌊':
      cairo_move_to(cr, r, c == U'⌊' ? h - t / 2 : t / 2);
      if (c != U'⌊') cairo_line_to(cr, l, t / 2); else cairo_move_to(cr, l, t / 2);
      cairo_line_to(cr, l, h - t / 2);
      if (c != U'⌈') cairo_line_to(cr, r, h - t / 2);
      cairo_stroke(cr);
      break;
    case U'{': {
      const double m = 0.5 * w, a = 0.2 * w, b = 0.8 * w;
      cairo_move_to(cr, b, 0);
      cairo_curve_to(cr, m, 0, m, 0.05 * h, m, 0.15 * h);
      cairo_line_to(cr, m, 0.38 * h);
      cairo_curve_to(cr, m, 0.47 * h, a + 0.1 * w, 0.5 * h, a, 0.5 * h);
      cairo_curve_to(cr, a + 0.1 * w, 0.5 * h, m, 0.53 * h, m, 0.62 * h);
      cairo_line_to(cr, m, 0.85 * h);
      cairo_curve_to(cr, m, 0.95 * h, m, h, b, h);
      cairo_stroke(cr);
      break;
    }
    case U'⟨':
      cairo_move_to(cr, r, 0);
      cairo_line_to(cr, l, h / 2);
      cairo_line_to(cr, r, h);
      cairo_stroke(cr);
      break;
    case U'‖':
      cairo_move_to(cr, 0.35 * w, 0);
      cairo_line_to(cr, 0.35 * w, h);
      cairo_move_to(cr, 0.65 * w, 0);
      cairo_line_to(cr, 0.65 * w, h);
      cairo_stroke(cr);
      break;
    case U'|':
      cairo_move_to(cr, 0.5 * w, 0);
      cairo_line_to(cr, 0.5 * w, h);
      cairo_stroke(cr);
      break;
    default: {  // any other character: its glyph, stretched to the height
      PangoLayout* layout = pango_cairo_create_layout(cr);
      std::string utf8;
      base::appendUtf8(utf8, c);
      pango_layout_set_text(layout, utf8.c_str(), -1);
      PangoFontDescription* font = pango_font_description_from_string("serif");
      pango_font_description_set_absolute_size(font, std::min(h * 0.8, 1e5) * PANGO_SCALE);
      pango_layout_set_font_description(layout, font);
      pango_font_description_free(font);
      PangoRectangle ink_;
      pango_layout_get_extents(layout, &ink_, nullptr);
      if (ink_.width > 0 && ink_.height > 0) {
        cairo_scale(cr, w / (ink_.width / double(PANGO_SCALE)) * 0.8, h / (ink_.height / double(PANGO_SCALE)));
        cairo_move_to(cr, -ink_.x / double(PANGO_SCALE), -ink_.y / double(PANGO_SCALE));
        pango_cairo_show_layout(cr, layout);
      }
      g_object_unref(layout);
    }
  }
  cairo_restore(cr);
}

}  // namespace

MathBox layoutMath(const Content& content, const MathZone& zone, PangoContext* context) {
  Builder builder(content, zone, context);
  MathBox box = builder.node(0, Style{zone.display, 0}, 0);
  const double size = content.formatAt(zone.start).size * 10.0;
  box.asc = std::max(box.asc, 0.75 * size);
  box.desc = std::max(box.desc, 0.25 * size);
  box.w += 0.08 * size;  // a little room after the zone, as after a word
  return box;
}

void paintMath(cairo_t* cr, const MathBox& box, double x, double baseline) {
  cairo_save(cr);
  cairo_translate(cr, x, baseline);
  for (const MathInk& ink : box.inks) {
    setSourceColor(cr, ink.color);
    switch (ink.kind) {
      case MathInk::Kind::Text:
        cairo_move_to(cr, ink.x, ink.y - ink.baseline);
        pango_cairo_show_layout(cr, ink.text.get());
        break;
      case MathInk::Kind::Rule:
        cairo_rectangle(cr, ink.x, ink.y, ink.w, ink.h);
        cairo_fill(cr);
        break;
      case MathInk::Kind::Frame:
        cairo_set_line_width(cr, ink.line);
        cairo_rectangle(cr, ink.x, ink.y, ink.w, ink.h);
        cairo_stroke(cr);
        break;
      case MathInk::Kind::Stroke:
        if (ink.points.empty()) break;
        cairo_set_line_width(cr, ink.line);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, ink.points[0].first, ink.points[0].second);
        for (std::size_t i = 1; i < ink.points.size(); ++i) cairo_line_to(cr, ink.points[i].first, ink.points[i].second);
        cairo_stroke(cr);
        break;
      case MathInk::Kind::Delimiter: paintDelimiter(cr, ink); break;
    }
  }
  cairo_restore(cr);
}

}  // namespace native
