#include "md/math/serialize.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "md/math/accents.h"
#include "md/math/classify.h"
#include "md/math/constructs.h"
#include "md/math/office.h"
#include "base/rtf_text.h"
#include "base/utf.h"
#include "base/xml_text.h"

namespace md::math {
namespace {

// The walks recurse; a tree from the parser is at most about 130 levels deep, because every
// level opens a row or an atom and each of those nests at most 64 times.

// Enough for most formulas, so the output grows at most a few times.
constexpr std::size_t kInitialCapacity = 512;

bool bold(const Expr& node) { return node.extra == u"mathbf"; }

void appendEscaped(std::string& out, std::u16string_view text) { base::appendXmlEscaped(out, base::toUtf8(text)); }

// The drawn forms of an Accent node. A tree from the parser only names known accents; any
// other name is refused like a formula the engine cannot write.
const AccentCommand& accentForm(std::u16string_view name) {
  const AccentCommand* accent = findAccent(name);
  if (accent == nullptr) throw std::runtime_error("Acento no compatible");
  return *accent;
}

// A Table's alignment letter for a column, as a word; the "|" of an array's rules are not columns.
const char* columnWord(const Expr& table, std::size_t column) {
  char16_t letter = u'c';
  for (const char16_t c : table.extra)
    if (c != u'|' && column-- == 0) {
      letter = c;
      break;
    }
  return letter == u'l' ? "left" : letter == u'r' ? "right" : "center";
}

// Aligned equations are written as an equation array aligned at "&"; the others as a matrix.
bool equations(const Expr& table) {
  const Environment* environment = findEnvironment(table.text);
  return environment != nullptr && environment->equations;
}

std::size_t columnCount(const Expr& table) {
  return std::max<std::size_t>(table.extra.size() - std::count(table.extra.begin(), table.extra.end(), u'|'), 1);
}

// The rules of an array: at the column boundaries (0 is the left edge, columnCount the right
// one), above the first line and below the last. A rule above any other line is on that line.
struct TableRules {
  std::vector<bool> columns;
  bool top = false, bottom = false;
  bool any = false;
};

TableRules tableRules(const Expr& table) {
  TableRules rules;
  rules.columns.assign(columnCount(table) + 1, false);
  std::size_t boundary = 0;
  for (const char16_t c : table.extra) {
    if (c != u'|') {
      ++boundary;
    } else if (boundary < rules.columns.size()) {
      rules.columns[boundary] = rules.any = true;
    }
  }
  bool first = true;
  for (const auto& line : table.children) {
    if (!line) continue;
    const bool rule = line->text == u"hline";
    if (line->children.empty()) {
      rules.bottom = rules.bottom || (rule && !first);
    } else {
      if (first) rules.top = rule;
      rules.any = rules.any || rule;
      first = false;
    }
  }
  return rules;
}

// The runs of columns between vertical rules, as [first, end) pairs; none when the array has
// no vertical rule (the Office math forms then need no dividing delimiter).
std::vector<std::pair<std::size_t, std::size_t>> ruledColumnGroups(const Expr& table, const TableRules& rules) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  if (std::find(rules.columns.begin(), rules.columns.end(), true) == rules.columns.end()) return groups;
  const std::size_t columns = columnCount(table);
  for (std::size_t first = 0; first < columns;) {
    std::size_t end = first + 1;
    while (end < columns && !rules.columns[end]) ++end;
    groups.emplace_back(first, end);
    first = end;
  }
  return groups;
}

// Office math forms of an array with rules (below, beside the other forms).
void writeRtfRuledMatrix(const Expr& table, const TableRules& rules, std::string& out);
void writeOmmlRuledMatrix(const Expr& table, const TableRules& rules, std::string& out);

// Runs of columns with the same alignment: (count, alignment word), in order.
template <typename Write>
void columnRuns(const Expr& table, Write write) {
  const std::size_t columns = columnCount(table);
  for (std::size_t c = 0; c < columns;) {
    std::size_t end = c + 1;
    while (end < columns && std::string_view(columnWord(table, end)) == columnWord(table, c)) ++end;
    write(end - c, columnWord(table, c));
    c = end;
  }
}

const GroupCommand& groupForm(std::u16string_view name) {
  const GroupCommand* group = findGroup(name);
  if (group == nullptr) throw std::runtime_error("Construcción no compatible");
  return *group;
}

const EncloseCommand& encloseForm(std::u16string_view name) {
  const EncloseCommand* enclosure = findEnclosure(name);
  if (enclosure == nullptr) throw std::runtime_error("Construcción no compatible");
  return *enclosure;
}

// The first \middle delimiter directly in a fence's body, or null. Office math draws such a
// fence as one delimiter object whose parts the stretched separator divides.
const Expr* middleOf(const Expr& fence) {
  const Expr* body = slot(fence, 0);
  if (body == nullptr || body->kind != Kind::Row) return nullptr;
  for (const auto& item : body->children)
    if (item && item->kind == Kind::Text && std::u16string_view(item->extra) == u"middle") return item.get();
  return nullptr;
}

// The colour (0xRRGGBB) that the Color nodes around the node being written give its runs, or -1.
// Office math colours runs only, so the walks keep it on the way down; one per thread, as the
// serializers may run on several at once.
thread_local std::int64_t runColor = -1;

class ColorScope {
public:
  explicit ColorScope(const Expr& color) : saved_(runColor) {
    if (const std::int64_t value = colorValue(color.text); value >= 0) runColor = value;
  }
  ~ColorScope() { runColor = saved_; }
  ColorScope(const ColorScope&) = delete;
  ColorScope& operator=(const ColorScope&) = delete;

private:
  std::int64_t saved_;
};

// The colour table of the RTF form being written, or null: without one, RTF runs carry no colour.
thread_local RtfColors* rtfColors = nullptr;

// Sets the colour table for one RTF form; the form's own walks read it (as runColor, above).
class RtfColorsScope {
public:
  explicit RtfColorsScope(RtfColors* colors) : saved_(rtfColors) { rtfColors = colors; }
  ~RtfColorsScope() { rtfColors = saved_; }
  RtfColorsScope(const RtfColorsScope&) = delete;
  RtfColorsScope& operator=(const RtfColorsScope&) = delete;

private:
  RtfColors* saved_;
};

std::string hexColor(std::uint32_t rgb) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out(6, '0');
  for (int i = 5; i >= 0; --i, rgb >>= 4) out[static_cast<std::size_t>(i)] = digits[rgb & 0xF];
  return out;
}

