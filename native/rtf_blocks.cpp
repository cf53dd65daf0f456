// The RTF reader's paragraph, character, table, picture and field control words, and how
// paragraphs and rows become blocks.
#include <algorithm>
#include <cctype>

#include "native/rtf_reader.h"
#include "native/rtf_reader_state.h"

namespace native::rtf {
namespace {

// Treats any "brdr" word as a line style unless it picks a side, sets width or colour, or removes
// the line; styles are not told apart, they only make a border visible.
bool bordersStyleWord(std::string_view word) {
  return word.starts_with("brdr") && word != "brdrw" && word != "brdrcf" && word != "brdrnone" &&
         word != "brdrnil" && word != "brdrt" && word != "brdrb" && word != "brdrl" && word != "brdrr";
}

std::int32_t twips(std::int32_t v) { return std::clamp(v, -31680, 31680); }  // 22 inches

// The target of a HYPERLINK field instruction: its first argument, and "#" + the \l anchor.
std::u16string hyperlinkTarget(std::u16string_view instruction) {
  // One cursor shared by both lambdas. Each argument() call made before the end moves it forward,
  // so the loop below terminates even on an unclosed quote.
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < instruction.size() && (instruction[i] == u' ' || instruction[i] == u'\t')) ++i;
  };
  auto argument = [&] {
    skipSpace();
    std::u16string a;
    if (i < instruction.size() && instruction[i] == u'"') {
      ++i;
      while (i < instruction.size() && instruction[i] != u'"') a += instruction[i++];
      // Steps over the closing quote. Without one, the cursor ends one past the size, which the
      // "<" tests tolerate.
      ++i;
    } else {
      while (i < instruction.size() && instruction[i] != u' ') a += instruction[i++];
    }
    return a;
  };
  std::u16string name = argument();
  // std::toupper is defined only for unsigned char values and EOF, so wider characters pass
  // through unchanged.
  for (char16_t& c : name) c = c < 0x80 ? static_cast<char16_t>(std::toupper(c)) : c;
  if (name != u"HYPERLINK") return {};
  std::u16string target;
  while (i < instruction.size()) {
    std::u16string a = argument();
    if (a == u"\\l") {
      target += u'#';
      // HYPERLINK "a.htm" \l "b" gives "a.htm" and then "a.htm#b"; with \l alone the target is
      // just "#b".
      target += argument();
    } else if (!a.empty() && a[0] == u'\\') {
      // The value is read and dropped, because otherwise the text after a switch such as \o could
      // be taken for the target.
      if (a.size() == 2 && a[1] != u'm' && a[1] != u'n') argument();  // switches with a value
    } else if (target.empty()) {
      target = a;
    }
  }
  return target;
}

}  // namespace

// Returns the border that the latest side word selected, or null when none is selected. The
// pointer leads into the top state or the pending cell, so use it at once, before a group opens or
// closes.
Border* Reader::border() {
  switch (borderTarget) {
    case BorderTarget::Paragraph: return &top().para.borders[borderSide];
    case BorderTarget::Cell: return &pendingCell.borders[borderSide];
    case BorderTarget::None: break;
  }
  return nullptr;
}

