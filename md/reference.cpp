/*
 * Decodes one character reference and appends the result as UTF-8. Numeric forms are worked out
 * digit by digit; anything else is looked up whole, by binary search, in the table of names. A
 * reference that neither way accepts is appended as it stands, so its text is not lost.
 */
#include "md/entities.h"
#include "base/utf.h"

#include <algorithm>
#include <cstring>

namespace md {

namespace {

void appendChecked(std::string& out, std::uint64_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  base::appendUtf8(out, static_cast<char32_t>(cp));
}

// Numeric reference: true when the digits end exactly at the final ";".
bool decodeNumeric(std::string_view ref, std::string& out) {
  std::size_t pos = 2;
  unsigned base = 10;
  if (pos < ref.size() && (ref[pos] == 'x' || ref[pos] == 'X')) {
    base = 16;
    ++pos;
  }
  std::uint64_t value = 0;
  for (; pos < ref.size(); ++pos) {
    const char c = ref[pos];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    // Saturate: anything this large is out of range and becomes U+FFFD anyway.
    value = std::min<std::uint64_t>(value * base + digit, 0x110000);
  }
  // For "&#65;" the loop reads 6, then 65, and stops at index 4, the last byte, so the reference
  // is accepted.
  if (pos + 1 != ref.size() || ref[pos] != ';') return false;
  appendChecked(out, value);
  return true;
}

}  // namespace

void decodeReference(std::string_view ref, std::string& out) {
  if (ref.size() > 3 && ref[0] == '&' && ref[1] == '#' && decodeNumeric(ref, out)) return;
  const NamedReference* begin = kNamedReferences;
  const NamedReference* end = kNamedReferences + kNamedReferenceCount;
  // The search relies on the table being in ascending byte order; an entry out of place could be
  // missed.
  const NamedReference* hit = std::lower_bound(begin, end, ref, [](const NamedReference& e, std::string_view key) {
    return std::string_view(e.name) < key;
  });
  if (hit != end && std::string_view(hit->name) == ref) {
    appendChecked(out, hit->first);
    // Some names stand for two code points; zero means there is no second one.
    if (hit->second != 0) appendChecked(out, hit->second);
    return;
  }
  out.append(ref);
}

}  // namespace md
