/*
 * Lays out and paints the opening of a document while tracking which text position is at the top.
 * paint stores the zoom, the text area and end_, the position after the last line painted;
 * scrolling, link lookup and place work from these, so a paint has to come first. above_ holds the
 * start of each line passed, so scrolling up only pops it. Window points are in pixels, area_ and
 * the formatter's boxes in screen units.
 */
#include "native/screen_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "native/cairo_color.h"

namespace native {
namespace {

constexpr double kSidePadding = 30, kNarrowSidePadding = 16;  // pixels, as the page's body
constexpr double kTopPadding = 16, kNarrowTopPadding = 10;
constexpr double kNarrowWidth = 500;
constexpr double kMaxColumn = 1100;
constexpr std::size_t kPlaceCharacters = 60;

std::int32_t units(double pixels) { return static_cast<std::int32_t>(std::lround(pixels * kScreenUnitsPerPixel)); }

bool endsText(char16_t c) { return c == paragraphEnd || c == lineBreak || c == cellEnd || c == objectMark || c == u'\t'; }

}  // namespace

// Members are initialised in declaration order, so document_ must stay declared before formatter_,
// which is built from its content.
ScreenView::ScreenView(ScreenDocument document) : document_(std::move(document)), formatter_(document_.content) {}

void ScreenView::paint(cairo_t* cr, double width, double height, double zoom) {
  zoom_ = zoom > 0 ? zoom : 1;
  const double cssWidth = width / zoom_, cssHeight = height / zoom_;
  const bool narrow = cssWidth <= kNarrowWidth;
  const double side = narrow ? kNarrowSidePadding : kSidePadding;
  // At zoom 1 a view 1400 wide gets column min(1100, 1340) = 1100 and left max(30, 150) = 150; one
  // 500 wide is narrow and gets 468 and 16.
  const double column = std::max(1.0, std::min(kMaxColumn, cssWidth - 2 * side));
  const double left = std::max(side, (cssWidth - column) / 2);
  // A line cut by the view's bottom edge is painted too: the area reaches past it.
  area_ = {units(left), units(narrow ? kNarrowTopPadding : kTopPadding), units(left + column), units(cssHeight + 400)};

  cairo_save(cr);
  setSourceColor(cr, document_.palette.background);
  cairo_paint(cr);
  cairo_scale(cr, zoom_ / kScreenUnitsPerPixel, zoom_ / kScreenUnitsPerPixel);
  // The boxes belong under the text, but their place is known only once formatPage has placed the
  // lines. The text therefore goes into a group, which is painted after the boxes.
  cairo_push_group(cr);
  end_ = formatter_.formatPage(top_, area_, cr);
  cairo_pattern_t* text = cairo_pop_group(cr);
  paintBoxes(cr);
  cairo_set_source(cr, text);
  cairo_paint(cr);
  cairo_pattern_destroy(text);
  cairo_restore(cr);
}

// The backgrounds and bars of code and quotes, from where their lines were placed.
void ScreenView::paintBoxes(cairo_t* cr) {
  constexpr double far = 1e7;
  for (const ScreenBox& box : document_.boxes) {
    if (box.end <= top_ || box.start >= end_) continue;
    double first = far, last = -far;
    for (const Box& line : formatter_.boxes(box.start, box.end)) {
      first = std::min(first, line.y);
      last = std::max(last, line.y + line.h);
    }
    // No line of the box was placed, so first and last still hold their crossed starting values.
    if (first > last) continue;
    // A box that began above the top line, or goes on below the last one, runs off that edge
    // instead of closing there.
    const double y0 = box.start < top_ ? -far : first - box.above;
    const double y1 = box.end > end_ ? far : last + box.below;
    const double x0 = area_.left + box.left, x1 = area_.right - box.right;
    if (box.fill != noColor) {
      setSourceColor(cr, box.fill);
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
      cairo_fill(cr);
    }
    if (box.bar != noColor) {
      setSourceColor(cr, box.bar);
      cairo_rectangle(cr, x0, y0, box.barWidth, y1 - y0);
      cairo_fill(cr);
    }
  }
}

std::uint32_t ScreenView::nextLine(std::uint32_t from) {
  Rect one = area_;
  // With an area one unit high, the page formatPage fills is a single line, and its end is where
  // the next line starts.
  one.bottom = one.top + 1;
  return formatter_.formatPage(from, one, nullptr);
}

bool ScreenView::scroll(int lines) {
  bool moved = false;
  for (; lines > 0; --lines) {
    const auto total = static_cast<std::uint32_t>(document_.content.text.size());
    // Scrolling down stops once the page from top_ reaches the end of the text, so the last page
    // stays filled.
    if (area_.right <= area_.left || formatter_.formatPage(top_, area_, nullptr) >= total) break;
    const std::uint32_t next = nextLine(top_);
    if (next <= top_ || next >= total) break;
    above_.push_back(top_);
    top_ = next;
    moved = true;
  }
  for (; lines < 0 && !above_.empty(); ++lines) {
    top_ = above_.back();
    above_.pop_back();
    moved = true;
  }
  return moved;
}

bool ScreenView::scrollToHeading(std::size_t index) {
  if (index >= document_.headings.size() || !document_.headings[index].laidOut || area_.right <= area_.left) return false;
  const std::uint32_t target = document_.headings[index].position;
  // Every line above is remembered, so the reader can scroll back from the heading.
  above_.clear();
  std::uint32_t at = 0;
  while (at < target) {
    const std::uint32_t next = nextLine(at);
    // Stops at the line that holds target. With lines starting at 0, 40 and 90 and a target of 60,
    // at ends as 40 and above_ as {0}. A next that does not advance would loop forever.
    if (next <= at || next > target) break;
    above_.push_back(at);
    at = next;
  }
  top_ = at;
  return true;
}

int ScreenView::headingIndex(std::string_view id) const {
  for (std::size_t i = 0; i < document_.headings.size(); ++i)
    if (document_.headings[i].id == id) return static_cast<int>(i);
  return -1;
}

const ScreenLink* ScreenView::linkAt(double x, double y) const {
  // Undoes the scaling of paint, so the point can be compared with the formatter's boxes.
  const double ux = x / zoom_ * kScreenUnitsPerPixel, uy = y / zoom_ * kScreenUnitsPerPixel;
  for (const ScreenLink& link : document_.links) {
    if (link.end <= top_ || link.start >= end_) continue;
    for (const Box& b : formatter_.boxes(link.start, link.end))
      if (ux >= b.x && ux < b.x + b.w && uy >= b.y && uy < b.y + b.h) return &link;
  }
  return nullptr;
}

ScreenPlace ScreenView::place() const {
  ScreenPlace place;
  for (const ScreenHeading& h : document_.headings) {
    // Stopping at the first heading past top_ relies on headings being in text order; the last one
    // accepted is the nearest above.
    if (!h.laidOut || h.position > top_) break;
    place.heading = h.id;
  }
  const std::u16string& text = document_.content.text;
  std::uint32_t end = top_;
  while (end < text.size() && end - top_ < kPlaceCharacters && !endsText(text[end])) ++end;
  place.text = base::toUtf8(std::u16string_view(text).substr(top_, end - top_));
  const std::vector<Box> boxes = formatter_.boxes(top_, top_ + 1);
  place.y = (boxes.empty() ? area_.top : boxes.front().y) / kScreenUnitsPerPixel;
  return place;
}

}  // namespace native