bool Reader::paragraphWord(std::string_view word, std::int32_t param) {
  ParaFormat& p = top().para;
  if (word == "pard") {
    // Also clears inTable, so a paragraph after \pard is outside the table until \intbl comes
    // again.
    p = ParaFormat{};
    borderTarget = BorderTarget::None;
  } else if (word == "li") p.left = twips(param);
  else if (word == "ri") p.right = twips(param);
  else if (word == "fi") p.first = twips(param);
  else if (word == "sb") p.before = std::max(0, twips(param));
  else if (word == "sa") p.after = std::max(0, twips(param));
  else if (word == "sl") p.line = twips(param);
  else if (word == "slmult") p.lineMultiple = param != 0;
  else if (word == "ql") p.align = Align::Left;
  else if (word == "qc") p.align = Align::Center;
  else if (word == "qr") p.align = Align::Right;
  else if (word == "qj" || word == "qd") p.align = Align::Justify;
  else if (word == "intbl") p.inTable = true;
  else if (word == "cbpat") p.shading = color(param);
  else if (word == "brdrt" || word == "brdrl" || word == "brdrb" || word == "brdrr" || word == "box") {
    borderTarget = BorderTarget::Paragraph;
    borderSide = word == "brdrt" ? Top : word == "brdrl" ? Left : word == "brdrr" ? Right : Bottom;
    if (word == "box") {
      // std::max keeps a side that is already wider than 15.
      for (Border& b : p.borders) b.width = std::max(b.width, 15);
    } else {
      // Naming a side is enough to make it visible; a later \brdrw replaces this minimum of 1.
      border()->width = std::max(border()->width, 1);
    }
  } else if (word == "brdrw" || word == "brdrcf" || word == "brsp" || word == "brdrnone" ||
             word == "brdrnil" || bordersStyleWord(word)) {
    Border* b = border();
    // The word is still reported as handled, so the other word handlers are not tried.
    if (!b) return true;
    // The final branch gives a style word width 15 only if the side has none: \brdrt\brdrs\brdrw30
    // goes 1, 1, 30, while \brdrt\brdrnone\brdrs goes 1, 0, 15.
    if (word == "brdrw") b->width = std::clamp(param, 1, 1440);
    else if (word == "brdrcf") b->color = color(param);
    else if (word == "brsp") b->space = std::clamp(param, 0, 1440);
    else if (word == "brdrnone" || word == "brdrnil") b->width = 0;
    else if (b->width == 0) b->width = 15;
  } else {
    return false;
  }
  return true;
}

bool Reader::characterWord(std::string_view word, bool hasParam, std::int32_t param) {
  State& s = top();
  CharFormat& c = s.chars;
  // A toggle without a number switches on: \b and \b1 set bold, \b0 clears it.
  const bool on = !hasParam || param != 0;
  auto flag = [&](std::uint32_t bit) { c.effects = on ? (c.effects | bit) : (c.effects & ~bit); };
  if (word == "plain") {
    c = CharFormat{};
    // -1 means no font chosen, which makes the lookups fall back to the default font.
    s.font = -1;
  } else if (word == "b") flag(effect::bold);
  else if (word == "i") flag(effect::italic);
  else if (word == "strike" || word == "striked") flag(effect::strike);
  else if (word == "ulnone") c.effects &= ~effect::underline;
  else if (word.starts_with("ul") && word != "ulc") flag(effect::underline);
  else if (word == "f") s.font = param;
  else if (word == "fs") c.size = param > 0 ? std::min(param, 3200) : 24;
  else if (word == "cf") c.color = color(param);
  else if (word == "cb" || word == "chcbpat" || word == "highlight") c.background = color(param);
  else if (word == "super") c.script = 1;
  else if (word == "sub") c.script = -1;
  else if (word == "nosupersub") c.script = 0;
  else if (word == "up") c.offset = std::clamp(hasParam ? param : 6, 0, 400);
  else if (word == "dn") c.offset = -std::clamp(hasParam ? param : 6, 0, 400);
  else return false;
  return true;
}

bool Reader::tableWord(std::string_view word, std::int32_t param) {
  if (word == "trowd") {
    // The definition lasts until the next \trowd, so following rows without their own reuse it.
    rowDefinition = Row{};
    pendingCell = Cell{};
    borderTarget = BorderTarget::None;
  } else if (word == "trgaph") rowDefinition.gap = std::clamp(param, 0, 1440);
  else if (word == "trleft") rowDefinition.left = twips(param);
  else if (word == "cellx") {
    // \cellx completes a cell: shading and borders given before it belong to it, and a fresh
    // pending cell starts after it. \clcbpat2\cellx2000\cellx4000 thus defines a shaded cell
    // ending at 2000 and a plain one ending at 4000.
    pendingCell.right = twips(param);
    if (rowDefinition.cells.size() < 64) rowDefinition.cells.push_back(pendingCell);
    pendingCell = Cell{};
    borderTarget = BorderTarget::None;
  } else if (word == "clcbpat") pendingCell.shading = color(param);
  else if (word == "clbrdrt" || word == "clbrdrl" || word == "clbrdrb" || word == "clbrdrr") {
    borderTarget = BorderTarget::Cell;
    borderSide = word == "clbrdrt" ? Top : word == "clbrdrl" ? Left : word == "clbrdrr" ? Right : Bottom;
    border()->width = std::max(border()->width, 1);
  } else if (word == "cell" || word == "nestcell") endCell();
  else if (word == "row" || word == "nestrow") {
    if (zoneOpen) return true;
    // Text left after the last \cell becomes one more cell instead of leaking into what follows
    // the row.
    if (paragraphStart < out.text.size()) endCell();
    if (!rowOpen) return true;
    // The row's own end mark lies inside the row's range but in no paragraph, which is why
    // paragraphStart is moved past it below.
    appendChars(std::u16string(1, paragraphEnd), currentFormat());
    closeRow(static_cast<std::uint32_t>(out.text.size()));
    paragraphStart = static_cast<std::uint32_t>(out.text.size());
  } else {
    return false;
  }
  return true;
}

