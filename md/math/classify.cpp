/*
 * Looks a UTF-16 code unit up in a table of inclusive letter ranges.
 */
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

bool isNonAsciiLetter(char16_t c) {
  // Finds the first range starting after c, so only the range before it can hold c; this needs
  // kLetters sorted and free of overlaps.
  const Range* after = std::upper_bound(std::begin(kLetters), std::end(kLetters), c,
                                        [](char16_t value, const Range& r) { return value < r.first; });
  return after != std::begin(kLetters) && c <= (after - 1)->last;
}

}  // namespace md::math
