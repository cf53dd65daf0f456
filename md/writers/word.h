// Word output: the WordprocessingML body of a document, and the .docx package around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct Document;
struct Node;
class ImageCache;

class Word {
public:
  // Run properties inherited from enclosing spans. They are kept as a set and written in the
  // order Word's schema requires, each at most once however deeply the spans nest.
  enum Style : unsigned { Bold = 1, Italic = 2, Strike = 4, Code = 8, Link = 16 };

  ImageCache* images = nullptr;  // may be null: then no picture is usable
  std::string rels;              // <Relationship/> elements of word/_rels/document.xml.rels
  std::string abstractNums;      // w:abstractNum elements of word/numbering.xml
  std::string nums;              // w:num elements of word/numbering.xml
  std::int32_t relCount = 0;
  std::int32_t numCount = 0;
  // PNG files to store; the n-th is word/media/image<n>.png. They are views of the image
  // cache's entries (the cache outlives its writers), so a picture used many times is not
  // copied many times before the package is written.
  std::vector<std::string_view> media;

  // The body XML of one node; lvl is the list level, quote the block quote depth.
  std::string block(const Node& n, std::uint32_t lvl, std::uint32_t quote);
  // One w:p element.
  std::string paragraph(const Node& n, std::uint32_t lvl, std::uint32_t quote, std::int32_t numId,
                        std::string_view prefix, std::uint32_t align, bool bold);
  // The runs of one inline node under the inherited style (a set of Style bits).
  std::string inlines(const Node& n, unsigned style);
  // One w:r element; rPr is run-property XML.
  static std::string run(std::string_view text, std::string_view rPr);
  // The drawing run of an image span; the fallback text run takes the inherited style.
  std::string image(const Node& n, unsigned style);
  // A numbering definition for one list; returns its id.
  std::int32_t numbering(const Node& list);
  // Issues a relationship of the main part and returns its id ("rId" + number).
  std::string relationship(std::string_view type, std::string_view target, bool external);

  // The .docx file of a document; word is a fresh writer whose images point to the
  // document's cache. Throws std::runtime_error when the package would exceed the ZIP limits.
  static std::string package(Word& word, const Document& document);

  // The run-property XML of a style.
  static std::string_view properties(unsigned style);

private:
  struct Step;
  void blockInto(std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote);
  void drain(std::vector<Step>& stack, std::string& out);
  void visitBlock(std::vector<Step>& stack, std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote);
  void visitInline(std::vector<Step>& stack, std::string& out, const Node& n, unsigned style);
  void openParagraph(std::vector<Step>& stack, std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote,
                     std::int32_t numId, std::string_view prefix, std::uint32_t align, bool bold);
  void table(std::vector<Step>& stack, std::string& out, const Node& n);
  void formula(std::string& out, const Node& n, unsigned style);
  std::uint64_t mediaBytes = 0;
  std::string levels;  // the nine w:lvl elements of the last numbering, for its kind and start
  std::uint32_t levelsStart = 0;
  bool levelsOrdered = false;
};

}  // namespace md
