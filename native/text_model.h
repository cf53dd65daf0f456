// The text model of the rich text control: what an RTF document becomes once read. Plain
// records only; layout and painting live elsewhere.
//
// The text is UTF-16, one unit per position, as the control counts positions. Besides the
// characters of the document it holds one character for each paragraph end (U+000D), line
// break (U+000B), table cell end (U+0007), table row end (U+000D) and embedded picture
// (U+FFFC). The characters of a math zone are the characters of its runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace native {

// Character effects, with the bit values of the Windows rich edit control.
namespace effect {
constexpr std::uint32_t bold = 0x1;
constexpr std::uint32_t italic = 0x2;
constexpr std::uint32_t underline = 0x4;
constexpr std::uint32_t strike = 0x8;
constexpr std::uint32_t link = 0x20;
constexpr std::uint32_t math = 0x10000000;
}  // namespace effect

constexpr char16_t paragraphEnd = u'\r';
constexpr char16_t lineBreak = u'\v';
constexpr char16_t cellEnd = u'\a';
constexpr char16_t objectMark = u'\uFFFC';

constexpr std::int32_t noColor = -1;  // colours are 0xRRGGBB or noColor (automatic)

struct CharFormat {
  std::string font = "Segoe UI";
  std::int32_t size = 24;  // half-points
  std::uint32_t effects = 0;
  std::int32_t color = noColor;
  std::int32_t background = noColor;  // highlight
  std::int32_t offset = 0;            // \up, \dn: baseline shift in half-points, upwards
  std::int8_t script = 0;             // 1 superscript, -1 subscript (smaller and shifted)
  bool operator==(const CharFormat&) const = default;
};

struct CharFormatHash {
  std::size_t operator()(const CharFormat& f) const;
};

struct Border {
  std::int32_t width = 0;  // twips; 0: no border
  std::int32_t color = noColor;
  std::int32_t space = 0;  // twips between border and text
  bool operator==(const Border&) const = default;
};

enum class Align : std::uint8_t { Left, Center, Right, Justify };
enum Side : std::uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };

struct ParaFormat {
  std::int32_t left = 0, right = 0, first = 0;  // indents, twips
  std::int32_t before = 0, after = 0;           // spacing, twips
  std::int32_t line = 0;                        // \sl: 0 single, > 0 at least, < 0 exactly
  bool lineMultiple = false;                    // \slmult1: line / 240 times single spacing
  Align align = Align::Left;
  Border borders[4];
  std::int32_t shading = noColor;
  bool inTable = false;
};

// A stretch of text with one format; runs cover the text without gaps, in order.
struct Run {
  std::uint32_t start = 0;
  std::uint32_t format = 0;  // index into Content::formats
};

// [start, end) includes the paragraph's closing character when it has one.
struct Paragraph {
  std::uint32_t start = 0, end = 0;
  ParaFormat format;
};

struct Cell {
  std::int32_t right = 0;  // \cellx: right boundary, twips from the row's origin
  std::int32_t shading = noColor;
  Border borders[4];
  std::vector<std::uint32_t> paragraphs;  // indexes into Content::paragraphs
};

struct Row {
  std::uint32_t start = 0, end = 0;  // end includes the row-end character
  std::int32_t left = 0, gap = 0;    // \trleft, \trgaph
  std::vector<Cell> cells;
};

// Document order of what is laid out: a paragraph outside tables, or a table row.
struct Block {
  bool row = false;
  std::uint32_t index = 0;  // into paragraphs or rows
};

enum class PictureKind : std::uint8_t { Dib, Png, Jpeg, Other };

// The bytes an embedded object keeps; handed out by the control's object callback.
struct ObjectStorage {
  std::vector<unsigned char> bytes;
};

struct Picture {
  std::uint32_t position = 0;
  PictureKind kind = PictureKind::Other;
  std::int32_t width = 0, height = 0;  // goal size, twips
  std::shared_ptr<ObjectStorage> storage;
};

// Office math. Objects hold their arguments as Arg children; an Arg is a row of items.
enum class MathKind : std::uint8_t {
  Arg,       // a row: runs and objects
  Run,       // text [start, end) of the content
  Fraction,  // num, den
  Radical,   // deg, e
  Scripts,   // e, sub and/or sup
  PreScripts,
  Delimiter,  // e...
  Bar,
  Accent,
  Nary,   // sub, sup, e
  Func,   // fName, e
  LimLow,  // e, lim
  LimUpp,
  GroupChr,
  Matrix,  // mr children, each holding e cells
  MatrixRow,
  EqArray,
  Box,
  BorderBox,
  Phantom,
};

struct MathNode {
  MathKind kind = MathKind::Arg;
  std::string role;  // Arg: "e", "num", "den", "deg", "sub", "sup", "lim", "fName"
  std::uint32_t start = 0, end = 0;  // Run only
  bool upright = false;              // Run only
  std::vector<std::pair<std::string, std::u16string>> properties;  // objects: "begChr" -> "("
  std::vector<std::uint32_t> children;  // indexes into MathZone::nodes

  const std::u16string* property(std::string_view name) const {
    for (const auto& [key, value] : properties)
      if (key == name) return &value;
    return nullptr;
  }
};

struct MathZone {
  std::uint32_t start = 0, end = 0;
  bool display = false;
  std::vector<MathNode> nodes;  // nodes[0] is the root Arg
};

struct Content {
  std::u16string text;
  std::vector<CharFormat> formats{CharFormat{}};
  std::unordered_map<CharFormat, std::uint32_t, CharFormatHash> formatIndex{{CharFormat{}, 0}};
  std::vector<Run> runs;
  std::vector<Paragraph> paragraphs;
  std::vector<Row> rows;
  std::vector<Block> blocks;
  std::vector<Picture> pictures;  // in text order
  std::vector<MathZone> zones;    // in text order

  // The format of the character at position (the last run's format past the end).
  const CharFormat& formatAt(std::uint32_t position) const;
  // Index of the run holding position.
  std::size_t runAt(std::uint32_t position) const;
  // Gives [start, end) its own runs and applies change to each of their formats.
  template <class Change>
  void reformat(std::uint32_t start, std::uint32_t end, Change&& change);
  // Index of a format equal to f, added when new.
  std::uint32_t intern(const CharFormat& f);
  // Appends characters in one format.
  void append(std::u16string_view characters, const CharFormat& f);
  // Splits the run holding position so that a run starts there.
  void splitAt(std::uint32_t position);
  // Merges neighbouring runs of the same format.
  void mergeRuns();
};

template <class Change>
void Content::reformat(std::uint32_t start, std::uint32_t end, Change&& change) {
  if (start >= end || start >= text.size()) return;
  if (end > text.size()) end = static_cast<std::uint32_t>(text.size());
  splitAt(start);
  splitAt(end);
  for (std::size_t i = runAt(start); i < runs.size() && runs[i].start < end; ++i) {
    CharFormat f = formats[runs[i].format];
    change(f);
    runs[i].format = intern(f);
  }
  mergeRuns();
}

}  // namespace native
