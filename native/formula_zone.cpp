#include "native/formula_zone.h"

#include <stdexcept>

#include "md/math/serialize.h"
#include "native/rtf_reader.h"

namespace native {
namespace {

// The formula's Office math in a document of its own, whose colour table holds the colours
// the formula names.
std::string zoneDocument(const md::math::Expr& formula, bool display, const CharFormat& around) {
  md::math::RtfColors colors{1, {}};
  const std::string fragment = md::math::rtf(formula, display, &colors);
  std::string rtf = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 ") + kFormulaFont + ";}}{\\colortbl;";
  for (const std::uint32_t rgb : colors.added)
    rtf += "\\red" + std::to_string(rgb >> 16) + "\\green" + std::to_string((rgb >> 8) & 0xFF) + "\\blue" +
           std::to_string(rgb & 0xFF) + ';';
  rtf += "}\\f0\\fs" + std::to_string(around.size);
  if (around.effects & effect::bold) rtf += "\\b";
  const std::string zone = "{\\*\\moMath " + fragment + "}";
  return rtf + "{\\mmath" + (display ? "{\\*\\moMathPara " + zone + "}" : zone) + "}}";
}

}  // namespace

bool appendFormula(Content& content, const md::math::Expr& formula, bool display, const CharFormat& around) {
  std::string rtf;
  try {
    rtf = zoneDocument(formula, display, around);
  } catch (const std::runtime_error&) {
    return false;
  }
  std::optional<Content> read = readRtf(rtf, nullptr);
  if (!read || read->zones.empty()) return false;
  MathZone zone = std::move(read->zones.front());
  // The zone's text joins the content's, each run in its own format with the colour around
  // it where the formula names none.
  const auto offset = static_cast<std::uint32_t>(content.text.size()) - zone.start;
  for (std::size_t r = read->runAt(zone.start); r < read->runs.size() && read->runs[r].start < zone.end; ++r) {
    const std::uint32_t from = std::max(zone.start, read->runs[r].start);
    const std::uint32_t to = r + 1 < read->runs.size() ? std::min(zone.end, read->runs[r + 1].start) : zone.end;
    if (from >= to) continue;
    CharFormat f = read->formats[read->runs[r].format];
    if (f.color == noColor) f.color = around.color;
    content.append(std::u16string_view(read->text).substr(from, to - from), f);
  }
  zone.start += offset;
  zone.end += offset;
  for (MathNode& node : zone.nodes)
    if (node.kind == MathKind::Run) {
      node.start += offset;
      node.end += offset;
    }
  content.zones.push_back(std::move(zone));
  return true;
}

}  // namespace native
