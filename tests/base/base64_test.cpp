/*
 * Checks base64 in both directions against known pairs, then the decoder's limits: it stops at the
 * first '=', does without missing padding and refuses characters outside the standard alphabet.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/base64.h"

namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\0", 3), "//4A"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base::base64(bytes), text) << text;
    EXPECT_EQ(base::decodeBase64(text), bytes) << text;
  }
}

TEST(Base64, DecodesStandardAlphabetUntilPadding) {
  // "QUJ" carries 18 bits: 16 make "AB" and 2 are left over.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"}, {"QUI=garbage!", "AB"}, {"+/+/", "\xFB\xFF\xBF"},
      {"QUJ", "AB"},  // leftover bits dropped
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(base::decodeBase64(text), bytes) << text;
  for (const char* bad : {"QU JD", "QUJD\n", "QU-D", "QU_D", "Q\xC3\xA9"}) {
    EXPECT_FALSE(base::decodeBase64(bad)) << bad;
  }
}

}  // namespace
