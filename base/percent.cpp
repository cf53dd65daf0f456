/*
 * Converts between raw bytes and their %XX form, decoding under one of three readings of the bytes
 * and encoding by a fixed set of characters kept as they are.
 */
#include "base/percent.h"

#include "base/ascii.h"
#include "base/utf.h"

namespace base {

std::optional<std::string> percentDecode(std::string_view text, PercentBytes bytes) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" is copied literally.
    const int high = text[i] == '%' && i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
    if (low < 0) {
      out.push_back(text[i]);
      continue;
    }
    const auto value = static_cast<unsigned char>(high * 16 + low);
    if (bytes == PercentBytes::Latin1) {
      // Here %E9 becomes U+00E9, written as the two bytes C3 A9.
      appendUtf8(out, value);
    } else {
      out.push_back(static_cast<char>(value));
    }
    i += 2;
  }
  // Repair waits for the whole string because one character can span several escapes, as in
  // %C3%A9.
  if (bytes == PercentBytes::Utf8) out = sanitizeUtf8(out);
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::string percentEncodePath(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes from 0x80 up.
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '/' || b == '_' || b == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace base