// A run's colour and the size of a sized delimiter, as RTF character formatting.
void rtfRunFormat(const Expr& node, std::string& out) {
  if (runColor >= 0 && rtfColors != nullptr) {
    const auto rgb = static_cast<std::uint32_t>(runColor);
    auto& added = rtfColors->added;
    const auto found = std::find(added.begin(), added.end(), rgb);
    const std::size_t index = static_cast<std::size_t>(found - added.begin());
    if (found == added.end()) added.push_back(rgb);
    out += "\\cf" + std::to_string(rtfColors->first + index) + ' ';
  }
  if (const DelimiterSize* size = findDelimiterSize(node.extra)) out += "\\fs" + std::to_string(size->halfPoints) + ' ';
}

// A sized delimiter stands alone, often unmatched in its row: it is marked literal, so that
// readers that pair brackets (LibreOffice) take it as the character it is. Braces are left
// alone: LibreOffice already escapes them, and would show the escape of a literal one.
bool literalDelimiter(const Expr& node) {
  return findDelimiterSize(node.extra) != nullptr && node.text != u"{" && node.text != u"}";
}

// The same as Word run properties inside an Office math run.
void ommlRunFormat(const Expr& node, std::string& out) {
  const DelimiterSize* size = findDelimiterSize(node.extra);
  if (runColor < 0 && size == nullptr) return;
  out += "<w:rPr>";
  if (runColor >= 0) out += "<w:color w:val=\"" + hexColor(static_cast<std::uint32_t>(runColor)) + "\"/>";
  if (size) {
    const std::string halfPoints = std::to_string(size->halfPoints);
    out += "<w:sz w:val=\"" + halfPoints + "\"/><w:szCs w:val=\"" + halfPoints + "\"/>";
  }
  out += "</w:rPr>";
}

// Calls part(first, end) for each run of body items between \middle delimiters.
template <typename Part>
void middleParts(const Expr& fence, Part part) {
  const Expr& body = *slot(fence, 0);
  std::size_t first = 0;
  for (std::size_t i = 0; i <= body.children.size(); ++i) {
    const Expr* item = i < body.children.size() ? body.children[i].get() : nullptr;
    if (i < body.children.size() && !(item && item->kind == Kind::Text && std::u16string_view(item->extra) == u"middle"))
      continue;
    part(body, first, i);
    first = i + 1;
  }
}

// ---- RTF ----

void writeRtf(const Expr& node, std::string& out);

void rtfSlot(const Expr& node, std::size_t index, std::string& out) {
  if (const Expr* child = slot(node, index)) writeRtf(*child, out);
}

// A script, one style down from its base.
void rtfScript(const Expr& node, std::size_t index, std::string& out) {
  const SettingScope inner(lowered(false));
  rtfSlot(node, index, out);
}

// The constructs beyond the first subset, out of line so that the walk over the common kinds
// stays small.
void writeRtfConstruct(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Table:
      if (officeSmallMatrix(kRtfOffice, node, out)) return;
      if (equations(node)) {
        out += "{\\meqArr";
        for (const auto& line : node.children) {
          if (!line || line->children.empty()) continue;
          out += "{\\me ";
          for (std::size_t c = 0; c < line->children.size(); ++c) {
            if (c > 0) out += "{\\mr &}";
            officeEquationCell(kRtfOffice, *line, c, out);
          }
          out += '}';
        }
        out += '}';
        return;
      }
      if (const TableRules rules = tableRules(node); rules.any) {
        writeRtfRuledMatrix(node, rules, out);
        return;
      }
      out += "{\\mm{\\mmPr{\\mplcHide on}{\\mmcs";
      columnRuns(node, [&](std::size_t count, const char* word) {
        out += "{\\mmc{\\mmcPr{\\mcount " + std::to_string(count) + "}{\\mmcJc " + word + "}}}";
      });
      out += "}}";
      for (const auto& line : node.children) {
        if (!line || line->children.empty()) continue;
        out += "{\\mmr";
        for (std::size_t c = 0; c < columnCount(node); ++c) {
          out += "{\\me ";
          officeCell(kRtfOffice, *line, c, out);
          out += '}';
        }
        out += '}';
      }
      out += '}';
      return;
    case Kind::Over:
      out += node.text == u"under" ? "{\\mlimLow{\\me " : "{\\mlimUpp{\\me ";
      rtfSlot(node, 0, out);
      out += "}{\\mlim ";
      rtfSlot(node, 1, out);
      out += "}}";
      return;
    case Kind::Group: {
      const GroupCommand& form = groupForm(node.text);
      out += "{\\mgroupChr{\\mgroupChrPr{\\mchr ";
      base::appendRtfEscaped(out, std::u16string_view(&form.character, 1));
      out += form.above ? "}{\\mpos top}{\\mvertJc bot}}{\\me " : "}{\\mpos bot}{\\mvertJc top}}{\\me ";
      rtfSlot(node, 0, out);
      out += "}}";
      return;
    }
    case Kind::Enclose: {
      const EncloseCommand& form = encloseForm(node.text);
      if (!form.rtfBox) {
        out += "{\\mphant{\\mphantPr{\\mshow off}}{\\me ";
      } else {
        out += "{\\mborderBox";
        if (*form.rtfBox) out += std::string("{\\mborderBoxPr") + form.rtfBox + "}";
        out += "{\\me ";
      }
      rtfSlot(node, 0, out);
      out += "}}";
      return;
    }
    default:
      return;
  }
}

