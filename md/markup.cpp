/*
 * Scans the text for characters XML cannot take; if the scan reaches the end, the text is escaped
 * as it stands, otherwise a repaired copy is built first.
 */
#include "md/markup.h"

#include "md/html.h"
#include "md/utf.h"

namespace md {
namespace {

// A decoded U+FFFD counts as sound only if the source bytes are its own encoding; otherwise it
// stands for ill-formed input.
bool unfit(std::string_view text, std::size_t start, std::size_t end, char32_t point) {
  return point == 0xFFFE || point == 0xFFFF || (point == 0xFFFD && text.substr(start, end - start) != "\xEF\xBF\xBD");
}

}  // namespace

std::string xmlText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (unfit(text, start, i, nextCodePoint(text, i))) break;
  }
  if (i == text.size()) return Html::escape(text);

  std::string repaired;
  repaired.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t point = nextCodePoint(text, pos);
    appendUtf8(repaired, unfit(text, start, pos, point) ? 0xFFFD : point);
  }
  return Html::escape(repaired);
}

}  // namespace md
