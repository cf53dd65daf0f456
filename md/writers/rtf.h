// RTF output for the native rich text view, with the indexes that relate the view's text to
// the document: headings, link ranges and text segments, all in the view's character positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct Document;
class ImageCache;
class Formulas;

struct RtfText {
  struct Link {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::string href;  // the destination as the document gives it
  };
  struct Segment {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::u16string text;  // line feeds as U+000B, carriage returns removed
  };

  std::string rtf;          // the whole RTF document
  std::uint32_t length = 0;  // characters of the view's text
  std::vector<Link> links;
  std::vector<Segment> segments;
};

// What the RTF is for. The rich text view shows notes after the text, numbered, and links as
// coloured text whose ranges RtfText lists. A file for word processors gets RTF's own
// footnotes, links as HYPERLINK fields and headings as bookmarks that fragment links reach.
enum class RtfUse { View, File };

// Writes the document for a text width in twips; images may be null (then no picture is
// usable). Refills document.headings with their positions in the view's text. formulas, when
// given, holds the document's formulas parsed; otherwise each is parsed where it is written.
RtfText writeRtf(Document& document, ImageCache* images, std::int32_t width, const Formulas* formulas = nullptr,
                RtfUse use = RtfUse::View);

// Text escaped unit by unit as the view's UTF-16 text will hold it: tabs and line feeds as
// control words, carriage returns dropped, the rest by base::appendRtfUnit.
std::string rtfText(std::string_view utf8);

// The same, appended; returns the number of UTF-16 units and, when segment is given, collects
// the units as the view shows them.
std::uint32_t appendRtfText(std::string& out, std::string_view utf8, std::u16string* segment);

}  // namespace md