void writeRtfDividedFence(const Expr& node, const Expr& middle, std::string& out) {
  out += "{\\md{\\mdPr{\\mbegChr ";
  base::appendRtfEscaped(out, node.text);
  out += "}{\\msepChr ";
  base::appendRtfEscaped(out, middle.text);
  out += "}{\\mendChr ";
  base::appendRtfEscaped(out, node.extra);
  out += "}}";
  middleParts(node, [&](const Expr& body, std::size_t first, std::size_t end) {
    out += "{\\me ";
    for (std::size_t i = first; i < end; ++i) rtfSlot(body, i, out);
    out += '}';
  });
  out += '}';
}

// The RTF forms of writeOmmlMatrixColumns and writeOmmlRuledMatrix, further below.
void writeRtfMatrixColumns(const Expr& table, std::size_t first, std::size_t end, std::string& out) {
  out += "{\\mm{\\mmPr{\\mplcHide on}{\\mmcs";
  for (std::size_t c = first; c < end;) {
    std::size_t next = c + 1;
    while (next < end && std::string_view(columnWord(table, next)) == columnWord(table, c)) ++next;
    out += "{\\mmc{\\mmcPr{\\mcount " + std::to_string(next - c) + "}{\\mmcJc " + columnWord(table, c) + "}}}";
    c = next;
  }
  out += "}}";
  bool firstLine = true;
  for (const auto& line : table.children) {
    if (!line || line->children.empty()) continue;
    const bool ruledAbove = !firstLine && line->text == u"hline";
    firstLine = false;
    out += "{\\mmr";
    for (std::size_t c = first; c < end; ++c) {
      out += "{\\me ";
      const bool framed = ruledAbove && slot(*line, c) != nullptr;
      if (framed) out += "{\\mborderBox{\\mborderBoxPr{\\mhideBot on}{\\mhideLeft on}{\\mhideRight on}}{\\me ";
      rtfSlot(*line, c, out);
      if (framed) out += "}}";
      out += '}';
    }
    out += '}';
  }
  out += '}';
}

void writeRtfRuledMatrix(const Expr& table, const TableRules& rules, std::string& out) {
  const auto groups = ruledColumnGroups(table, rules);
  if (rules.bottom) out += "{\\mbar{\\mbarPr{\\mpos bot}}{\\me ";
  if (rules.top) out += "{\\mbar{\\mbarPr{\\mpos top}}{\\me ";
  if (groups.empty()) {
    writeRtfMatrixColumns(table, 0, columnCount(table), out);
  } else {
    out += "{\\md{\\mdPr{\\mbegChr ";
    out += rules.columns.front() ? "|" : "";
    out += "}{\\msepChr |}{\\mendChr ";
    out += rules.columns.back() ? "|" : "";
    out += "}}";
    for (const auto& [first, end] : groups) {
      out += "{\\me ";
      writeRtfMatrixColumns(table, first, end, out);
      out += '}';
    }
    out += '}';
  }
  if (rules.top) out += "}}";
  if (rules.bottom) out += "}}";
}