void Reader::addParagraph(std::uint32_t end) {
  const ParaFormat& format = top().para;
  if (format.inTable) {
    // The first table paragraph opens the row, and its start becomes the row's start.
    if (!rowOpen) {
      rowOpen = true;
      rowStart = paragraphStart;
    }
    openCell.paragraphs.push_back(static_cast<std::uint32_t>(out.paragraphs.size()));
  } else {
    // Must come before the new block is added, so that blocks stay in document order.
    if (rowOpen) closeRow(paragraphStart);  // a table that lost its \row
    out.blocks.push_back(Block{false, static_cast<std::uint32_t>(out.paragraphs.size())});
  }
  // Paragraphs are half-open ranges that follow on from each other, the mark included; indexes
  // stored above refer to this entry, so the push has to come last.
  out.paragraphs.push_back(Paragraph{paragraphStart, end, format});
  paragraphStart = end;
}

void Reader::endParagraph(char16_t mark) {
  if (zoneOpen) return;  // a math zone stays inside its paragraph
  appendChars(std::u16string(1, mark), currentFormat());
  addParagraph(static_cast<std::uint32_t>(out.text.size()));
}

void Reader::endCell() {
  if (zoneOpen) return;
  ParaFormat& format = top().para;
  const bool wasInTable = format.inTable;
  // \cell ends a table cell even where \intbl was not given, so the flag is forced on for
  // addParagraph and then restored for the text after it.
  format.inTable = true;
  endParagraph(cellEnd);
  format.inTable = wasInTable;
  openCells.push_back(std::move(openCell));
  // A moved-from cell has no guaranteed content, so it is replaced before the next paragraph is
  // added.
  openCell = Cell{};
}

void Reader::closeRow(std::uint32_t end) {
  // Paragraphs that never got their \cell still become the row's last cell.
  if (!openCell.paragraphs.empty()) {
    openCells.push_back(std::move(openCell));
    openCell = Cell{};
  }
  rowOpen = false;
  if (openCells.empty()) return;
  Row row;
  row.start = rowStart;
  row.end = end;
  row.left = rowDefinition.left;
  row.gap = rowDefinition.gap;
  std::int32_t right = row.left;
  for (std::size_t i = 0; i < openCells.size(); ++i) {
    Cell cell = std::move(openCells[i]);
    // Cells are matched to definitions by index. Only geometry, shading and borders are copied,
    // since the paragraphs belong to the cell that was read.
    if (i < rowDefinition.cells.size()) {
      const Cell& defined = rowDefinition.cells[i];
      cell.right = defined.right;
      cell.shading = defined.shading;
      std::copy(std::begin(defined.borders), std::end(defined.borders), std::begin(cell.borders));
    } else {
      cell.right = right + 1440;  // a cell the row definition does not describe
    }
    // Keeps right edges rising and each cell wider than its two gaps. With left 0 and gap 100, a
    // cell defined at 100 is moved to 201, and an undefined one after it ends at 201 + 1440 =
    // 1641.
    cell.right = std::max(cell.right, right + 2 * row.gap + 1);
    right = cell.right;
    row.cells.push_back(std::move(cell));
  }
  openCells.clear();
  out.blocks.push_back(Block{true, static_cast<std::uint32_t>(out.rows.size())});
  out.rows.push_back(std::move(row));
}

