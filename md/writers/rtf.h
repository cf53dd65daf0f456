// RTF output for the native rich text view, with the indexes that relate the view's text to
// the document: headings, link ranges and text segments, all in the view's character positions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "md/document.h"

namespace md {

struct Document;
struct Node;
class ImageCache;

class Rtf {
public:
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

  // Set by the caller before write().
  ImageCache* images = nullptr;  // may be null: then no picture is usable
  Document* document = nullptr;  // its headings are rewritten
  std::int32_t width = 0;        // usable text width in twips

  // Built by write().
  std::uint32_t position = 0;  // characters the view's text has so far
  std::string out;
  std::vector<Link> links;
  HeadingIds ids;
  std::vector<Segment> segments;

  // The whole RTF document; refills document->headings.
  std::string write();

  void node(const Node& n, std::uint32_t depth);
  void children(const Node& n, std::uint32_t depth);
  void paragraph(const Node& n, std::uint32_t depth, std::string_view prefix);
  // Appends escaped text, advances position by its UTF-16 length and records a segment.
  void text(std::string_view utf8);

  static std::string escape(std::string_view utf8);

private:
  struct Step;
  void run(std::vector<Step>& stack, std::size_t floor);
  void visit(std::vector<Step>& stack, const Node& n, std::uint32_t depth);
  void openParagraph(std::vector<Step>& stack, const Node& n, std::uint32_t depth, std::string_view prefix);
  void list(std::vector<Step>& stack, const Node& n, std::uint32_t depth);
  void heading(std::vector<Step>& stack, const Node& n, std::uint32_t depth);
  void table(std::vector<Step>& stack, const Node& n, std::uint32_t depth);
  void image(const Node& n);
  void formula(const Node& n);
};

}  // namespace md
