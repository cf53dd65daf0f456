#include "md/emoji.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>

#include <locale.h>

#include "base/utf.h"

namespace md {
namespace {

struct EmojiEntry {
  std::string_view name;
  std::string_view emoji;
};

#include "md/emoji_names.inc"

bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

// Unicode's separators, punctuation and controls (markdown-it's Z, P and Cc classes); beyond
// ASCII the C library's C.UTF-8 punctuation stands for P.
bool separatorOrPunctuation(char32_t c) {
  if (c < 0x80) {
    static constexpr std::string_view kPunctuation = "!\"#%&'()*,-./:;?@[\\]_{}";
    return c <= 0x20 || c == 0x7F || kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
  }
  if (c <= 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
      c == 0x205F || c == 0x3000)
    return true;
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale != static_cast<locale_t>(nullptr) && iswpunct_l(static_cast<wint_t>(c), locale) != 0;
}

char32_t before(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return base::nextCodePoint(text, start);
}

// The shortcuts that begin with each byte: a range of the table, which is sorted by name.
// Commas and digits start some, so a text is full of places to try; each tries only its own.
struct ShortcutRange {
  std::uint16_t begin = 0;
  std::uint16_t end = 0;
};

const std::array<ShortcutRange, 256>& shortcutStarts() {
  static const std::array<ShortcutRange, 256> starts = [] {
    std::array<ShortcutRange, 256> s{};
    for (std::size_t i = 0; i < std::size(kEmojiShortcuts); ++i) {
      ShortcutRange& r = s[static_cast<unsigned char>(kEmojiShortcuts[i].name[0])];
      if (r.begin == r.end) r.begin = static_cast<std::uint16_t>(i);
      r.end = static_cast<std::uint16_t>(i + 1);
    }
    return s;
  }();
  return starts;
}

bool startsShortcut(char c) {
  const ShortcutRange& r = shortcutStarts()[static_cast<unsigned char>(c)];
  return r.begin != r.end;
}

struct Match {
  std::size_t length = 0;
  std::string_view emoji;
  bool shortcut = false;
};

// The longest code or shortcut at text[at].
Match longestAt(std::string_view text, std::size_t at) {
  Match best;
  if (text[at] == ':') {
    std::size_t end = at + 1;
    while (end < text.size() && end - at < 64 && nameChar(text[end])) ++end;
    if (end < text.size() && text[end] == ':' && end > at + 1) {
      const std::string_view emoji = emojiNamed(text.substr(at + 1, end - at - 1));
      if (!emoji.empty()) best = {end + 1 - at, emoji, false};
    }
  }
  const ShortcutRange& range = shortcutStarts()[static_cast<unsigned char>(text[at])];
  const std::string_view rest = text.substr(at);
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const EmojiEntry& e = kEmojiShortcuts[i];
    if (e.name.size() > best.length && rest.starts_with(e.name)) best = {e.name.size(), e.emoji, true};
  }
  return best;
}

}  // namespace

std::string_view emojiNamed(std::string_view name) {
  const auto* end = std::end(kEmojiNames);
  const auto* it = std::lower_bound(std::begin(kEmojiNames), end, name, [](const EmojiEntry& e, std::string_view n) { return e.name < n; });
  return it != end && it->name == name ? it->emoji : std::string_view();
}

namespace {

// Calls found(at, match) for each code the page replaces, in order, until it returns false.
template <class Found>
void eachEmoji(std::string_view text, Found&& found) {
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c != ':' && !startsShortcut(c)) {
      ++at;
      continue;
    }
    const Match m = longestAt(text, at);
    if (m.length == 0) {
      ++at;
      continue;
    }
    // A shortcut stands apart from letters on both sides; a rejected one is passed over whole.
    const std::size_t end = at + m.length;
    std::size_t next = end;
    const bool apart = !m.shortcut || ((at == 0 || separatorOrPunctuation(before(text, at))) &&
                                       (end == text.size() || separatorOrPunctuation(base::nextCodePoint(text, next))));
    if (apart && !found(at, m)) return;
    at = end;
  }
}

}  // namespace

std::vector<EmojiPiece> emojiPieces(std::string_view text) {
  std::vector<EmojiPiece> pieces;
  std::size_t plainFrom = 0;
  eachEmoji(text, [&](std::size_t at, const Match& m) {
    if (at > plainFrom) pieces.push_back({text.substr(plainFrom, at - plainFrom), false});
    pieces.push_back({m.emoji, true});
    plainFrom = at + m.length;
    return true;
  });
  if (!pieces.empty() && plainFrom < text.size()) pieces.push_back({text.substr(plainFrom), false});
  return pieces;
}

bool holdsEmoji(std::string_view text) {
  bool any = false;
  eachEmoji(text, [&](std::size_t, const Match&) { return !(any = true); });
  return any;
}

}  // namespace md
