// A document's opening as the reader page shows it, in the text model of the native control:
// the page's fonts, sizes, colours, margins, headings, lists, code, quotes, tables and formulas,
// so that the window can show it before the web view has painted anything.
//
// Distances are screen units of 1/20 pixel (the model calls them twips); font sizes are
// half-points of that unit, so a 15 pixel font has size 30.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native/text_model.h"

namespace md {
struct Document;
}

namespace native {

inline constexpr double kScreenUnitsPerPixel = 20;

// The reader page's colours, 0xRRGGBB.
struct ScreenPalette {
  std::int32_t background = 0xFFFFFF;
  std::int32_t text = 0x243B30;
  std::int32_t heading = 0x256C57;
  std::int32_t headingRule = 0xE4E9E3;
  std::int32_t link = 0x176D91;
  std::int32_t codeBackground = 0xF3F5F1;
  std::int32_t quoteText = 0x567260;
  std::int32_t quoteBar = 0xB5CABA;
  std::int32_t quoteBackground = 0xF7F9F5;
  std::int32_t rule = 0xD6E0D4;  // table borders and thematic breaks
  std::int32_t tableHeader = 0xEDF3E9;
  std::int32_t muted = 0x758A7B;  // what stands for a picture
};

ScreenPalette lightScreenPalette();

// A box painted under a block (code, quote): [start, end) of the text, its column inset and
// padding, in screen units.
struct ScreenBox {
  std::uint32_t start = 0, end = 0;
  double left = 0, right = 0;   // inset from the column's edges
  double above = 0, below = 0;  // room beyond the first and the last line
  std::int32_t fill = noColor;
  std::int32_t bar = noColor;  // a rule down the left edge
  double barWidth = 0;
};

struct ScreenHeading {
  std::string title;
  std::string id;  // as the page gives it
  int level = 1;
  std::uint32_t position = 0;  // in the text; meaningful only while laidOut
  bool laidOut = false;        // the heading lies in the part of the document the model holds
};

struct ScreenLink {
  std::uint32_t start = 0, end = 0;
  std::string href;
};

struct ScreenDocument {
  Content content;
  ScreenPalette palette;
  std::vector<ScreenBox> boxes;
  std::vector<ScreenHeading> headings;  // every heading of the document
  std::vector<ScreenLink> links;
  bool complete = true;  // the model holds the whole document
};

// The heading identifier of the reader page for a heading's text: trimmed, lower case, only
// letters, numbers, white space, "_" and "-" kept, white space turned into "-"; "titulo" when
// nothing is left.
std::string pageHeadingId(std::string_view text);

// Every heading of the document with the page's ids, none laid out.
std::vector<ScreenHeading> screenHeadings(const md::Document& tree);

// The opening of the document, top-level block by block until about characters characters
// are in, and the headings of the whole document.
ScreenDocument screenDocument(const md::Document& tree, const ScreenPalette& palette, std::size_t characters);

}  // namespace native
