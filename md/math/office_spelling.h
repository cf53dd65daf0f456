// Office math's two spellings: RTF control words and the Word file's XML elements, which carry
// the same names ({\mnary… and <m:nary>). The walk in office.cpp writes every object once
// through these hooks; what differs between the two is here and nowhere else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "md/math/constructs.h"
#include "md/math/expr.h"
#include "md/math/serialize.h"
#include "md/math/tree_rules.h"
#include "base/rtf_text.h"
#include "base/utf.h"
#include "base/xml_text.h"

namespace md::math {

// What the walk hands down, as KaTeX's Options: the style the items are set in, and the colour
// (0xRRGGBB, or -1 for none) that the Color nodes around them give their runs; Office math
// colours runs only.
struct Options {
  Setting setting = Setting::Text;
  std::int64_t color = -1;

  Options in(Setting s) const { return {s, color}; }
  // The parts of a fraction, or scripts.
  Options lowered(bool fraction) const { return in(md::math::lowered(setting, fraction)); }
  Options colored(const Expr& node) const {
    const std::int64_t value = colorValue(node.text);
    return {setting, value >= 0 ? value : color};
  }
};

struct RtfSpelling {
  // RTF writes a property group even when it holds nothing ({\mradPr}); Word leaves it out.
  static constexpr bool kEmptyProperties = true;
  // RTF says where a big operator's scripts go, for the native view, which would otherwise set
  // them under and over it in a display formula; Word's schema has no such property there.
  static constexpr bool kScriptsPlace = true;
  // A cell or an argument with nothing in it: a zero-width space as plain text (LibreOffice reads
  // a run without text as empty, shows its placeholder and, after an empty first cell, loses a
  // matrix's columns).
  static constexpr std::string_view kEmptyArgument = "{\\mr \\mnor \\u8203?}";
  // An equation array's alignment mark.
  static constexpr std::string_view kAlignment = "{\\mr &}";
  static constexpr std::string_view kOn = "on", kOff = "off";

  // The colour table the runs refer to, or null: then runs carry no colour.
  RtfColors* colors = nullptr;

  static void open(std::string& out, std::string_view name) {
    out += "{\\m";
    out += name;
  }
  static void argument(std::string& out, std::string_view name) {
    out += "{\\m";
    out += name;
    out += ' ';
  }
  static void close(std::string& out, std::string_view) { out += '}'; }
  static void property(std::string& out, std::string_view name, std::string_view value) {
    out += "{\\m";
    out += name;
    out += ' ';
    out += value;
    out += '}';
  }
  static void character(std::string& out, std::string_view name, std::u16string_view text) {
    out += "{\\m";
    out += name;
    out += ' ';
    base::appendRtfEscaped(out, text);
    out += '}';
  }
  // A run of math text that is a mark for the reader ("#" of an equation number).
  static void mark(std::string& out, char c) {
    out += "{\\mr ";
    out += c;
    out += '}';
  }

  void run(std::string& out, const Expr& node, const Options& options) const {
    out += "{\\mr ";
    if (node.upright) out += "\\mnor ";
    if (bold(node)) out += "\\b ";
    if (options.color >= 0 && colors != nullptr) {
      const auto rgb = static_cast<std::uint32_t>(options.color);
      auto& added = colors->added;
      const auto found = std::find(added.begin(), added.end(), rgb);
      const std::size_t index = static_cast<std::size_t>(found - added.begin());
      if (found == added.end()) added.push_back(rgb);
      out += "\\cf" + std::to_string(colors->first + index) + ' ';
    }
    if (const DelimiterSize* size = findDelimiterSize(node.extra)) out += "\\fs" + std::to_string(size->halfPoints) + ' ';
    base::appendRtfEscaped(out, node.text);
    out += '}';
  }
};

struct OmmlSpelling {
  static constexpr bool kEmptyProperties = false;
  static constexpr bool kScriptsPlace = false;
  // An empty run of plain text (see RtfSpelling).
  static constexpr std::string_view kEmptyArgument = "<m:r><m:rPr><m:nor/></m:rPr><m:t></m:t></m:r>";
  // "&" marked as an alignment point, in a run's plain text rather than its math text, where
  // LibreOffice would read it as a logical and.
  static constexpr std::string_view kAlignment = "<m:r><m:rPr><m:aln/></m:rPr><w:t>&amp;</w:t></m:r>";
  static constexpr std::string_view kOn = "1", kOff = "0";

  static void open(std::string& out, std::string_view name) {
    out += "<m:";
    out += name;
    out += '>';
  }
  static void argument(std::string& out, std::string_view name) { open(out, name); }
  static void close(std::string& out, std::string_view name) {
    out += "</m:";
    out += name;
    out += '>';
  }
  static void property(std::string& out, std::string_view name, std::string_view value) {
    out += "<m:";
    out += name;
    out += " m:val=\"";
    out += value;
    out += "\"/>";
  }
  static void character(std::string& out, std::string_view name, std::u16string_view text) {
    out += "<m:";
    out += name;
    out += " m:val=\"";
    base::appendXmlEscaped(out, base::toUtf8(text));
    out += "\"/>";
  }
  static void mark(std::string& out, char c) {
    out += "<m:r><m:t>";
    out += c;
    out += "</m:t></m:r>";
  }

  void run(std::string& out, const Expr& node, const Options& options) const {
    out += "<m:r>";
    // A sized delimiter stands alone, often unmatched in its row: it is marked literal, so that
    // readers that pair brackets (LibreOffice) take it as the character it is. Braces are left
    // alone: LibreOffice already escapes them, and would show the escape of a literal one.
    const DelimiterSize* size = findDelimiterSize(node.extra);
    const bool literal = size != nullptr && node.text != u"{" && node.text != u"}";
    if (node.upright || bold(node) || literal) {
      out += "<m:rPr>";
      if (literal) out += "<m:lit/>";
      if (node.upright) out += "<m:nor/>";
      if (bold(node)) out += "<m:sty m:val=\"b\"/>";
      out += "</m:rPr>";
    }
    // The colour and a sized delimiter's size as Word run properties.
    if (options.color >= 0 || size != nullptr) {
      out += "<w:rPr>";
      if (options.color >= 0) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string hex(6, '0');
        auto rgb = static_cast<std::uint32_t>(options.color);
        for (int i = 5; i >= 0; --i, rgb >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[rgb & 0xF];
        out += "<w:color w:val=\"" + hex + "\"/>";
      }
      if (size) {
        const std::string halfPoints = std::to_string(size->halfPoints);
        out += "<w:sz w:val=\"" + halfPoints + "\"/><w:szCs w:val=\"" + halfPoints + "\"/>";
      }
      out += "</w:rPr>";
    }
    out += "<m:t xml:space=\"preserve\">";
    base::appendXmlEscaped(out, base::toUtf8(node.text));
    out += "</m:t></m:r>";
  }
};

}  // namespace md::math
