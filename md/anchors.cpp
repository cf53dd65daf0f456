/*
 * Maps each heading's ids under two naming rules to the one id the writers use. The constructor
 * walks the document once, taking the writers' id from HeadingIds and building the page's id from
 * the heading's text with pageSlug and a numeric suffix for repeats. Lookups then need only the
 * finished map, first with the fragment as written and then with it percent-decoded. Both sets of
 * ids depend on document order, since earlier headings claim the unnumbered forms.
 */
#include "md/anchors.h"

#include <cctype>
#include <clocale>
#include <cwctype>
#include <set>
#include <vector>

#include <locale.h>

#include "base/percent.h"
#include "base/utf.h"

namespace md {
namespace {

// Unicode classes and case from the C library's C.UTF-8 data, never the process locale.
locale_t unicodeLocale() {
  // Created on first use and kept for the life of the process. It is null when the system lacks
  // C.UTF-8, so callers test it before use.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// No-break spaces (0xA0, 0x202F) and 0xFEFF count too: they are trimmed at the ends of a heading
// and become "-" inside it.
bool space(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

void appendUtf8(std::string& out, char32_t c) {
  // The lead byte tells the length and each following byte carries six bits: "é" (0xE9) gives 0xC3
  // 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A heading's text as the page reads it: formulas are still empty when it takes ids.
std::string headingText(const Node& heading) {
  std::string out;
  walk(
      heading,
      [&](const Node& n, std::size_t) {
        if (n.isSpan(span::LatexMath) || n.isSpan(span::LatexMathDisplay)) return false;
        if (n.kind != Kind::Text) return true;
        // A line break counts as a space; otherwise the words on both sides would run together in
        // the id.
        out += n.isText(text::SoftBr) || n.isText(text::Br) ? std::string_view(" ") : n.text();
        return false;
      },
      [](const Node&, std::size_t) {});
  return out;
}

}  // namespace

std::string pageSlug(std::string_view text) {
  std::vector<char32_t> points;
  // nextCodePoint moves i forward itself, hence the loop without an increment.
  for (std::size_t i = 0; i < text.size();) points.push_back(base::nextCodePoint(text, i));
  std::size_t first = 0;
  std::size_t last = points.size();
  while (first < last && space(points[first])) ++first;
  while (last > first && space(points[last - 1])) --last;
  const locale_t locale = unicodeLocale();
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    char32_t c = points[i];
    // Runs are not collapsed: "a & b" gives "a--b", because the "&" is dropped and both spaces
    // stay.
    if (space(c)) {
      out += '-';
      continue;
    }
    if (locale != static_cast<locale_t>(nullptr)) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    // The test against 0x80 keeps isalnum within its valid range; other characters need the locale
    // and are dropped without it.
    const bool kept = c == '_' || c == '-' || (c < 0x80 ? std::isalnum(static_cast<int>(c)) != 0
                                                        : locale != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(c), locale) != 0);
    if (kept) appendUtf8(out, c);
  }
  return out.empty() ? "titulo" : out;
}

HeadingAnchors::HeadingAnchors(const Node& root) {
  HeadingIds ids;
  std::set<std::string, std::less<>> used;
  std::map<std::string, std::uint32_t, std::less<>> nextFree;
  // Held back until the walk ends: emplace keeps the first entry for a key, so a page id added at
  // once could take the place of a later heading's own id.
  std::vector<std::pair<std::string, std::string>> pageIds;
  walk(
      root,
      [&](const Node& n, std::size_t) {
        if (!n.isBlock(block::H)) return n.kind == Kind::Block;
        const std::string own = ids.next(plain(n));
        targets.emplace(own, own);
        const std::string candidate = pageSlug(headingText(n));
        std::string id = candidate;
        // A slug not met before reads as 0 and starts at 1. Headings "Uso", "Uso", "Uso 1" get
        // "uso", "uso-1" and "uso-1-1", the last because "uso-1" is already taken.
        std::uint32_t k = nextFree[candidate];
        if (k == 0) k = 1;
        while (used.count(id) != 0) id = candidate + "-" + std::to_string(k++);
        // Remembering the next suffix spares a much repeated title from retrying all the earlier
        // numbers.
        nextFree[candidate] = k;
        used.insert(id);
        pageIds.emplace_back(std::move(id), own);
        return false;
      },
      [](const Node&, std::size_t) {});
  // The writers' own ids come first where the two rules give one id to different headings.
  for (auto& [page, own] : pageIds) targets.emplace(std::move(page), std::move(own));
}

// The result points into the map, so it is valid only while this object lives.
std::string_view HeadingAnchors::resolve(std::string_view fragment) const {
  if (const auto it = targets.find(fragment); it != targets.end()) return it->second;
  // Without a "%" decoding would change nothing, so the failed lookup is final. A fragment that
  // cannot be decoded also names no heading.
  if (fragment.find('%') == std::string_view::npos) return {};
  const std::optional<std::string> decoded = base::percentDecode(fragment, base::PercentBytes::Utf8);
  if (!decoded) return {};
  const auto it = targets.find(*decoded);
  return it == targets.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace md