void writeRtf(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text:
      out += "{\\mr ";
      if (node.upright) out += "\\mnor ";
      if (bold(node)) out += "\\b ";
      rtfRunFormat(node, out);
      base::appendRtfEscaped(out, node.text);
      out += '}';
      return;
    case Kind::Fraction: {
      const SettingScope parts(lowered(true));
      out += "{\\mf";
      if (node.text == u"nobar") out += "{\\mfPr{\\mtype noBar}}";
      out += "{\\mnum ";
      rtfSlot(node, 0, out);
      out += "}{\\mden ";
      rtfSlot(node, 1, out);
      out += "}}";
      return;
    }
    case Kind::Radical:
      out += "{\\mrad{\\mradPr";
      if (!slot(node, 1)) out += "{\\mdegHide on}";
      out += "}{\\mdeg ";
      rtfSlot(node, 1, out);
      out += "}{\\me ";
      rtfSlot(node, 0, out);
      out += "}}";
      return;
    case Kind::Scripts:
      if (const Expr* op = operatorText(node)) {  // an operator alone in its row: no argument
        officeAlone(kRtfOffice, node, *op, out);
        return;
      }
      out += "{\\m";
      out += scriptsName(node);
      out += "{\\me ";
      rtfSlot(node, 0, out);
      out += '}';
      if (slot(node, 1)) {
        out += "{\\msub ";
        rtfScript(node, 1, out);
        out += '}';
      }
      if (slot(node, 2)) {
        out += "{\\msup ";
        rtfScript(node, 2, out);
        out += '}';
      }
      out += '}';
      return;
    case Kind::Fence:
      if (const Expr* middle = middleOf(node)) {
        writeRtfDividedFence(node, *middle, out);
        return;
      }
      out += "{\\md{\\mdPr{\\mbegChr ";
      base::appendRtfEscaped(out, node.text);
      out += "}{\\mendChr ";
      base::appendRtfEscaped(out, node.extra);
      out += "}}{\\me ";
      rtfSlot(node, 0, out);
      out += "}}";
      return;
    case Kind::Accent: {
      const AccentCommand& form = accentForm(node.text);
      if (form.barPosition) {
        out += "{\\mbar{\\mbarPr{\\mpos ";
        out += form.barPosition;
        out += "}}{\\me ";
      } else {
        out += "{\\macc{\\maccPr{\\mchr ";
        base::appendRtfEscaped(out, std::u16string_view(&form.officeCharacter, 1));
        out += "}}{\\me ";
      }
      rtfSlot(node, 0, out);
      out += "}}";
      return;
    }
    case Kind::Color: {  // its runs carry the colour (when a colour table is given)
      const ColorScope scope(node);
      for (std::size_t i = 0; i < node.children.size(); ++i) rtfSlot(node, i, out);
      return;
    }
    case Kind::Table:
    case Kind::Over:
    case Kind::Group:
    case Kind::Enclose:
      writeRtfConstruct(node, out);
      return;
    case Kind::Row:
      if (needsOffice(node)) {
        officeItems(kRtfOffice, node, 0, node.children.size(), out, nullptr);
        return;
      }
      [[fallthrough]];
    default:  // Row and any other kind
      for (std::size_t i = 0; i < node.children.size(); ++i) rtfSlot(node, i, out);
      return;
  }
}

// ---- MathML ----

void writeMathml(const Expr& node, std::string& out);

void mathmlSlot(const Expr& node, std::size_t index, std::string& out) {
  if (const Expr* child = slot(node, index)) writeMathml(*child, out);
}

// One character beyond the BMP that an alphabet made: a letter, or a digit of its block.
bool alphabetLetter(const Expr& node) {
  return node.text.size() == 2 && node.text[0] >= 0xD800 && node.text[0] <= 0xDBFF && findAlphabet(node.extra) != nullptr;
}
bool alphabetDigit(const Expr& node) {
  // U+1D7CE to U+1D7FF, the mathematical digits: high surrogate D835, low DFCE to DFFF.
  return alphabetLetter(node) && node.text[0] == 0xD835 && node.text[1] >= 0xDFCE;
}

// The size MathML gives a delimiter sized by \big and its kin, or null.
const char* delimiterSize(const Expr& node) {
  const DelimiterSize* size = findDelimiterSize(node.extra);
  return size ? size->mathml : nullptr;
}

const char* mathmlTextTag(const Expr& node) {
  if (node.upright) return "mtext";
  if (node.text.size() == 2 && alphabetLetter(node)) return alphabetDigit(node) ? "mn" : "mi";
  if (node.text.size() == 1 && isDigit(node.text[0])) return "mn";
  if (node.text.size() == 1 && isLetter(node.text[0])) return "mi";
  return "mo";
}

// An array's rules at its edges, as menclose notations; empty when it has none.
std::string mathmlEdges(const TableRules& rules) {
  std::string notation;
  const auto add = [&](bool ruled, const char* side) {
    if (!ruled) return;
    if (!notation.empty()) notation += ' ';
    notation += side;
  };
  add(rules.columns.front(), "left");
  add(rules.columns.back(), "right");
  add(rules.top, "top");
  add(rules.bottom, "bottom");
  return notation;
}

// An array's rules between columns.
void mathmlColumnLines(const TableRules& rules, std::string& out) {
  if (std::find(rules.columns.begin() + 1, rules.columns.end() - 1, true) == rules.columns.end() - 1) return;
  out += " columnlines=\"";
  for (std::size_t b = 1; b + 1 < rules.columns.size(); ++b) {
    if (b > 1) out += ' ';
    out += rules.columns[b] ? "solid" : "none";
  }
  out += '"';
}

