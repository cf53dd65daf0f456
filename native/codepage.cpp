/*
 * Turns 8-bit text into UTF-16 by one of two routes: the built-in table for 1252 and for page
 * numbers of 0 or less, iconv for the rest. The 0 that charsetCodePage gives for an unlisted
 * charset therefore decodes as 1252 when passed on.
 */
#include "native/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "base/utf.h"
#include "base/windows1252.h"

namespace native {
namespace {

// Goes through UTF-8 as a middle step; ok is false only when iconv cannot open the code page, not
// when some bytes are invalid.
std::u16string decodeIconv(std::string_view bytes, int codePage, bool& ok) {
  const std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  ok = cd != reinterpret_cast<iconv_t>(-1);
  if (!ok) return {};
  std::string utf8;
  std::string in(bytes);
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    utf8.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    // E2BIG only means the 256-byte buffer is full: inPtr and inLeft have moved on, and the next
    // round continues from there.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      base::appendUtf8(utf8, U'\uFFFD');  // an invalid or truncated sequence: skip one byte
      ++inPtr;
      --inLeft;
    }
  }
  iconv_close(cd);
  return base::toUtf16(utf8);
}

}  // namespace

std::u16string decodeCodePage(std::string_view bytes, int codePage) {
  if (codePage != 1252 && codePage > 0) {
    bool ok = false;
    std::u16string out = decodeIconv(bytes, codePage, ok);
    if (ok) return out;
  }
  return base::windows1252ToUtf16(bytes);
}

int charsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

}  // namespace native
