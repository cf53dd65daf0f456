/*
 * Parses RTF bytes in one pass into text with formats, paragraphs, rows, pictures and math zones.
 * Each group works on a copy of its parent's state, whose destination decides where text goes;
 * closing the group runs its hook and drops the copy. Bytes gather in a pending buffer and are
 * decoded with the current font's code page, so they have to be flushed before anything changes
 * the state. At the end of input, open groups are closed first and the unfinished paragraph or row
 * last.
 */
#include "native/rtf_reader.h"

#include <algorithm>
#include <limits>

#include "base/ascii.h"
#include "base/utf.h"
#include "native/codepage.h"
#include "native/rtf_reader_state.h"

namespace native {
namespace rtf {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Destinations whose text is never shown.
bool skippedDestination(std::string_view word) {
  // These names count only as the first control word of a group, since controlWord asks for
  // destinations only there.
  static constexpr std::string_view names[] = {
      "author",     "buptim",   "colorschememapping", "comment",     "creatim",  "datafield",
      "datastore",  "doccomm",  "filetbl",            "footer",      "footerf",  "footerl",
      "footerr",    "footnote", "generator",          "header",      "headerf",  "headerl",
      "headerr",    "info",     "keywords",           "latentstyles", "listoverridetable",
      "listtable",  "mmathPict", "mmathPr",           "nonshppict",  "objdata",  "operator",
      "pgdsctbl",   "printim",           "private",     "revtbl",   "revtim",
      "rsidtbl",    "stylesheet", "subject",          "tc",          "template", "themedata",
      "title",      "txe",      "userprops",          "xe",          "xmlnstbl", "bkmkstart",
      "bkmkend",    "pn",       "annotation",         "atnid",       "atnauthor", "protusertbl"};
  return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

}  // namespace

std::optional<Content> Reader::read() {
  std::size_t startAt = 0;
  while (startAt < in.size() && (in[startAt] == ' ' || in[startAt] == '\r' || in[startAt] == '\n' ||
                                 in[startAt] == '\t'))
    ++startAt;
  if (in.substr(startAt, 5) != "{\\rtf") return std::nullopt;
  pos = startAt;
  stack.reserve(64);
  State base;
  stack.push_back(base);  // outside every group: what follows the closing brace is ignored
  while (pos < in.size()) {
    const char c = in[pos++];
    if (c == '{') {
      // Pending bytes belong to the enclosing group's font and must be decoded before the state
      // changes.
      flushText();
      openGroup();
    } else if (c == '}') {
      flushText();
      closeGroup();
      // Groups counted in overflow are not on the stack, so both tests are needed.
      if (stack.size() == 1 && overflow == 0) break;  // the document's own group ended
    } else if (c == '\\') {
      if (pos >= in.size()) break;
      const char next = in[pos];
      if (!isLetter(next)) {
        ++pos;
        controlSymbol(next);
        continue;
      }
      std::size_t begin = pos;
      while (pos < in.size() && isLetter(in[pos])) ++pos;
      // The name is cut to 32 characters, but pos has already passed the whole word, so the rest
      // does not appear as text.
      std::string_view word = in.substr(begin, std::min<std::size_t>(pos - begin, 32));
      bool negative = false, hasParam = false;
      std::int64_t param = 0;
      // A minus sign belongs to the word only if a digit follows; otherwise it stays in the input
      // as text.
      if (pos + 1 < in.size() && in[pos] == '-' && isDigit(in[pos + 1])) {
        negative = true;
        ++pos;
      }
      while (pos < in.size() && isDigit(in[pos])) {
        hasParam = true;
        // Stops growing once the limit is reached but still consumes the digits. The last step
        // stays below 2.2e10, well within 64 bits.
        if (param < std::numeric_limits<std::int32_t>::max()) param = param * 10 + (in[pos] - '0');
        ++pos;
      }
      param = std::min<std::int64_t>(param, std::numeric_limits<std::int32_t>::max());
      if (negative) param = -param;
      // Exactly one space ends a control word: in "\b  x" the second space is text.
      if (pos < in.size() && in[pos] == ' ') ++pos;
      if (word != "bin") flushText();
      controlWord(word, hasParam, static_cast<std::int32_t>(param));
    } else if (c != '\r' && c != '\n') {
      plainByte(c);
    }
  }
  // Truncated input is treated as if its groups had been closed, so fields, pictures and zones
  // still run their hooks.
  flushText();
  while (stack.size() > 1) closeGroup();
  finish();
  return std::move(out);
}

void Reader::openGroup() {
  ucSkip = 0;
  // Groups beyond the depth limit are only counted. Their content is ignored, and each closing
  // brace takes one off the count before real groups are popped.
  if (overflow > 0 || stack.size() > static_cast<std::size_t>(maxGroupDepth)) {
    ++overflow;
    return;
  }
  State next = top();
  // A hook belongs to the group that set it; if inherited, it would also run when a nested group
  // closes.
  next.hook = Hook::None;
  stack.push_back(next);
  starred = false;
  groupStart = true;
}

void Reader::closeGroup() {
  ucSkip = 0;
  groupStart = false;
  starred = false;
  if (overflow > 0) {
    --overflow;
    return;
  }
  if (stack.size() <= 1) return;
  // Hooks run before the pop because they read the closing group's state through top().
  switch (top().hook) {
    case Hook::Font:
      // Saves a name that no ";" ended; after a ";" the name is already stored and empty.
      if (!fontName.empty()) fonts[fontNumber].name = fontName;
      fontName.clear();
      break;
    case Hook::Picture: finishPicture(); break;
    case Hook::Field: finishField(); break;
    case Hook::FieldResult:
      if (!fields.empty()) fields.back().resultEnd = static_cast<std::uint32_t>(out.text.size());
      break;
    case Hook::Zone: finishZone(); break;
    case Hook::MathValue: finishMathValue(); break;
    case Hook::None: break;
  }
  // Has to be worked out before the pop, while both states are still there.
  const bool leavingFontTable = top().dest == Dest::FontTable && stack[stack.size() - 2].dest != Dest::FontTable;
  stack.pop_back();
  if (leavingFontTable && !fontName.empty()) {
    fonts[fontNumber].name = fontName;  // "\f0 name;" entries written without groups
    fontName.clear();
  }
}

bool Reader::destinationWord(std::string_view word) {
  State& s = top();
  if (word == "fonttbl") {
    s.dest = Dest::FontTable;
  } else if (word == "colortbl") {
    s.dest = Dest::ColorTable;
  } else if (word == "pict") {
    s.dest = Dest::Picture;
    s.hook = Hook::Picture;
    picture = PictureData{};
  } else if (word == "object") {
    s.dest = Dest::Object;
  } else if (word == "result" && s.dest == Dest::Object) {
    // Applies to this group alone; the other parts of the object stay hidden.
    s.dest = Dest::Text;
  } else if (word == "shppict") {
    // the picture inside is read
  } else if (word == "field") {
    s.hook = Hook::Field;
    fields.push_back(Field{});
  } else if (word == "fldinst") {
    // An instruction outside a field has nowhere to be stored.
    s.dest = fields.empty() ? Dest::Skip : Dest::FieldInstruction;
  } else if (word == "fldrslt") {
    if (!fields.empty()) {
      s.hook = Hook::FieldResult;
      fields.back().hasResult = true;
      // Starts as an empty range; closing the result group moves the end past its text.
      fields.back().resultStart = fields.back().resultEnd = static_cast<std::uint32_t>(out.text.size());
    }
  } else if (skippedDestination(word)) {
    s.dest = Dest::Skip;
  } else {
    return false;
  }
  return true;
}

void Reader::controlWord(std::string_view word, bool hasParam, std::int32_t param) {
  if (overflow > 0 || top().dest == Dest::Skip) {
    // Raw bytes after \bin may contain braces or backslashes, so they are jumped over even where
    // nothing is shown.
    if (word == "bin" && hasParam && param > 0) pos += std::min<std::size_t>(param, in.size() - pos);
    return;
  }
  if (ucSkip > 0) {  // a control word stands for one fallback character
    --ucSkip;
    if (word == "bin" && hasParam && param > 0) pos += std::min<std::size_t>(param, in.size() - pos);
    return;
  }
  // Both marks hold for one control word only, so they are copied and cleared before any handler
  // runs.
  const bool first = groupStart;
  groupStart = false;
  const bool wasStarred = starred;
  starred = false;

  if (word == "bin") {
    const std::size_t n = hasParam && param > 0 ? std::min<std::size_t>(param, in.size() - pos) : 0;
    if (top().dest == Dest::Picture)
      picture.bytes.insert(picture.bytes.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
                           in.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return;
  }
  if (top().dest == Dest::Object) {
    if (word == "result") top().dest = Dest::Text;
    return;
  }
  // Comes before the star check, so that {\*\moMath ...} is read instead of being skipped as
  // unknown.
  if (mathWord(word, first)) return;
  if (first && destinationWord(word)) return;
  if (wasStarred) {  // an ignorable destination this reader does not know
    top().dest = Dest::Skip;
    return;
  }
  State& s = top();
  if (s.dest == Dest::FontTable) {
    if (word == "f") {
      // Entries may follow each other without groups or ";", so the previous name is stored before
      // the number changes.
      if (!fontName.empty()) fonts[fontNumber].name = fontName;
      fontName.clear();
      fontNumber = param;
      fonts[fontNumber];
      // Set only when \f opens its own group; otherwise the name is stored by the next \f, a ";"
      // or the end of the table.
      if (first) s.hook = Hook::Font;
    } else if (word == "fcharset") {
      fonts[fontNumber].codePage = charsetCodePage(param);
    } else if (word == "cpg") {
      fonts[fontNumber].codePage = param;
    }
    return;
  }
  if (s.dest == Dest::ColorTable) {
    // Components only gather here; the ";" that ends the entry adds the colour in addText.
    const std::int32_t v = std::clamp(param, 0, 255);
    if (word == "red") red = v, colorSeen = true;
    else if (word == "green") green = v, colorSeen = true;
    else if (word == "blue") blue = v, colorSeen = true;
    return;
  }
  if (s.dest == Dest::Picture) {
    pictureWord(word, hasParam, param);
    return;
  }
  if (word == "rtf" || word == "ansi") return;
  if (word == "ansicpg") {
    if (param > 0) ansiCodePage = param;
    return;
  }
  if (word == "deff") {
    defaultFont = param;
    return;
  }
  if (word == "uc") {
    // Kept in the group's state, so the previous count returns when the group closes.
    s.uc = std::clamp(param, 0, 16);
    return;
  }
  if (word == "u") {
    const char16_t unit = static_cast<char16_t>(static_cast<std::uint16_t>(param));
    addText(std::u16string_view(&unit, 1));
    ucSkip = s.uc;
    return;
  }
  // Each handler returns true once it has used the word, which ends the search.
  if (paragraphWord(word, param) || characterWord(word, hasParam, param) ||
      tableWord(word, param))
    return;
  // Special characters.
  static constexpr std::pair<std::string_view, char16_t> specials[] = {
      {"tab", u'\t'},        {"emdash", u'\u2014'},    {"endash", u'\u2013'}, {"bullet", u'\u2022'},
      {"lquote", u'\u2018'}, {"rquote", u'\u2019'},    {"ldblquote", u'\u201C'},
      {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'}, {"enspace", u'\u2002'},
      {"qmspace", u'\u2005'}, {"zwj", u'\u200D'},     {"zwnj", u'\u200C'},   {"zwbo", u'\u200B'},
      {"ltrmark", u'\u200E'}, {"rtlmark", u'\u200F'}};
  for (const auto& [name, ch] : specials)
    if (word == name) {
      addText(std::u16string_view(&ch, 1));
      return;
    }
  if (word == "line") {
    const char16_t ch = lineBreak;
    addText(std::u16string_view(&ch, 1));
  } else if (word == "par" || word == "sect") {
    endParagraph(paragraphEnd);
  }
  // Every other control word is ignored, as RTF readers do.
}

void Reader::controlSymbol(char c) {
  if (overflow > 0 || top().dest == Dest::Skip) {
    // The two hex digits are passed over together with the symbol.
    if (c == '\'' && pos + 2 <= in.size()) pos += 2;
    return;
  }
  if (c == '\'') {
    if (pos + 2 > in.size()) {
      pos = in.size();
      return;
    }
    const int hi = base::hexDigitValue(in[pos]), lo = base::hexDigitValue(in[pos + 1]);
    pos += 2;
    if (ucSkip > 0) {
      --ucSkip;
      return;
    }
    // Kept as a byte instead of being decoded at once, so a double-byte character written as two
    // escapes is decoded whole. Invalid digits add nothing.
    if (hi >= 0 && lo >= 0) pending.push_back(static_cast<char>(hi * 16 + lo));
    return;
  }
  flushText();
  if (c == '*') {
    // groupStart stays set, so the word after \* still counts as the first of its group.
    starred = true;
    return;
  }
  if (ucSkip > 0) {
    --ucSkip;
    return;
  }
  groupStart = false;
  char16_t ch = 0;
  // A backslash before a line break ends the paragraph, just as \par does.
  switch (c) {
    case '\\': case '{': case '}': ch = static_cast<char16_t>(c); break;
    case '~': ch = u'\u00A0'; break;
    case '_': ch = u'\u2011'; break;
    case '\r': case '\n': endParagraph(paragraphEnd); return;
    default: return;  // \- (optional hyphen), \| and \: show nothing
  }
  addText(std::u16string_view(&ch, 1));
}

void Reader::plainByte(char c) {
  if (overflow > 0) return;
  const Dest d = top().dest;
  if (d == Dest::Skip || d == Dest::Object) return;
  if (d == Dest::Picture) {
    const int v = base::hexDigitValue(c);
    // Line breaks and spaces between hex digits are ignored, and a half-read byte waits across
    // them: "8", then "9" gives 8 * 16 + 9 = 137.
    if (v < 0) return;
    if (picture.nibble < 0) {
      picture.nibble = v;
    } else {
      picture.bytes.push_back(static_cast<unsigned char>(picture.nibble * 16 + v));
      picture.nibble = -1;
    }
    return;
  }
  if (ucSkip > 0) {
    --ucSkip;
    return;
  }
  groupStart = false;
  if (c == '\t') {
    // Puts the text before the tab into the output first, keeping the order.
    flushText();
    addText(u"\t");
    return;
  }
  if (static_cast<unsigned char>(c) < 0x20) return;
  pending.push_back(c);
}

void Reader::flushText() {
  if (pending.empty()) return;
  // Uses the font in force now, so callers flush before they change the font, the group or the
  // destination.
  const std::u16string text = decodeCodePage(pending, currentCodePage());
  pending.clear();
  addText(text);
}

int Reader::currentCodePage() const {
  const int number = stack.back().font < 0 ? defaultFont : stack.back().font;
  auto it = fonts.find(number);
  // The font's own code page wins; the document's \ansicpg value serves fonts that have none.
  if (it != fonts.end() && it->second.codePage > 0) return it->second.codePage;
  return ansiCodePage;
}

CharFormat Reader::currentFormat() const {
  CharFormat f = stack.back().chars;
  const int number = stack.back().font < 0 ? defaultFont : stack.back().font;
  auto it = fonts.find(number);
  if (it != fonts.end() && !it->second.name.empty()) f.font = it->second.name;
  return f;
}

std::int32_t Reader::color(std::int32_t index) const {
  // An index outside the table, negative ones included, means no colour.
  return index >= 0 && static_cast<std::size_t>(index) < colors.size() ? colors[static_cast<std::size_t>(index)]
                                                                        : noColor;
}

void Reader::addText(std::u16string_view text) {
  State& s = top();
  switch (s.dest) {
    case Dest::Text:
      if (zoneOpen) {
        mathText(text);
      } else {
        appendChars(text, currentFormat());
      }
      break;
    case Dest::FontTable:
      for (char16_t ch : text) {
        if (ch == u';') {
          fonts[fontNumber].name = fontName;
          fontName.clear();
        } else if (!(fontName.empty() && ch == u' ')) {
          base::appendUtf8(fontName, ch);
        }
      }
      break;
    case Dest::ColorTable:
      for (char16_t ch : text)
        if (ch == u';') {
          // An entry without components is the automatic colour: ";\red255\green0\blue0;" makes
          // entry 0 noColor and entry 1 0xFF0000.
          colors.push_back(colorSeen ? (red << 16 | green << 8 | blue) : noColor);
          red = green = blue = 0;
          colorSeen = false;
        }
      break;
    case Dest::FieldInstruction:
      // The length is tested before adding, so the last piece may pass the limit but nothing
      // follows it.
      if (!fields.empty() && fields.back().instruction.size() < 4096) fields.back().instruction += text;
      break;
    case Dest::MathValue:
      if (value.size() < 64) value += text;
      break;
    default: break;
  }
}

void Reader::appendChars(std::u16string_view text, CharFormat format) { out.append(text, format); }

}  // namespace rtf

std::optional<Content> readRtf(std::string_view rtf, ObjectCallback* objects) {
  // A null objects pointer is allowed and leaves pictures out. The reader is built anew for each
  // call because read() moves its result out.
  return rtf::Reader(rtf, objects).read();
}

}  // namespace native