// The constructs beyond the first subset, out of line so that the walk over the common kinds
// stays small.
void writeMathmlConstruct(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Table: {
      const bool aligned = equations(node);
      const bool small = node.text == u"smallmatrix" || node.text == u"substack";
      if (small) out += "<mstyle scriptlevel=\"1\">";
      const TableRules ruled = tableRules(node);
      const std::string edges = mathmlEdges(ruled);
      if (!edges.empty()) out += "<menclose notation=\"" + edges + "\">";
      out += "<mtable columnalign=\"";
      for (std::size_t c = 0; c < columnCount(node); ++c) {
        if (c > 0) out += ' ';
        out += columnWord(node, c);
      }
      out += '"';
      if (aligned) out += " columnspacing=\"0em 2em\" displaystyle=\"true\"";
      // Rules between lines; a rule above the first line or below the last is not kept.
      std::string rules;
      bool anyRule = false, first = true;
      for (const auto& line : node.children) {
        if (!line || line->children.empty()) continue;
        if (!first) {
          const bool rule = line->text == u"hline";
          anyRule = anyRule || rule;
          rules += rules.empty() ? "" : " ";
          rules += rule ? "solid" : "none";
        }
        first = false;
      }
      if (anyRule) out += " rowlines=\"" + rules + '"';
      mathmlColumnLines(ruled, out);
      out += '>';
      for (const auto& line : node.children) {
        if (!line || line->children.empty()) continue;
        out += "<mtr>";
        for (std::size_t c = 0; c < line->children.size(); ++c) {
          out += "<mtd>";
          mathmlSlot(*line, c, out);
          out += "</mtd>";
        }
        out += "</mtr>";
      }
      out += "</mtable>";
      if (!edges.empty()) out += "</menclose>";
      if (small) out += "</mstyle>";
      return;
    }
    case Kind::Over:
      out += node.text == u"under" ? "<munder>" : "<mover>";
      mathmlSlot(node, 0, out);
      mathmlSlot(node, 1, out);
      out += node.text == u"under" ? "</munder>" : "</mover>";
      return;
    case Kind::Group: {
      const GroupCommand& form = groupForm(node.text);
      out += form.above ? "<mover>" : "<munder>";
      mathmlSlot(node, 0, out);
      out += "<mo stretchy=\"true\">";
      base::appendUtf8(out, form.character);
      out += "</mo>";
      out += form.above ? "</mover>" : "</munder>";
      return;
    }
    case Kind::Enclose: {
      const EncloseCommand& form = encloseForm(node.text);
      if (!form.mathmlNotation) {
        out += "<mphantom>";
        mathmlSlot(node, 0, out);
        out += "</mphantom>";
        return;
      }
      out += "<menclose notation=\"";
      out += form.mathmlNotation;
      out += "\">";
      mathmlSlot(node, 0, out);
      out += "</menclose>";
      return;
    }
    default:
      return;
  }
}

// A big operator or a function name with limits, with its scripts: under and over it where the
// style or \limits says so, beside it after \nolimits or in text style; where the style is the
// renderer's, under and over it with limits that move beside it in text style. False for any
// other scripts. Out of line, so that the common walk stays as small as it was.
[[gnu::cold]] bool writeMathmlOperator(const Expr& item, std::string& out) {
  const Expr* found = operatorText(item);
  if (found == nullptr || found->extra == kFunctionMark) return false;
  const Expr& op = *found;
  const bool sub = slot(item, 1) != nullptr, sup = slot(item, 2) != nullptr;
  const bool free = setting == Setting::Free && item.text.empty() && op.extra != kFunctionMark &&
                    !(op.extra == kOperatorMark && integralOperator(op.text[0]));
  const bool below = free || limitsBelow(item, op);
  const char* tag = below ? (sub && sup ? "munderover" : sub ? "munder" : "mover")
                          : (sub && sup ? "msubsup" : sub ? "msub" : "msup");
  out += '<';
  out += tag;
  out += '>';
  if (below) {
    out += free ? "<mo movablelimits=\"true\">" : "<mo movablelimits=\"false\">";
    appendEscaped(out, op.text);
    out += "</mo>";
  } else {
    writeMathml(op, out);
  }
  const SettingScope inner(lowered(false));
  mathmlSlot(item, 1, out);
  mathmlSlot(item, 2, out);
  out += "</";
  out += tag;
  out += '>';
  return true;
}


// An operator between the spaces of its class is written alone: browsers space an "mo"
// themselves. Anything else keeps its spaces.
[[gnu::cold]] bool writeMathmlSpaced(const Expr& row, std::string& out) {
  const Expr* middle = slot(row, 1);
  if (row.children.size() != 3 || middle == nullptr || middle->kind != Kind::Text ||
      std::string_view(mathmlTextTag(*middle)) != "mo")
    return false;
  writeMathml(*middle, out);
  return true;
}

// A row with style switches: they set the style of the items after them (a script style in an
// mstyle). Out of line, so that the common walk stays as small as it was.
[[gnu::cold]] void writeMathmlRow(const Expr& row, std::string& out) {
  out += "<mrow>";
  bool styled = false;
  std::optional<Setting> outer;  // the setting around the row, once a switch changes it
  for (std::size_t i = 0; i < row.children.size(); ++i) {
    const Expr* item = slot(row, i);
    if (item == nullptr) continue;
    if (const std::optional<Setting> to = switchOf(*item)) {
      if (styled) out += "</mstyle>";
      if (!outer) outer = setting;
      setting = *to;
      styled = sizeStep(*to) != 0;
      if (styled) {
        out += sizeStep(*to) == -1 ? "<mstyle displaystyle=\"false\" scriptlevel=\"1\">"
                                   : "<mstyle displaystyle=\"false\" scriptlevel=\"2\">";
      } else {
        writeMathml(*item, out);  // the text and display switches are kept as they always were
      }
      continue;
    }
    writeMathml(*item, out);
  }
  if (styled) out += "</mstyle>";
  if (outer) setting = *outer;
  out += "</mrow>";
}

