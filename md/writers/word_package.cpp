// The .docx package: the body wrapped in the main part, the fixed style and content-type
// parts, numbering, relationships and media, stored in a ZIP container.
#include <algorithm>
#include <string>

#include "md/document.h"
#include "md/writers/word.h"
#include "md/writers/word_body.h"
#include "md/writers/zip.h"

namespace md {
namespace {

// Opens w:document and w:body; kDocumentEnd closes both, so the body's markup has to go between
// the two.
constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    // Declared here as well as on each formula: some readers (pandoc) look for it on the root.
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body>";

// The notes' part, with the separators Word draws above the notes of a page.
constexpr std::string_view kNotesStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><w:footnotes "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";

// A4 portrait, 1134-twip margins on every side.
constexpr std::string_view kDocumentEnd =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" "
    "w:left=\"1134\"/></w:sectPr></w:body></w:document>";

// The Target has to stay equal to the entry name writeDocx gives the main part, since a reader
// finds the document by following this relationship from _rels/.rels.
constexpr std::string_view kPackageRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// The three flags have to agree with what writeDocx stores: a part's type comes from an Override
// for its name or else from a Default for its extension.
std::string contentTypes(bool png, bool jpeg, bool notes) {
  std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/>";
  // Each pair holds the file name without .xml and the middle of the content type. They differ
  // only for the main part: "document" gives /word/document.xml with the type ending in
  // wordprocessingml.document.main+xml.
  for (const auto& [name, type] : {std::pair<std::string_view, std::string_view>{"document", "document.main"},
                                   {"styles", "styles"},
                                   {"numbering", "numbering"},
                                   {"footnotes", "footnotes"}}) {
    if (name == "footnotes" && !notes) continue;
    types += "<Override PartName=\"/word/";
    types += name;
    types += ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.";
    types += type;
    types += "+xml\"/>";
  }
  // Pictures get no Override, so their type rests on the file extension alone.
  if (png) types += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  if (jpeg) types += "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
  types += "</Types>";
  return types;
}

// Sizes here are in half-points and spacing in twips: w:sz 22 is 11 pt and w:after 160 is 8 pt.
// With lineRule auto the line value counts 240ths of a line, so 276 means 1.15 lines.
std::string styles() {
  std::string part =
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults><w:rPrDefault>"
      "<w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
      "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "</w:style><w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"SourceCode\"><w:name w:val=\"Source Code\"/>"
      "<w:basedOn w:val=\"Normal\"/></w:style>";
  // Half-points again, indexed by level minus one: level 1 gets 40, or 20 pt, and levels 4 to 6
  // share 12 pt.
  static constexpr int kSize[] = {40, 32, 27, 24, 24, 24};
  // Outline levels count from 0 while style ids count from 1: Heading1 gets outlineLvl 0 and
  // kSize[0].
  for (int k = 1; k <= 6; ++k) {
    const std::string level = std::to_string(k);
    part += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + level + "\"><w:name w:val=\"heading " + level +
            "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>"
            "<w:spacing w:before=\"300\" w:after=\"140\"/><w:outlineLvl w:val=\"" +
            std::to_string(k - 1) + "\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"256C57\"/><w:sz w:val=\"" +
            std::to_string(kSize[k - 1]) + "\"/></w:rPr></w:style>";
  }
  part += "</w:styles>";
  return part;
}

}  // namespace

// The body is written before anything is stored, because writing it fills the numbering,
// relationships, notes and media that the other parts are made from. A package too large for the
// ZIP format ends in the std::runtime_error that Zip::add throws.
std::string writeDocx(const Document& document, ImageCache* images, DocxOptions options) {
  WordBody word;
  word.images = images;
  word.shareMedia = options.shareMedia;
  word.formulas = options.formulas;
  word.shareNumbering = options.shareNumbering;
  word.shareLinks = options.shareLinks;
  // These two are registered whatever the document holds, as their parts are always stored; the
  // one for footnotes has to wait until the body shows whether there are notes.
  word.relationship("styles", "styles.xml", false);
  word.relationship("numbering", "numbering.xml", false);
  // Every list gets a numbering of nine levels, some 2.5 KB: reserved with the body.
  const Node& root = document.root();
  std::size_t lists = 0;
  // The tree lies in one array, so stepping the pointer across root.extent nodes visits the whole
  // document without recursion; each list node adds 1.
  for (const Node* n = &root; n != &root + root.extent; ++n) lists += n->isBlock(block::Ul) || n->isBlock(block::Ol);
  // With shared numbering, room for two definitions is enough to start with, whatever the number
  // of lists: for 10 lists, 5400 bytes instead of 27000.
  word.abstractNums.reserve(options.shareNumbering ? 2 * 2700 : lists * 2700);
  word.nums.reserve(lists * 140);
  std::string main;
  main.reserve(document.outputEstimate(2, 112));
  main = kDocumentStart;
  word.write(main, document.root());
  main += kDocumentEnd;
  // Known only after word.write, and the relationship has to be added before word.rels is stored
  // below.
  const bool notes = word.footnoteCount > 0;
  if (notes) word.relationship("footnotes", "footnotes.xml", false);

  Zip zip;
  zip.deflate = options.compress;
  // An estimate from uncompressed sizes, with 16384 bytes for headers and small parts; Zip::add
  // enlarges the buffer if it falls short.
  zip.out.reserve(main.size() + word.abstractNums.size() + word.nums.size() + word.rels.size() + word.mediaBytes + 16384);
  // any(false) looks for a PNG and any(true) for a JPEG; both are false when there is no media.
  const auto any = [&](bool jpeg) {
    return std::any_of(word.media.begin(), word.media.end(), [&](const WordBody::Media& m) { return m.jpeg == jpeg; });
  };
  zip.add("[Content_Types].xml", contentTypes(any(false), any(true), notes));
  zip.add("_rels/.rels", kPackageRels);
  zip.add("word/document.xml", main);
  main = std::string();
  zip.add("word/styles.xml", styles());
  // The order of the pieces matters: the schema wants every w:abstractNum ahead of the first
  // w:num.
  zip.add("word/numbering.xml", {"<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">",
                                  word.abstractNums, word.nums, "</w:numbering>"});
  // Targets are resolved from the folder of the source part, so "styles.xml" in here means
  // word/styles.xml.
  zip.add("word/_rels/document.xml.rels",
          {"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">", word.rels, "</Relationships>"});
  // Relationship ids belong to one part, so links and pictures inside notes need a relationships
  // file of their own, stored only when there is something in it.
  if (notes) {
    zip.add("word/footnotes.xml", {kNotesStart, word.footnotes, "</w:footnotes>"});
    if (!word.footnoteRels.empty())
      zip.add("word/_rels/footnotes.xml.rels", {"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">",
                                                word.footnoteRels, "</Relationships>"});
  }
  for (std::size_t i = 0; i < word.media.size(); ++i) zip.add("word/media/" + word.media[i].file(i), word.media[i].bytes);
  return zip.finish();
}

}  // namespace md