bool Reader::pictureWord(std::string_view word, bool hasParam, std::int32_t param) {
  PictureData& p = picture;
  // Bounding the sizes here keeps the 64-bit products in finishPicture far from overflow.
  const std::int32_t v = std::clamp(param, 0, 1000000);
  if (word == "pngblip") p.kind = PictureKind::Png;
  else if (word == "jpegblip") p.kind = PictureKind::Jpeg;
  else if (word == "dibitmap") p.kind = PictureKind::Dib;
  else if (word == "wmetafile" || word == "emfblip" || word == "pmmetafile" || word == "macpict") {
    p.kind = PictureKind::Other;
    // Changes the unit of \picw and \pich: finishPicture counts 2540 to the inch for these and 96
    // otherwise.
    p.metafile = true;
  } else if (word == "wbitmap") p.kind = PictureKind::Other;
  else if (word == "picw") p.pixelsWide = v;
  else if (word == "pich") p.pixelsHigh = v;
  else if (word == "picwgoal") p.goalWide = v;
  else if (word == "pichgoal") p.goalHigh = v;
  else if (word == "picscalex") p.scaleX = hasParam ? std::clamp(param, 1, 1000) : 100;
  else if (word == "picscaley") p.scaleY = hasParam ? std::clamp(param, 1, 1000) : 100;
  else return false;
  return true;
}

void Reader::finishPicture() {
  // With no callback, or inside a math zone, the picture is dropped and leaves no mark in the
  // text.
  if (zoneOpen || !objects) return;
  const PictureData& p = picture;
  auto extent = [&](std::int32_t goal, std::int32_t pixels, std::int32_t scale) -> std::int32_t {
    // A goal size wins over the pixel size. Without one, 100 pixels at 50 percent give 100 * 15 *
    // 50 / 100 = 750 twips; a metafile of 2540 at 100 percent gives 1440. The product can exceed
    // 32 bits before the cap of 22 inches.
    std::int64_t t = goal > 0 ? goal : p.metafile ? std::int64_t{pixels} * 1440 / 2540 : std::int64_t{pixels} * 15;
    return static_cast<std::int32_t>(std::min<std::int64_t>(t * scale / 100, 31680));
  };
  std::shared_ptr<ObjectStorage> storage = objects->newStorage();
  if (!storage) return;
  // Only the bytes are moved out, so the sizes read through p below are still valid.
  storage->bytes = std::move(picture.bytes);
  Picture made;
  // Taken before the mark is appended, so it is the index of the mark itself.
  made.position = static_cast<std::uint32_t>(out.text.size());
  made.kind = p.kind;
  made.width = extent(p.goalWide, p.pixelsWide, p.scaleX);
  made.height = extent(p.goalHigh, p.pixelsHigh, p.scaleY);
  made.storage = std::move(storage);
  out.pictures.push_back(std::move(made));
  appendChars(std::u16string(1, objectMark), currentFormat());
}

void Reader::finishField() {
  if (fields.empty()) return;
  // Nested fields close innermost first, so the last entry is the one whose group is ending.
  const Field field = std::move(fields.back());
  fields.pop_back();
  if (!field.hasResult || field.resultEnd <= field.resultStart) return;
  if (hyperlinkTarget(field.instruction).empty()) return;
  // The bit is added to the formats already in the range, so bold, colour and the like survive.
  out.reformat(field.resultStart, field.resultEnd, [](CharFormat& f) { f.effects |= effect::link; });
}

void Reader::finish() {
  // The zone goes first so that its end is fixed before the paragraph around it is recorded.
  if (zoneOpen) finishZone();
  const auto size = static_cast<std::uint32_t>(out.text.size());
  if (paragraphStart < size) addParagraph(size);  // a last paragraph without its end mark
  // Needed when the text ends right after \cell: no characters remain for a paragraph, yet the row
  // is still open.
  if (rowOpen) closeRow(size);
}

}  // namespace native::rtf
