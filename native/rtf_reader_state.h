// Internal to the RTF reader: its state, shared by the reading of text, tables and pictures
// (rtf_reader.cpp) and the reading of Office math (rtf_math.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/text_model.h"

namespace native {
class ObjectCallback;
}

namespace native::rtf {

enum class Dest : std::uint8_t {
  Text,        // shown text
  Skip,        // ignored with everything inside
  Object,      // an OLE object: ignored except its \result
  FontTable,
  ColorTable,
  Picture,
  FieldInstruction,
  MathProperties,  // a math object's property group: only its value groups count
  MathValue,       // one property value, such as {\mbegChr (}
};

// What happens when the group that set it ends.
enum class Hook : std::uint8_t { None, Font, Picture, Field, FieldResult, Zone, MathValue };

enum class BorderTarget : std::uint8_t { None, Paragraph, Cell };

struct State {
  CharFormat chars;
  ParaFormat para;
  int font = -1;  // font number; -1: the default font
  int uc = 1;
  Dest dest = Dest::Text;
  Hook hook = Hook::None;
  bool displayMath = false;     // inside \moMathPara
  std::int32_t mathArg = -1;    // Arg node that receives runs and objects
  std::int32_t mathObject = -1; // object node that receives arguments and properties
  std::int32_t mathRun = -1;    // serial of the enclosing \mr group, -1 outside runs
  int mathDepth = 0;
  bool upright = false;         // \mnor or a plain style in the enclosing run
};

struct FontEntry {
  std::string name;
  int codePage = 0;
};

struct Field {
  std::u16string instruction;
  std::uint32_t resultStart = 0, resultEnd = 0;
  bool hasResult = false;
};

struct PictureData {
  PictureKind kind = PictureKind::Other;
  std::int32_t pixelsWide = 0, pixelsHigh = 0, goalWide = 0, goalHigh = 0;
  std::int32_t scaleX = 100, scaleY = 100;
  bool metafile = false;
  std::vector<unsigned char> bytes;
  int nibble = -1;  // pending high nibble of the hex data
};

class Reader {
public:
  Reader(std::string_view data, ObjectCallback* callback) : in(data), objects(callback) {}
  std::optional<Content> read();

private:
  std::string_view in;
  std::size_t pos = 0;
  ObjectCallback* objects;
  Content out;

  std::vector<State> stack;
  int overflow = 0;       // groups past maxGroupDepth, skipped
  int ucSkip = 0;         // fallback characters still to skip after \uN
  bool starred = false;   // the group opened with \*
  bool groupStart = false;  // no control word seen yet in the current group
  std::string pending;    // 8-bit text not yet decoded

  int ansiCodePage = 1252;
  int defaultFont = 0;
  std::map<int, FontEntry> fonts;
  int fontNumber = 0;  // font table entry being read
  std::string fontName;
  std::vector<std::int32_t> colors;  // entry 0 is usually automatic
  std::int32_t red = 0, green = 0, blue = 0;
  bool colorSeen = false;

  // Paragraphs and tables.
  std::uint32_t paragraphStart = 0;
  BorderTarget borderTarget = BorderTarget::None;
  Side borderSide = Left;
  Row rowDefinition;
  Cell pendingCell;
  std::vector<Cell> openCells;  // cells of the row being read, closed by \row
  Cell openCell;
  std::uint32_t rowStart = 0;
  bool rowOpen = false;

  PictureData picture;
  std::vector<Field> fields;

  // Math.
  bool zoneOpen = false;
  std::int32_t runSerial = 0;
  std::int32_t lastRunNode = -1, lastRunGroup = -1, lastRunArg = -1;
  std::string valueName;
  std::u16string value;

  State& top() { return stack.back(); }
  void openGroup();
  void closeGroup();
  void controlWord(std::string_view word, bool hasParam, std::int32_t param);
  void controlSymbol(char c);
  void plainByte(char c);
  void flushText();
  void addText(std::u16string_view text);
  void appendChars(std::u16string_view text, CharFormat format);
  CharFormat currentFormat() const;
  int currentCodePage() const;
  std::int32_t color(std::int32_t index) const;
  Border* border();

  bool paragraphWord(std::string_view word, std::int32_t param);
  bool characterWord(std::string_view word, bool hasParam, std::int32_t param);
  bool tableWord(std::string_view word, std::int32_t param);
  bool pictureWord(std::string_view word, bool hasParam, std::int32_t param);
  bool destinationWord(std::string_view word);
  void addParagraph(std::uint32_t end);  // [paragraphStart, end) becomes a paragraph
  void endParagraph(char16_t mark);
  void endCell();
  void closeRow(std::uint32_t end);
  void finishPicture();
  void finishField();
  void finish();

  // Math (rtf_math.cpp).
  bool mathWord(std::string_view word, bool first);
  void mathText(std::u16string_view text);
  void finishZone();
  void finishMathValue();
  MathZone& zone() { return out.zones.back(); }
  std::int32_t addMathNode(MathNode node, std::int32_t parent);
};

}  // namespace native::rtf