void writeMathml(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text: {
      const char* tag = mathmlTextTag(node);
      out += '<';
      out += tag;
      if (!node.extra.empty()) {
        if (bold(node)) out += " mathvariant=\"bold\"";
        if (std::u16string_view(node.extra) == u"middle") out += " stretchy=\"true\"";
        if (const char* size = delimiterSize(node)) {
          // Stretchy and symmetric: a bar between items is neither by default in MathML.
          out += " stretchy=\"true\" symmetric=\"true\" minsize=\"";
          out += size;
          out += "\" maxsize=\"";
          out += size;
          out += '"';
        }
      }
      out += '>';
      appendEscaped(out, node.text);
      out += "</";
      out += tag;
      out += '>';
      return;
    }
    case Kind::Fraction:
      out += node.text == u"nobar" ? "<mfrac linethickness=\"0\">" : "<mfrac>";
      mathmlSlot(node, 0, out);
      mathmlSlot(node, 1, out);
      out += "</mfrac>";
      return;
    case Kind::Radical:
      if (slot(node, 1)) {
        out += "<mroot>";
        mathmlSlot(node, 0, out);
        mathmlSlot(node, 1, out);
        out += "</mroot>";
      } else {
        out += "<msqrt>";
        mathmlSlot(node, 0, out);
        out += "</msqrt>";
      }
      return;
    case Kind::Scripts: {
      if (writeMathmlOperator(node, out)) return;
      const bool sub = slot(node, 1) != nullptr;
      const char* tag = sub && slot(node, 2) ? "msubsup" : sub ? "msub" : "msup";
      out += '<';
      out += tag;
      out += '>';
      for (std::size_t i = 0; i < 3; ++i) mathmlSlot(node, i, out);
      out += "</";
      out += tag;
      out += '>';
      return;
    }
    case Kind::Fence:
      out += "<mrow><mo fence=\"true\" stretchy=\"true\">";
      appendEscaped(out, node.text);
      out += "</mo>";
      mathmlSlot(node, 0, out);
      out += "<mo fence=\"true\" stretchy=\"true\">";
      appendEscaped(out, node.extra);
      out += "</mo></mrow>";
      return;
    case Kind::Accent: {
      const AccentCommand& form = accentForm(node.text);
      out += '<';
      out += form.mathmlElement;
      out += " accent=\"true\">";
      mathmlSlot(node, 0, out);
      out += "<mo stretchy=\"true\">";
      base::appendUtf8(out, form.mathmlCharacter);
      out += "</mo></";
      out += form.mathmlElement;
      out += '>';
      return;
    }
    case Kind::Table:
    case Kind::Over:
    case Kind::Group:
    case Kind::Enclose:
      writeMathmlConstruct(node, out);
      return;
    case Kind::Color:
      out += "<mstyle mathcolor=\"";
      appendEscaped(out, node.text);
      out += "\">";
      mathmlSlot(node, 0, out);
      out += "</mstyle>";
      return;
    case Kind::Row:
      if (hasSwitch(node)) {
        writeMathmlRow(node, out);
        return;
      }
      if (node.text == kClassSpacedMark && writeMathmlSpaced(node, out)) return;
      [[fallthrough]];
    default:
      out += "<mrow>";
      for (std::size_t i = 0; i < node.children.size(); ++i) mathmlSlot(node, i, out);
      out += "</mrow>";
      return;
  }
}

// ---- Office Math ----

void writeOmml(const Expr& node, std::string& out);

void ommlSlot(const Expr& node, std::size_t index, std::string& out) {
  if (const Expr* child = slot(node, index)) writeOmml(*child, out);
}

// A script, one style down from its base.
void ommlScript(const Expr& node, std::size_t index, std::string& out) {
  const SettingScope inner(lowered(false));
  ommlSlot(node, index, out);
}

// An equation array's alignment mark: "&" marked as an alignment point, in a run's plain text
// rather than its math text, where LibreOffice would read it as a logical and.
constexpr const char* kOmmlAlignment = "<m:r><m:rPr><m:aln/></m:rPr><w:t>&amp;</w:t></m:r>";

