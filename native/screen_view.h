// The native first screen: a document's opening laid out as the reader page lays it out,
// painted for a window's content area, scrolled line by line, with its links and headings.
// Cairo only; the window adapter gives it a surface and its events.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "native/formatter.h"
#include "native/screen_content.h"

namespace native {

// Where a page should put the view so that the reader sees the same top line: the heading
// above it (empty: the document's start), the opening of the line's text, and the top of its
// first character's box (where the font's ascent begins) in pixels from the top of the view.
struct ScreenPlace {
  std::string heading;
  std::string text;
  double y = 0;
};

class ScreenView {
public:
  explicit ScreenView(ScreenDocument document);
  ScreenView(const ScreenView&) = delete;
  ScreenView& operator=(const ScreenView&) = delete;

  // Paints a view of width × height pixels at zoom (1 is 100 %).
  void paint(cairo_t* cr, double width, double height, double zoom);
  // Moves the top line by lines (negative: up); false when it could not move.
  bool scroll(int lines);
  // The heading at the top; false when the heading lies beyond what the view holds.
  bool scrollToHeading(std::size_t index);
  // The index of the heading with this page id, or -1.
  int headingIndex(std::string_view id) const;
  // The link under a point of the view (pixels), as the last paint placed it.
  const ScreenLink* linkAt(double x, double y) const;

  // Scrolls to where other, a view of the same text, is scrolled.
  void keepPlace(const ScreenView& other) {
    top_ = other.top_;
    above_ = other.above_;
  }

  bool atTop() const { return top_ == 0; }
  ScreenPlace place() const;
  const ScreenDocument& document() const { return document_; }

private:
  ScreenDocument document_;
  Formatter formatter_;
  std::uint32_t top_ = 0;
  std::vector<std::uint32_t> above_;  // the tops scrolled past, for scrolling back
  Rect area_;            // of the last paint, screen units
  double zoom_ = 1;
  std::uint32_t end_ = 0;  // the first character below the last paint

  std::uint32_t nextLine(std::uint32_t from);
  void paintBoxes(cairo_t* cr);
};

}  // namespace native
