/*
 * Fixes how text is converted between UTF-8 and UTF-16 and what becomes of bad input: in these
 * cases it is neither refused nor dropped, but replaced by U+FFFD. The conversions are compared
 * with literal results, and a round trip ties both directions together. The last test covers
 * visibleText, which spells control characters and some invisible ones as escapes.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  const char* name;
  std::string input;
  std::u16string utf16;
};

TEST(Utf, Utf8ToUtf16) {
  // A sequence cut short gives one U+FFFD for all its bytes (E2 82), while bytes that can never
  // begin a valid sequence together give one each: F4 90 would pass U+10FFFF, so its four bytes
  // give four.
  const Utf8Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at end", "x\xE2\x82", u"x\uFFFD"},
      {"truncated before ascii", "\xE2\x82z", u"\uFFFDz"},
      {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::toUtf16(c.input), c.utf16) << c.name;
  }
}

TEST(Utf, Utf16ToUtf8) {
  EXPECT_EQ(base::toUtf8(u"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(base::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(base::toUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
  // A high and a low surrogate with a letter between them are not a pair, so each is replaced
  // alone.
  EXPECT_EQ(base::toUtf8(std::u16string{char16_t(0xD83D), u'a', char16_t(0xDE00)}),
            "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
}

TEST(Utf, RoundTripOfValidTextAndSanitize) {
  const std::string valid = "Español: áéíóú ñ € y 中文 😀";
  EXPECT_EQ(base::toUtf8(base::toUtf16(valid)), valid);
  EXPECT_EQ(base::sanitizeUtf8(valid), valid);
  EXPECT_EQ(base::sanitizeUtf8("a\xC3" "b\xEF\xBF\xBD"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Utf, AppendUtf8RejectsSurrogatesAndLargeValues) {
  std::string out;
  base::appendUtf8(out, 0xD800);
  base::appendUtf8(out, 0x110000);
  // The highest code point still encodes, in four bytes; 0x110000 above is one past it.
  base::appendUtf8(out, 0x10FFFF);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

}  // namespace

namespace {

// What reaches a terminal: control characters shown, never acted on; one line stays one line.
TEST(VisibleText, ShowsControlCharacters) {
  struct Case {
    std::string text, shown;
  };
  // C2 9B is one character, U+009B, so it shows as a single \x9b and not as two bytes.
  const Case cases[] = {
      {"plain ñ €", "plain ñ €"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
      {"\x7f\xc2\x9b", "\\x7f\\x9b"},                      // DEL and the C1 control sequence introducer
      {"\xe2\x80\xae" "fdp.exe", "\\u202efdp.exe"},        // right-to-left override
      {"l\xe2\x80\xa8" "m", "l\\u2028m"},                  // line separator
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::visibleText(c.text), c.shown) << c.shown;
}

}  // namespace
