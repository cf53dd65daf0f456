#include "md/math/serialize.h"

#include <cstdint>
#include <stdexcept>

#include "md/math/accents.h"
#include "md/math/classify.h"
#include "base/rtf_text.h"
#include "base/utf.h"
#include "base/xml_text.h"

namespace md::math {
namespace {

// The walks recurse; a tree from the parser is at most about 130 levels deep, because every
// level opens a row or an atom and each of those nests at most 64 times.

// Enough for most formulas, so the output grows at most a few times.
constexpr std::size_t kInitialCapacity = 512;

// A child slot; an empty or missing slot is null and writes nothing.
const Expr* slot(const Expr& node, std::size_t index) {
  return index < node.children.size() ? node.children[index].get() : nullptr;
}

bool bold(const Expr& node) { return node.extra == u"mathbf"; }

void appendEscaped(std::string& out, std::u16string_view text) { base::appendXmlEscaped(out, base::toUtf8(text)); }

// The drawn forms of an Accent node. A tree from the parser only names known accents; any
// other name is refused like a formula the engine cannot write.
const AccentCommand& accentForm(std::u16string_view name) {
  const AccentCommand* accent = findAccent(name);
  if (accent == nullptr) throw std::runtime_error("Acento no compatible");
  return *accent;
}

// The Office math name of a Scripts node, after the scripts that are present.
const char* scriptsName(const Expr& node) {
  const bool sub = slot(node, 1) != nullptr;
  const bool sup = slot(node, 2) != nullptr;
  return sub && sup ? "sSubSup" : sub ? "sSub" : "sSup";
}

// ---- RTF ----

void writeRtf(const Expr& node, std::string& out);

void rtfSlot(const Expr& node, std::size_t index, std::string& out) {
  if (const Expr* child = slot(node, index)) writeRtf(*child, out);
}

void writeRtf(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text:
      out += "{\\mr ";
      if (node.upright) out += "\\mnor ";
      if (bold(node)) out += "\\b ";
      base::appendRtfEscaped(out, node.text);
      out += '}';
      return;
    case Kind::Fraction:
      out += "{\\mf";
      if (node.text == u"nobar") out += "{\\mfPr{\\mtype noBar}}";
      out += "{\\mnum ";
      rtfSlot(node, 0, out);
      out += "}{\\mden ";
      rtfSlot(node, 1, out);
      out += "}}";
      return;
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
      out += "{\\m";
      out += scriptsName(node);
      out += "{\\me ";
      rtfSlot(node, 0, out);
      out += '}';
      if (slot(node, 1)) {
        out += "{\\msub ";
        rtfSlot(node, 1, out);
        out += '}';
      }
      if (slot(node, 2)) {
        out += "{\\msup ";
        rtfSlot(node, 2, out);
        out += '}';
      }
      out += '}';
      return;
    case Kind::Fence:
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
    default:
      for (std::size_t i = 0; i < node.children.size(); ++i) rtfSlot(node, i, out);
      return;
  }
}

// ---- MathML ----

void writeMathml(const Expr& node, std::string& out);

void mathmlSlot(const Expr& node, std::size_t index, std::string& out) {
  if (const Expr* child = slot(node, index)) writeMathml(*child, out);
}

const char* mathmlTextTag(const Expr& node) {
  if (node.upright) return "mtext";
  if (node.text.size() == 1 && isDigit(node.text[0])) return "mn";
  if (node.text.size() == 1 && isLetter(node.text[0])) return "mi";
  return "mo";
}

void writeMathml(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text: {
      const char* tag = mathmlTextTag(node);
      out += '<';
      out += tag;
      if (bold(node)) out += " mathvariant=\"bold\"";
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

void writeOmml(const Expr& node, std::string& out) {
  switch (node.kind) {
    case Kind::Text:
      out += "<m:r>";
      if (node.upright || bold(node)) {
        out += "<m:rPr>";
        if (node.upright) out += "<m:nor/>";
        if (bold(node)) out += "<m:sty m:val=\"b\"/>";
        out += "</m:rPr>";
      }
      out += "<m:t xml:space=\"preserve\">";
      appendEscaped(out, node.text);
      out += "</m:t></m:r>";
      return;
    case Kind::Fraction:
      out += "<m:f>";
      if (node.text == u"nobar") out += "<m:fPr><m:type m:val=\"noBar\"/></m:fPr>";
      out += "<m:num>";
      ommlSlot(node, 0, out);
      out += "</m:num><m:den>";
      ommlSlot(node, 1, out);
      out += "</m:den></m:f>";
      return;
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
      const char* name = scriptsName(node);
      out += "<m:";
      out += name;
      out += "><m:e>";
      ommlSlot(node, 0, out);
      out += "</m:e>";
      if (slot(node, 1)) {
        out += "<m:sub>";
        ommlSlot(node, 1, out);
        out += "</m:sub>";
      }
      if (slot(node, 2)) {
        out += "<m:sup>";
        ommlSlot(node, 2, out);
        out += "</m:sup>";
      }
      out += "</m:";
      out += name;
      out += '>';
      return;
    }
    case Kind::Fence:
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
    default:
      for (std::size_t i = 0; i < node.children.size(); ++i) ommlSlot(node, i, out);
      return;
  }
}

}  // namespace

std::string rtf(const Expr& expr) {
  std::string out;
  out.reserve(kInitialCapacity);
  writeRtf(expr, out);
  return out;
}

std::string mathml(const Expr& expr) {
  std::string out;
  out.reserve(kInitialCapacity);
  writeMathml(expr, out);
  return out;
}

std::string omml(const Expr& expr) {
  std::string out;
  out.reserve(kInitialCapacity);
  writeOmml(expr, out);
  return out;
}

}  // namespace md::math