// The constructs beyond the first subset, out of line so that the walk over the common kinds
// stays small.
void writeOmmlConstruct(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Table:
      if (officeSmallMatrix(kOmmlOffice, node, out)) return;
      if (equations(node)) {
        out += "<m:eqArr>";
        for (const auto& line : node.children) {
          if (!line || line->children.empty()) continue;
          out += "<m:e>";
          for (std::size_t c = 0; c < line->children.size(); ++c) {
            if (c > 0) out += kOmmlAlignment;
            officeEquationCell(kOmmlOffice, *line, c, out);
          }
          out += "</m:e>";
        }
        out += "</m:eqArr>";
        return;
      }
      if (const TableRules rules = tableRules(node); rules.any) {
        writeOmmlRuledMatrix(node, rules, out);
        return;
      }
      out += "<m:m><m:mPr><m:plcHide m:val=\"1\"/><m:mcs>";
      columnRuns(node, [&](std::size_t count, const char* word) {
        out += "<m:mc><m:mcPr><m:count m:val=\"" + std::to_string(count) + "\"/><m:mcJc m:val=\"" + word +
               "\"/></m:mcPr></m:mc>";
      });
      out += "</m:mcs></m:mPr>";
      for (const auto& line : node.children) {
        if (!line || line->children.empty()) continue;
        out += "<m:mr>";
        for (std::size_t c = 0; c < columnCount(node); ++c) {
          out += "<m:e>";
          officeCell(kOmmlOffice, *line, c, out);
          out += "</m:e>";
        }
        out += "</m:mr>";
      }
      out += "</m:m>";
      return;
    case Kind::Over: {
      const char* name = node.text == u"under" ? "limLow" : "limUpp";
      out += "<m:";
      out += name;
      out += "><m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e><m:lim>";
      ommlSlot(node, 1, out);
      out += "</m:lim></m:";
      out += name;
      out += '>';
      return;
    }
    case Kind::Group: {
      const GroupCommand& form = groupForm(node.text);
      out += "<m:groupChr><m:groupChrPr><m:chr m:val=\"";
      base::appendUtf8(out, form.character);
      out += form.above ? "\"/><m:pos m:val=\"top\"/><m:vertJc m:val=\"bot\"/>"
                        : "\"/><m:pos m:val=\"bot\"/><m:vertJc m:val=\"top\"/>";
      out += "</m:groupChrPr><m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e></m:groupChr>";
      return;
    }
    case Kind::Enclose: {
      const EncloseCommand& form = encloseForm(node.text);
      if (!form.officeBox) {
        out += "<m:phant><m:phantPr><m:show m:val=\"0\"/></m:phantPr><m:e>";
        ommlSlot(node, 0, out);
        out += "</m:e></m:phant>";
        return;
      }
      out += "<m:borderBox>";
      if (*form.officeBox) out += std::string("<m:borderBoxPr>") + form.officeBox + "</m:borderBoxPr>";
      out += "<m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e></m:borderBox>";
      return;
    }
    default:
      return;
  }
}

void writeOmmlDividedFence(const Expr& node, const Expr& middle, std::string& out) {
  out += "<m:d><m:dPr><m:begChr m:val=\"";
  appendEscaped(out, node.text);
  out += "\"/><m:sepChr m:val=\"";
  appendEscaped(out, middle.text);
  out += "\"/><m:endChr m:val=\"";
  appendEscaped(out, node.extra);
  out += "\"/></m:dPr>";
  middleParts(node, [&](const Expr& body, std::size_t first, std::size_t end) {
    out += "<m:e>";
    for (std::size_t i = first; i < end; ++i) ommlSlot(body, i, out);
    out += "</m:e>";
  });
  out += "</m:d>";
}

// The columns [first, end) of a ruled array as one matrix. A rule above a line other than the
// first frames the top of each of its cells, the closest a matrix comes to a rule across it.
void writeOmmlMatrixColumns(const Expr& table, std::size_t first, std::size_t end, std::string& out) {
  out += "<m:m><m:mPr><m:plcHide m:val=\"1\"/><m:mcs>";
  for (std::size_t c = first; c < end;) {
    std::size_t next = c + 1;
    while (next < end && std::string_view(columnWord(table, next)) == columnWord(table, c)) ++next;
    out += "<m:mc><m:mcPr><m:count m:val=\"" + std::to_string(next - c) + "\"/><m:mcJc m:val=\"" +
           columnWord(table, c) + "\"/></m:mcPr></m:mc>";
    c = next;
  }
  out += "</m:mcs></m:mPr>";
  bool firstLine = true;
  for (const auto& line : table.children) {
    if (!line || line->children.empty()) continue;
    const bool ruledAbove = !firstLine && line->text == u"hline";
    firstLine = false;
    out += "<m:mr>";
    for (std::size_t c = first; c < end; ++c) {
      out += "<m:e>";
      const bool framed = ruledAbove && slot(*line, c) != nullptr;
      if (framed)
        out += "<m:borderBox><m:borderBoxPr><m:hideBot m:val=\"1\"/><m:hideLeft m:val=\"1\"/>"
               "<m:hideRight m:val=\"1\"/></m:borderBoxPr><m:e>";
      ommlSlot(*line, c, out);
      if (framed) out += "</m:e></m:borderBox>";
      out += "</m:e>";
    }
    out += "</m:mr>";
  }
  out += "</m:m>";
}

// Office math matrices have no rules of their own. The columns between two vertical rules
// become matrices of their own in one delimiter object whose separators and ends are the rules
// (they stretch over the whole height); rules above and below the whole are bars.
void writeOmmlRuledMatrix(const Expr& table, const TableRules& rules, std::string& out) {
  const auto groups = ruledColumnGroups(table, rules);
  if (rules.bottom) out += "<m:bar><m:barPr><m:pos m:val=\"bot\"/></m:barPr><m:e>";
  if (rules.top) out += "<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr><m:e>";
  if (groups.empty()) {
    writeOmmlMatrixColumns(table, 0, columnCount(table), out);
  } else {
    out += "<m:d><m:dPr><m:begChr m:val=\"";
    out += rules.columns.front() ? "|" : "";
    out += "\"/><m:sepChr m:val=\"|\"/><m:endChr m:val=\"";
    out += rules.columns.back() ? "|" : "";
    out += "\"/></m:dPr>";
    for (const auto& [first, end] : groups) {
      out += "<m:e>";
      writeOmmlMatrixColumns(table, first, end, out);
      out += "</m:e>";
    }
    out += "</m:d>";
  }
  if (rules.top) out += "</m:e></m:bar>";
  if (rules.bottom) out += "</m:e></m:bar>";
}

