// Lays the content out on pages with Pango and paints it with Cairo. All distances are twips.
// Paragraphs break into lines, table rows stay whole; the layout of each block is kept until
// the text width changes or the cache is released, so measuring many pages stays linear.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "native/text_model.h"

namespace native {

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct BlockLayout;
struct ParagraphLayout;

// A rectangle on the page, twips, with its origin at the top left.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

// The width, in twips, of text set on one line in format, as the formatter measures it.
double textWidth(std::string_view utf8, const CharFormat& format);
// The height, in twips, of the ink of text set in format ("x": the font's x-height).
double inkHeight(std::string_view utf8, const CharFormat& format);

// Whether text can be laid out at all: the system offers at least one font family.
bool fontsAvailable();

class Formatter {
public:
  explicit Formatter(const Content& content);
  ~Formatter();
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  // Fits the text from start into area (the page's text rectangle) and paints it when cr is
  // not null; cr then maps twips of the page to its device. Returns the position after the
  // last character that fits (the text length once everything fits or start is past the
  // end). The first line or row of a page is always taken, even when taller than the area; a
  // row taller than the area has its cells set one after another instead, line by line.
  std::uint32_t formatPage(std::uint32_t start, const Rect& area, cairo_t* cr);

  // Drops every cached layout.
  void release();
  // Drops the layouts of the blocks that end before position, keeping the one a page that
  // starts there continues: a paragraph longer than a page is laid out once.
  void releaseBefore(std::uint32_t position);

  // How many table rows, taller than a page, had their cells set one after another so that
  // every line shows.
  std::size_t stackedRowCount() const;
  // How many formulas, wider than their line or taller than a page, were set smaller to fit.
  std::size_t shrunkFormulaCount() const;

  // The boxes that the characters [start, end) cover on the page the last formatPage painted,
  // one for each line they touch, in text order. Nothing for characters off that page.
  std::vector<Box> boxes(std::uint32_t start, std::uint32_t end) const;

private:
  const Content& content;
  PangoContext* context;
  std::int32_t width = -1;
  double pageHeight = 0;
  std::vector<bool> stackedRows;
  std::size_t stackedCount = 0;
  std::set<std::uint32_t> shrunkZones;  // starts of the formulas set smaller
  std::map<const ObjectStorage*, std::shared_ptr<cairo_surface_t>> pictureSurfaces;
  std::vector<std::unique_ptr<BlockLayout>> blocks;
  std::vector<std::uint32_t> blockStarts;
  std::size_t released = 0;  // blocks before this one have been released by releaseBefore
  // The lines the last painting formatPage drew: paragraph, line index, column x, slice top.
  struct Placed {
    const ParagraphLayout* paragraph;
    std::size_t line;
    double x, top;
  };
  std::vector<Placed> placed;

  BlockLayout& block(std::size_t index);
};

}  // namespace native
