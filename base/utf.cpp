/*
 * Converts text between UTF-8 and UTF-16, repairs ill-formed input and makes control characters
 * visible. The functions that read UTF-8 walk it through nextCodePoint, which moves a shared
 * position forward by at least one byte, so their loops always end. Code points turned back into
 * UTF-8 go through appendUtf8, where surrogates and values out of range are replaced.
 */
#include "base/utf.h"

namespace base {

void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The caller must pass pos below text.size(), since the lead byte is read without a check.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // Lead byte: number of continuation bytes and the valid range of the first one
  // (Unicode table 3-7), which rules out overlongs, surrogates and values above U+10FFFF.
  std::size_t extra = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 and above cannot start a sequence, so it is consumed
    // alone.
    ++pos;
    return 0xFFFD;
  }
  ++pos;
  for (std::size_t i = 0; i < extra; ++i) {
    if (pos >= text.size()) return 0xFFFD;
    const unsigned char b = byte(pos);
    // The offending byte is not consumed, as it may start the next character: E2 82 41 yields
    // U+FFFD and then "A".
    if (b < low || b > high) return 0xFFFD;
    // Only the first continuation byte has a narrowed range; later ones accept 80 to BF.
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {  // fast path for ASCII
      out.push_back(b);
      ++pos;
      continue;
    }
    const char32_t cp = nextCodePoint(utf8, pos);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits give D83D and its low ten bits DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, cp);  // a lone surrogate becomes U+FFFD here
  }
  return out;
}

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const char32_t cp = nextCodePoint(text, pos);
    // U+FFFD can be a decoding failure or a character really present in the text. Length alone
    // does not tell them apart, because a truncated F0 9F 98 also consumes three bytes.
    if (cp == 0xFFFD && !(pos - begin == 3 && text.substr(begin, 3) == "\xEF\xBF\xBD")) {
      appendUtf8(out, 0xFFFD);
    } else {
      out.append(text.substr(begin, pos - begin));
    }
  }
  return out;
}

namespace {

// Also covers the directional marks U+200E, U+200F and U+061C, which show nothing but can affect
// the order of the text around them.
bool invisibleControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F || c == 0x061C;
}

}  // namespace

std::string visibleText(std::string_view given) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Repaired first, so the slices copied unchanged below are valid UTF-8.
  const std::string text = sanitizeUtf8(given);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const char32_t cp = nextCodePoint(text, pos);
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (invisibleControl(cp)) {
      // Two digits suffice up to U+009F, the last control in that range; the others need four, and
      // none exceeds U+2069.
      if (cp <= 0xFF) {
        out += "\\x";
      } else {
        out += "\\u";
        out += kHex[(cp >> 12) & 0xF];
        out += kHex[(cp >> 8) & 0xF];
      }
      out += kHex[(cp >> 4) & 0xF];
      out += kHex[cp & 0xF];
    } else {
      out.append(text, begin, pos - begin);
    }
  }
  return out;
}

}  // namespace base