void writeOmml(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text:
      out += "<m:r>";
      if (node.upright || bold(node) || literalDelimiter(node)) {
        out += "<m:rPr>";
        if (literalDelimiter(node)) out += "<m:lit/>";
        if (node.upright) out += "<m:nor/>";
        if (bold(node)) out += "<m:sty m:val=\"b\"/>";
        out += "</m:rPr>";
      }
      ommlRunFormat(node, out);
      out += "<m:t xml:space=\"preserve\">";
      appendEscaped(out, node.text);
      out += "</m:t></m:r>";
      return;
    case Kind::Fraction: {
      const SettingScope parts(lowered(true));
      out += "<m:f>";
      if (node.text == u"nobar") out += "<m:fPr><m:type m:val=\"noBar\"/></m:fPr>";
      out += "<m:num>";
      ommlSlot(node, 0, out);
      out += "</m:num><m:den>";
      ommlSlot(node, 1, out);
      out += "</m:den></m:f>";
      return;
    }
    case Kind::Radical:
      out += "<m:rad>";
      if (!slot(node, 1)) out += "<m:radPr><m:degHide m:val=\"1\"/></m:radPr>";
      out += "<m:deg>";
      ommlSlot(node, 1, out);
      out += "</m:deg><m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e></m:rad>";
      return;
    case Kind::Scripts: {
      if (const Expr* op = operatorText(node)) {  // an operator alone in its row: no argument
        officeAlone(kOmmlOffice, node, *op, out);
        return;
      }
      const char* name = scriptsName(node);
      out += "<m:";
      out += name;
      out += "><m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e>";
      if (slot(node, 1)) {
        out += "<m:sub>";
        ommlScript(node, 1, out);
        out += "</m:sub>";
      }
      if (slot(node, 2)) {
        out += "<m:sup>";
        ommlScript(node, 2, out);
        out += "</m:sup>";
      }
      out += "</m:";
      out += name;
      out += '>';
      return;
    }
    case Kind::Fence:
      if (const Expr* middle = middleOf(node)) {
        writeOmmlDividedFence(node, *middle, out);
        return;
      }
      out += "<m:d><m:dPr><m:begChr m:val=\"";
      appendEscaped(out, node.text);
      out += "\"/><m:endChr m:val=\"";
      appendEscaped(out, node.extra);
      out += "\"/></m:dPr><m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e></m:d>";
      return;
    case Kind::Accent: {
      const AccentCommand& form = accentForm(node.text);
      if (form.barPosition) {
        out += "<m:bar><m:barPr><m:pos m:val=\"";
        out += form.barPosition;
        out += "\"/></m:barPr><m:e>";
        ommlSlot(node, 0, out);
        out += "</m:e></m:bar>";
      } else {
        out += "<m:acc><m:accPr><m:chr m:val=\"";
        base::appendUtf8(out, form.officeCharacter);
        out += "\"/></m:accPr><m:e>";
        ommlSlot(node, 0, out);
        out += "</m:e></m:acc>";
      }
      return;
    }
    case Kind::Color: {  // its runs carry the colour
      const ColorScope scope(node);
      for (std::size_t i = 0; i < node.children.size(); ++i) ommlSlot(node, i, out);
      return;
    }
    case Kind::Table:
    case Kind::Over:
    case Kind::Group:
    case Kind::Enclose:
      writeOmmlConstruct(node, out);
      return;
    case Kind::Row:
      if (needsOffice(node)) {
        officeItems(kOmmlOffice, node, 0, node.children.size(), out, nullptr);
        return;
      }
      [[fallthrough]];
    default:  // Row and any other kind
      for (std::size_t i = 0; i < node.children.size(); ++i) ommlSlot(node, i, out);
      return;
  }
}

}  // namespace

const Office kRtfOffice{true, writeRtf, "{\\mr \\mnor \\u8203?}"};
const Office kOmmlOffice{false, writeOmml, "<m:r><m:rPr><m:nor/></m:rPr><m:t></m:t></m:r>"};

std::string rtf(const Expr& expr) { return rtf(expr, false); }

std::string rtf(const Expr& expr, bool display) { return rtf(expr, display, nullptr); }

std::string rtf(const Expr& expr, bool display, RtfColors* colors) {
  std::string out;
  out.reserve(kInitialCapacity);
  const SettingScope scope(display ? Setting::Display : Setting::Text);
  const RtfColorsScope colorTable(colors);
  if (const Expr* tag = display ? topTag(expr) : nullptr) {
    officeTagged(kRtfOffice, expr, *tag, out);
  } else {
    writeRtf(expr, out);
  }
  return out;
}

std::string mathml(const Expr& expr) {
  std::string out;
  out.reserve(kInitialCapacity);
  const SettingScope scope(Setting::Free);
  writeMathml(expr, out);
  return out;
}

std::string omml(const Expr& expr) { return omml(expr, false); }

std::string omml(const Expr& expr, bool display) {
  std::string out;
  out.reserve(kInitialCapacity);
  const SettingScope scope(display ? Setting::Display : Setting::Text);
  if (const Expr* tag = display ? topTag(expr) : nullptr) {
    officeTagged(kOmmlOffice, expr, *tag, out);
  } else {
    writeOmml(expr, out);
  }
  return out;
}

}  // namespace md::math
