/*
 * Decodes Windows-1252 to UTF-8 or UTF-16 through one shared table for bytes 0x80 to 0x9F. No
 * input fails: the five bytes without a character of their own map to the control code of the same
 * number.
 */
#include "base/windows1252.h"

#include "base/utf.h"

namespace base {

namespace {

// Code points of 0x80 to 0x9F; every other byte is its own code point.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

std::string windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  // An estimate only: 0x80 becomes U+20AC, three bytes in UTF-8, and the string grows if needed.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      appendUtf8(out, b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
    }
  }
  return out;
}

std::u16string windows1252ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Every value fits one unit, so the result has as many units as the input has bytes.
    out.push_back(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t{b});
  }
  return out;
}

}  // namespace base
