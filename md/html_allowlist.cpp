/*
 * Decides which elements, attributes and addresses of raw HTML are kept, by looking names up in
 * constant sorted tables and testing values. Element questions go through find and the flags of
 * its entry. htmlAttributeKept brings the value tests together: it trims the value, refuses what
 * could end the surrounding markup, then judges the name and, for names not marked as free of
 * addresses, the value as an address. Name lookups are case-sensitive, so callers pass lower-case
 * names.
 */
#include "md/html_allowlist.h"

#include <algorithm>
#include <array>

#include "base/utf.h"

namespace md {
namespace {

// The bits combine in one byte. kSvg and kMathMl say an element is kept, while the name bits only
// say which vocabulary it belongs to, so a name can be known and still be refused.
enum : std::uint8_t {
  kHtml = 1,         // kept as an HTML element
  kSvg = 2,          // kept as an SVG element
  kMathMl = 4,       // kept as a MathML element
  kSvgName = 8,      // an SVG element's name (kept or not)
  kMathMlName = 16,  // a MathML element's name
  kDropsContent = 32,
  kDataUri = 64,  // may carry a data: address in src or href
};

struct ElementEntry {
  std::string_view name;
  std::uint8_t flags;
};

#include "md/html_allowlist.inc"

// The binary search needs kElements sorted by name in byte order; an entry out of place could be
// missed.
const ElementEntry* find(std::string_view name) {
  const auto* end = std::end(kElements);
  const auto* at = std::lower_bound(std::begin(kElements), end, name, [](const ElementEntry& e, std::string_view n) { return e.name < n; });
  return at != end && at->name == name ? at : nullptr;
}

// An unknown name gets 0 and so fails every flag test.
std::uint8_t flagsOf(std::string_view name) {
  const ElementEntry* entry = find(name);
  return entry != nullptr ? entry->flags : 0;
}

// The list has to be sorted, as for find.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view name) {
  return std::binary_search(std::begin(list), std::end(list), name);
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded, so prefix must already be lower case.
bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Adding the needle's size to i, rather than subtracting it from the text's size, keeps the
// unsigned bound right when the needle is the longer one.
bool containsFolded(std::string_view text, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (startsWithFolded(text.substr(i), needle)) return true;
  }
  return false;
}

// The value without the characters the sanitiser ignores in addresses: controls, spaces and
// the Unicode spaces.
std::string compact(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t at = i;
    const char32_t c = base::nextCodePoint(value, i);
    // Blanks go from the middle too, not just the ends: "java", a line feed and "script:" become
    // "javascript:", which the scheme test then sees whole.
    const bool blank = c <= 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x2029) || c == 0x205F ||
                       c == 0x3000;
    if (!blank) out.append(value.substr(at, i - at));
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A value that could close the markup around it when written back.
bool breaksOut(std::string_view value) {
  // The closers lack the final ">", so "</STYLE x" matches as well. They must stay lower case for
  // containsFolded.
  static constexpr std::string_view kClosers[] = {"</style", "</script", "</title", "</xmp", "</textarea", "</noscript", "</iframe",
                                                  "</noembed", "</noframes"};
  if (value.find("-->") != std::string_view::npos || value.find("--!>") != std::string_view::npos ||
      value.find("]>") != std::string_view::npos)
    return true;
  return std::any_of(std::begin(kClosers), std::end(kClosers), [&](std::string_view c) { return containsFolded(value, c); });
}

// data-* (letters, digits, "_", "-", "." and anything from U+00B7 on) and aria-* names.
bool dataOrAria(std::string_view name) {
  auto rest = [&](std::string_view tail, bool wide) {
    // A bare "data-" or "aria-" is not a name.
    if (tail.empty()) return false;
    return std::all_of(tail.begin(), tail.end(), [&](char c) {
      const auto b = static_cast<unsigned char>(c);
      // wide is set for data- names only: "data-x.y" passes and "aria-x.y" does not. Bytes from
      // 0x80 up let in multi-byte characters, whose every byte lies in that range.
      return asciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || (wide && (c == '.' || b >= 0x80));
    });
  };
  if (name.starts_with("data-")) return rest(name.substr(5), true);
  if (name.starts_with("aria-")) return rest(name.substr(5), false);
  return false;
}

}  // namespace

std::optional<std::uint32_t> htmlElementId(std::string_view name) {
  const ElementEntry* entry = find(name);
  if (entry == nullptr) return std::nullopt;
  // The id is the entry's index in kElements, so a change to the table can shift the ids after it.
  return static_cast<std::uint32_t>(entry - std::begin(kElements));
}

