/*
 * Escapes text for XML by copying unchanged stretches in one append and replacing or dropping
 * single bytes between them. appendXmlText puts a decoding scan in front of that escaper, and the
 * functions that return a string wrap the appending ones. The text must not be a view into out,
 * since an append may move out's buffer.
 */
#include "base/xml_text.h"

#include "base/utf.h"

namespace base {
namespace {

// U+FFFD is unfit only when the source bytes are not its own encoding, which tells a character the
// text really holds from one the decoder gave for bad bytes.
bool unfit(std::string_view text, std::size_t start, std::size_t end, char32_t point) {
  return point == 0xFFFE || point == 0xFFFF || (point == 0xFFFD && text.substr(start, end - start) != "\xEF\xBF\xBD");
}

}  // namespace

// Runs of plain bytes are copied whole.
void appendXmlEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // As a signed char, a byte from 0x80 up would compare as negative and be dropped with the
    // control bytes.
    const auto b = static_cast<unsigned char>(text[i]);
    std::string_view replacement;
    switch (b) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case '\'': replacement = "&apos;"; break;
      case '\t':
      case '\n':
      case '\r': continue;
      default:
        if (b >= 0x20) continue;
        break;  // other control bytes are dropped
    }
    // For "a<b" this appends "a", then "&lt;", and the append after the loop adds "b". A dropped
    // byte leaves replacement empty.
    out.append(text.data() + plain, i - plain);
    out += replacement;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  appendXmlEscaped(out, text);
  return out;
}

void appendXmlText(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (unfit(text, start, i, base::nextCodePoint(text, i))) break;
  }
  if (i == text.size()) {
    appendXmlEscaped(out, text);
    return;
  }
  std::string repaired;
  repaired.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t point = base::nextCodePoint(text, pos);
    base::appendUtf8(repaired, unfit(text, start, pos, point) ? 0xFFFD : point);
  }
  appendXmlEscaped(out, repaired);
}

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendXmlText(out, text);
  return out;
}

}  // namespace base
