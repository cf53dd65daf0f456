#include <gtest/gtest.h>

#include <string>

#include "base/rtf_text.h"
#include "base/xml_text.h"

namespace {

// The writers escape straight into their output; appendXmlText must follow the shared rule,
// with ill-formed UTF-8 and U+FFFE/U+FFFF replaced so that XML stays well-formed.
TEST(XmlText, EscapesByTheSharedRule) {
  const std::string in = "a&b<c>d\"e'f\tg\nh\ri\x01j\x1F\x7F" "áé€😀 \xEF\xBF\xBD";
  const std::string out = "a&amp;b&lt;c&gt;d&quot;e&apos;f\tg\nh\rij\x7F" "áé€😀 \xEF\xBF\xBD";
  EXPECT_EQ(base::xmlEscape(in), out);
  EXPECT_EQ(base::xmlText(in), out);
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
  EXPECT_EQ(base::xmlText(all), base::xmlEscape(all));
  EXPECT_EQ(base::xmlText("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(base::xmlText("\xEF\xBF\xBE<\xEF\xBF\xBF"), "\xEF\xBF\xBD&lt;\xEF\xBF\xBD");
  EXPECT_EQ(base::xmlEscape("\xEF\xBF\xBE<"), "\xEF\xBF\xBE&lt;");  // the plain rule keeps bytes
  EXPECT_EQ(base::xmlText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // an encoded surrogate
}

TEST(RtfText, EscapeWritesAsciiOnly) {
  EXPECT_EQ(base::rtfEscape(u"a \\{}~"), "a \\\\\\{\\}~");
  EXPECT_EQ(base::rtfEscape(u"\u2212\u03B1\uFFFD"), "\\u8722?\\u945?\\u-3?");
  EXPECT_EQ(base::rtfEscape(u"\t\x7F\x80"), "\\u9?\\u127?\\u128?");
  EXPECT_EQ(base::rtfEscape(std::u16string(1, u'\0')), "\\u0?");
  EXPECT_EQ(base::rtfEscape(u"\U0001F600"), "\\u-10179?\\u-8704?");
  EXPECT_EQ(base::rtfEscape(u""), "");
}

}  // namespace