// An id beyond the table gives an empty name.
std::string_view htmlElementName(std::uint32_t id) { return id < std::size(kElements) ? kElements[id].name : std::string_view(); }

bool htmlElementKept(std::string_view name, HtmlSpace space, HtmlSpace parentSpace, std::string_view parentName) {
  const std::uint8_t flags = flagsOf(name);
  // The MathML elements that hold plain text; HTML elements and an svg may stand directly in them.
  const bool textPoint = parentName == "mi" || parentName == "mo" || parentName == "mn" || parentName == "ms" || parentName == "mtext";
  switch (space) {
    case HtmlSpace::Svg:
      if (!(flags & kSvg)) return false;
      // Coming from HTML, only the root element opens the other namespace: a "path" directly under
      // a "div" is refused. The same goes for "math" below.
      if (parentSpace == HtmlSpace::Html) return name == "svg";
      if (parentSpace == HtmlSpace::MathMl) return name == "svg" && (parentName == "annotation-xml" || textPoint);
      return true;
    case HtmlSpace::MathMl:
      if (!(flags & kMathMl)) return false;
      if (parentSpace == HtmlSpace::Html) return name == "math";
      if (parentSpace == HtmlSpace::Svg) return false;
      return true;
    case HtmlSpace::Html: {
      if (!(flags & kHtml)) return false;
      if (parentSpace == HtmlSpace::Svg) return false;
      if (parentSpace == HtmlSpace::MathMl && !textPoint) return false;
      const bool common = name == "title" || name == "style" || name == "font" || name == "a" || name == "script";
      // A MathML name is never kept as HTML, and an SVG name only if it is one of the five that
      // both languages share.
      return !(flags & kMathMlName) && (common || !(flags & kSvgName));
    }
  }
  return false;
}

// An unknown name answers false, so removing such an element does not take its content along.
bool htmlDropsContent(std::string_view name) { return (flagsOf(name) & kDropsContent) != 0; }

// The result is a view into value and lives only as long as the caller's buffer.
std::string_view htmlAttributeValue(std::string_view name, std::string_view value) {
  if (name == "value") return value;
  while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
  return value;
}

bool htmlUrlKept(std::string_view value) {
  const std::string squeezed = compact(value);
  static constexpr std::string_view kSchemes[] = {"ftp:", "ftps:", "http:", "https:", "mailto:", "tel:", "callto:", "sms:", "cid:", "xmpp:", "matrix:"};
  if (std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](std::string_view s) { return startsWithFolded(squeezed, s); })) return true;
  if (squeezed.empty()) return false;
  // "/a", "#part" and "?q" cannot begin with a scheme, which has to start with a letter.
  if (!asciiLetter(squeezed.front())) return true;
  // A run of letters, "+", "." and "-" that is not a scheme: the end, or anything but ":" after it.
  std::size_t i = 0;
  while (i < squeezed.size() && (asciiLetter(squeezed[i]) || squeezed[i] == '+' || squeezed[i] == '.' || squeezed[i] == '-')) ++i;
  // "notes/a:b" stops at "/" and is kept; "javascript:x" stops at ":" and is refused, as its
  // scheme was not among those above.
  return i == squeezed.size() || squeezed[i] != ':';
}

bool htmlAttributeKept(std::string_view element, std::string_view name, std::string_view written) {
  const std::string_view value = htmlAttributeValue(name, written);
  // Comes before the tests on the name so that data-, aria- and address-free attributes are held
  // to it too.
  if (breaksOut(value)) return false;
  // An SVG animation changes the attribute named here; one aimed at an href could set an address
  // that was never tested.
  if (name == "attributename" && value.find("href") != std::string_view::npos) return false;
  if (name == "patchsrc" || (name == "for" && element != "label" && element != "output")) return false;
  if (dataOrAria(name)) return true;
  if (!listed(kAttributes, name)) return false;
  if (listed(kUriSafeAttributes, name)) return true;
  // Every other listed attribute has its value judged as an address, whatever the attribute is
  // for.
  if (htmlUrlKept(value)) return true;
  // data: addresses fail htmlUrlKept, so they pass only here, in these three attributes and on
  // elements flagged kDataUri.
  if ((name == "src" || name == "xlink:href" || name == "href") && value.starts_with("data:") && (flagsOf(element) & kDataUri)) return true;
  // htmlUrlKept refuses an empty address, yet an attribute without a value is kept.
  return value.empty();
}

}  // namespace md
