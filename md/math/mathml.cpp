// MathML presentation markup of a formula tree.
#include <algorithm>
#include <optional>
#include <string>

#include "md/math/classify.h"
#include "md/math/serialize.h"
#include "md/math/tree_rules.h"
#include "base/utf.h"
#include "base/xml_text.h"

namespace md::math {
namespace {

// The walk recurses; a tree from the parser is at most about 130 levels deep, because every
// level opens a row or an atom and each of those nests at most 64 times. The setting travels
// down as a value: only operators read it, and style switches change it for the items after them.

// Enough for most formulas, so the output grows at most a few times.
constexpr std::size_t kInitialCapacity = 512;

void appendEscaped(std::string& out, std::u16string_view text) { base::appendXmlEscaped(out, base::toUtf8(text)); }

void write(const Expr& node, Setting setting, std::string& out);

void writeSlot(const Expr& node, std::size_t index, Setting setting, std::string& out) {
  if (const Expr* child = slot(node, index)) write(*child, setting, out);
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

const char* textTag(const Expr& node) {
  if (node.upright) return "mtext";
  if (node.text.size() == 2 && alphabetLetter(node)) return alphabetDigit(node) ? "mn" : "mi";
  if (node.text.size() == 1 && isDigit(node.text[0])) return "mn";
  if (node.text.size() == 1 && isLetter(node.text[0])) return "mi";
  return "mo";
}

// An array's rules at its edges, as menclose notations; empty when it has none.
std::string edges(const TableRules& rules) {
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
void columnLines(const TableRules& rules, std::string& out) {
  if (std::find(rules.columns.begin() + 1, rules.columns.end() - 1, true) == rules.columns.end() - 1) return;
  out += " columnlines=\"";
  for (std::size_t b = 1; b + 1 < rules.columns.size(); ++b) {
    if (b > 1) out += ' ';
    out += rules.columns[b] ? "solid" : "none";
  }
  out += '"';
}

void writeTable(const Expr& node, Setting setting, std::string& out) {
  const bool aligned = equations(node);
  const bool small = node.text == u"smallmatrix" || node.text == u"substack";
  if (small) out += "<mstyle scriptlevel=\"1\">";
  const TableRules ruled = tableRules(node);
  const std::string notation = edges(ruled);
  if (!notation.empty()) out += "<menclose notation=\"" + notation + "\">";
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
  columnLines(ruled, out);
  out += '>';
  for (const auto& line : node.children) {
    if (!line || line->children.empty()) continue;
    out += "<mtr>";
    for (std::size_t c = 0; c < line->children.size(); ++c) {
      out += "<mtd>";
      writeSlot(*line, c, setting, out);
      out += "</mtd>";
    }
    out += "</mtr>";
  }
  out += "</mtable>";
  if (!notation.empty()) out += "</menclose>";
  if (small) out += "</mstyle>";
}

// The constructs beyond the first subset, out of line so that the walk over the common kinds
// stays small.
void writeConstruct(const Expr& node, Setting setting, std::string& out) {
  switch (node.kind) {
    case Kind::Table:
      writeTable(node, setting, out);
      return;
    case Kind::Over:
      out += node.text == u"under" ? "<munder>" : "<mover>";
      writeSlot(node, 0, setting, out);
      writeSlot(node, 1, setting, out);
      out += node.text == u"under" ? "</munder>" : "</mover>";
      return;
    case Kind::Group: {
      const GroupCommand& form = groupForm(node.text);
      out += form.above ? "<mover>" : "<munder>";
      writeSlot(node, 0, setting, out);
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
        writeSlot(node, 0, setting, out);
        out += "</mphantom>";
        return;
      }
      out += "<menclose notation=\"";
      out += form.mathmlNotation;
      out += "\">";
      writeSlot(node, 0, setting, out);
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
// other scripts. Out of line, so that the common walk stays small.
[[gnu::cold]] bool writeOperator(const Expr& item, Setting setting, std::string& out) {
  const Expr* found = operatorText(item);
  if (found == nullptr || found->extra == kFunctionMark) return false;
  const Expr& op = *found;
  const bool sub = slot(item, 1) != nullptr, sup = slot(item, 2) != nullptr;
  const bool free = setting == Setting::Free && item.text.empty() && op.extra != kFunctionMark &&
                    !(op.extra == kOperatorMark && integralOperator(op.text[0]));
  const bool below = free || limitsBelow(item, op, setting);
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
    write(op, setting, out);
  }
  const Setting inner = lowered(setting, false);
  writeSlot(item, 1, inner, out);
  writeSlot(item, 2, inner, out);
  out += "</";
  out += tag;
  out += '>';
  return true;
}

// An operator between the spaces of its class is written alone: browsers space an "mo"
// themselves. Anything else keeps its spaces.
[[gnu::cold]] bool writeSpaced(const Expr& row, Setting setting, std::string& out) {
  const Expr* middle = slot(row, 1);
  if (row.children.size() != 3 || middle == nullptr || middle->kind != Kind::Text ||
      std::string_view(textTag(*middle)) != "mo")
    return false;
  write(*middle, setting, out);
  return true;
}

// A row with style switches: they set the style of the items after them (a script style in an
// mstyle). Out of line, so that the common walk stays small.
[[gnu::cold]] void writeSwitchedRow(const Expr& row, Setting setting, std::string& out) {
  out += "<mrow>";
  bool styled = false;
  for (std::size_t i = 0; i < row.children.size(); ++i) {
    const Expr* item = slot(row, i);
    if (item == nullptr) continue;
    if (const std::optional<Setting> to = switchOf(*item)) {
      if (styled) out += "</mstyle>";
      setting = *to;
      styled = sizeStep(*to) != 0;
      if (styled) {
        out += sizeStep(*to) == -1 ? "<mstyle displaystyle=\"false\" scriptlevel=\"1\">"
                                   : "<mstyle displaystyle=\"false\" scriptlevel=\"2\">";
      } else {
        write(*item, setting, out);  // the text and display switches are kept as they always were
      }
      continue;
    }
    write(*item, setting, out);
  }
  if (styled) out += "</mstyle>";
  out += "</mrow>";
}

void write(const Expr& node, Setting setting, std::string& out) {
  switch (node.kind) {
    case Kind::Text: {
      const char* tag = textTag(node);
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
      writeSlot(node, 0, setting, out);
      writeSlot(node, 1, setting, out);
      out += "</mfrac>";
      return;
    case Kind::Radical:
      if (slot(node, 1)) {
        out += "<mroot>";
        writeSlot(node, 0, setting, out);
        writeSlot(node, 1, setting, out);
        out += "</mroot>";
      } else {
        out += "<msqrt>";
        writeSlot(node, 0, setting, out);
        out += "</msqrt>";
      }
      return;
    case Kind::Scripts: {
      if (writeOperator(node, setting, out)) return;
      const bool sub = slot(node, 1) != nullptr;
      const char* tag = sub && slot(node, 2) ? "msubsup" : sub ? "msub" : "msup";
      out += '<';
      out += tag;
      out += '>';
      for (std::size_t i = 0; i < 3; ++i) writeSlot(node, i, setting, out);
      out += "</";
      out += tag;
      out += '>';
      return;
    }
    case Kind::Fence:
      out += "<mrow><mo fence=\"true\" stretchy=\"true\">";
      appendEscaped(out, node.text);
      out += "</mo>";
      writeSlot(node, 0, setting, out);
      out += "<mo fence=\"true\" stretchy=\"true\">";
      appendEscaped(out, node.extra);
      out += "</mo></mrow>";
      return;
    case Kind::Accent: {
      const AccentCommand& form = accentForm(node.text);
      out += '<';
      out += form.mathmlElement;
      out += " accent=\"true\">";
      writeSlot(node, 0, setting, out);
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
      writeConstruct(node, setting, out);
      return;
    case Kind::Color:
      out += "<mstyle mathcolor=\"";
      appendEscaped(out, node.text);
      out += "\">";
      writeSlot(node, 0, setting, out);
      out += "</mstyle>";
      return;
    case Kind::Row:
      if (hasSwitch(node)) {
        writeSwitchedRow(node, setting, out);
        return;
      }
      if (node.text == kClassSpacedMark && writeSpaced(node, setting, out)) return;
      [[fallthrough]];
    default:
      out += "<mrow>";
      for (std::size_t i = 0; i < node.children.size(); ++i) writeSlot(node, i, setting, out);
      out += "</mrow>";
      return;
  }
}

}  // namespace

std::string mathml(const Expr& expr) {
  std::string out;
  out.reserve(kInitialCapacity);
  write(expr, Setting::Free, out);
  return out;
}

}  // namespace md::math
