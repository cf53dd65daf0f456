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
  std::int32_t background;
  std::int32_t text;
  std::int32_t heading;
  std::int32_t headingRule;
  std::int32_t link;
  std::int32_t codeBackground;
  std::int32_t quoteText;
  std::int32_t quoteBar;
  std::int32_t quoteBackground;
  std::int32_t rule;  // table borders and thematic breaks
  std::int32_t tableHeader;
  std::int32_t muted;  // what stands for a picture
};

// The page's style sheet in the light and in the dark appearance; the window's palette takes
// its page colours from here.
constexpr ScreenPalette lightScreenPalette() {
  return {
      .background = 0xFFFFFF,
      .text = 0x243B30,
      .heading = 0x256C57,
      .headingRule = 0xE4E9E3,
      .link = 0x176D91,
      .codeBackground = 0xF3F5F1,
      .quoteText = 0x567260,
      .quoteBar = 0xB5CABA,
      .quoteBackground = 0xF7F9F5,
      .rule = 0xD6E0D4,
      .tableHeader = 0xEDF3E9,
      .muted = 0x758A7B,
  };
}
constexpr ScreenPalette darkScreenPalette() {
  return {
      .background = 0x1F2521,
      .text = 0xD5DFD8,
      .heading = 0x7CC7A6,
      .headingRule = 0x38423B,
      .link = 0x72BDE0,
      .codeBackground = 0x2A312C,
      .quoteText = 0xA9BDB0,
      .quoteBar = 0x4F6A58,
      .quoteBackground = 0x252C27,
      .rule = 0x3C473F,
      .tableHeader = 0x2C3A31,
      .muted = 0x8FA395,
  };
}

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
  ScreenPalette palette = lightScreenPalette();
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
