// The WordprocessingML body of a document and the parts it refers to, which writeDocx
// packages. Only the Word writer and its tests use this header.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "md/anchors.h"

namespace md {

struct Node;
class ImageCache;
class Formulas;

class WordBody {
public:
  // Run properties inherited from enclosing spans. They are kept as a set and written in the
  // order Word's schema requires, each at most once however deeply the spans nest.
  enum Style : unsigned { Bold = 1, Italic = 2, Strike = 4, Code = 8, Link = 16, Underline = 32, Sub = 64, Super = 128 };

  ImageCache* images = nullptr;  // may be null: then no picture is usable
  const Formulas* formulas = nullptr;  // may be null: each formula is then parsed where it is written
  std::string rels;              // <Relationship/> elements of word/_rels/document.xml.rels
  std::string abstractNums;      // w:abstractNum elements of word/numbering.xml
  std::string nums;              // w:num elements of word/numbering.xml
  std::int32_t relCount = 0;
  std::int32_t numCount = 0;
  // Picture files to store; the n-th is word/media/image<n>.png, or .jpeg for a JPEG. They are
  // views of the image cache's entries (the cache outlives its writers), so a picture used many
  // times is not copied many times before the package is written.
  struct Media {
    std::string_view bytes;
    bool jpeg = false;
    std::string file(std::size_t index) const { return "image" + std::to_string(index + 1) + (jpeg ? ".jpeg" : ".png"); }
  };
  std::vector<Media> media;
  std::uint64_t mediaBytes = 0;
  // A picture used again reuses its stored file and relationship.
  bool shareMedia = false;
  // Lists share one numbering definition per kind instead of one definition each.
  bool shareNumbering = false;
  // Links to one address share one relationship: a document that links the same address a
  // million times then carries one relationship instead of a million.
  bool shareLinks = false;

  // The notes' w:footnote elements (word/footnotes.xml) and the relationships of that part.
  std::string footnotes;
  std::string footnoteRels;
  std::int32_t footnoteCount = 0;

  // Appends the body XML of top and everything below it; top is the document's root.
  void write(std::string& out, const Node& top);
  // Issues a relationship of the main part and returns its id ("rId" + number).
  std::string relationship(std::string_view type, std::string_view target, bool external);

private:
  struct Frame;
  void place(Frame& frame, const Frame& parent);
  bool enter(std::string& out, Frame& frame);
  bool enterInline(std::string& out, Frame& frame);
  void leave(std::string& out, const Node& n, const Frame& frame);
  void openParagraph(std::string& out, const Node& n, std::uint32_t lvl, std::uint32_t quote, std::int32_t numId,
                     std::string_view prefix, std::uint32_t align);
  std::uint32_t table(std::string& out, const Node& n, std::uint64_t indent);
  static std::uint64_t indentOf(const Frame& frame);
  std::string hyperlink(std::string_view target);
  std::unordered_map<std::string, std::string> links[2];  // address -> relationship id, of the text and of the notes
  std::string image(std::string_view source, std::string_view alt, std::string_view title, std::int64_t width, std::int64_t height, unsigned style);
  bool enterElement(std::string& out, Frame& frame);
  void bookmark(std::string& out, std::string_view name);
  void formula(std::string& out, const Node& n, unsigned style);
  std::int32_t numbering(const Node& list, std::uint32_t lvl);
  std::int32_t sharedNumbering(bool ordered, std::uint32_t start, std::uint32_t lvl);
  static std::string run(std::string_view text, std::string_view rPr);
  static std::string_view properties(unsigned style);

  void note(std::string& out, const Node& ref);
  void openLink(std::string& out, Frame& frame);

  struct SharedMedia {
    std::string file;
    std::string relationship;
    bool inNote = false;  // the relationship is the notes' part's
  };
  std::map<const char*, SharedMedia> sharedMedia;  // cache entry -> its file
  const Node* root = nullptr;
  std::vector<const Node*> notes;             // the document's notes by number
  std::unique_ptr<HeadingAnchors> anchors;    // where fragment links lead
  HeadingIds headingNames;                    // the headings' bookmarks, named as the other writers' ids
  bool inNote = false;                        // writing a note: Word has no notes inside notes
  std::uint32_t drawings = 0;
  std::uint32_t bookmarks = 0;
  std::string levels;  // the nine w:lvl elements of the last numbering, for its kind and start
  std::uint32_t levelsStart = 0;
  bool levelsOrdered = false;
  // Shared numbering: the definitions issued.
  std::int32_t definitionCount = 0;
  std::int32_t orderedDefinition = 0;
  std::int32_t bulletDefinition = 0;
};

}  // namespace md
