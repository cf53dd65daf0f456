#include "md/math/classify.h"

#include <algorithm>
#include <iterator>

namespace md::math {
namespace {

struct Range {
  char16_t first;
  char16_t last;
};

constexpr Range kLetters[] = {
#include "md/math/letters.inc"
};

}  // namespace

bool isLetter(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  const Range* after = std::upper_bound(std::begin(kLetters), std::end(kLetters), c,
                                        [](char16_t value, const Range& r) { return value < r.first; });
  return after != std::begin(kLetters) && c <= (after - 1)->last;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isSpace(char16_t c) {
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  // No-break spaces (U+00A0, U+2007, U+202F) are not white space.
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x2028 || c == 0x2029 ||
         c == 0x205F || c == 0x3000;
}

}  // namespace md::math
