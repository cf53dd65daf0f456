#include "md/math/classify.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "md/math/parser.h"
#include "md/math/serialize.h"

namespace {

std::string outcome(const char* formula) {
  try {
    return md::math::mathml(*md::math::Parser(formula).parse());
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

// Restores the process locale whatever the test does.
class LocaleGuard {
public:
  LocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
  std::string saved_;
};

// The C library classifies "é" and "α" as letters only in a UTF-8 locale; the formula engine
// must give the same result in both.
TEST(MathClassify, SameResultInTheCAndUtf8Locales) {
  const LocaleGuard guard;
  const char* formulas[] = {"é", "α", "\\é", "\\alphaé", "a\u3000b", "a\u00A0b"};
  const char* expected[] = {"<mi>é</mi>",
                            "<mi>α</mi>",
                            "Comando LaTeX no compatible: é",
                            "Comando LaTeX no compatible: alphaé",
                            "<mrow><mi>a</mi><mi>b</mi></mrow>",
                            "<mrow><mi>a</mi><mo>\u00A0</mo><mi>b</mi></mrow>"};
  for (const char* locale : {"C", "C.UTF-8", "C"}) {
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
    const bool utf8 = std::string(locale) != "C";
    ASSERT_EQ(std::iswalpha(0xE9) != 0, utf8) << "the C library should differ between the locales";
    for (std::size_t i = 0; i < std::size(formulas); ++i) {
      EXPECT_EQ(outcome(formulas[i]), expected[i]) << "locale " << locale << ", formula " << formulas[i];
    }
  }
}

// The fixed tables agree with the C library's full Unicode classification of the BMP.
// After a C library update that changes letters, run md/math/make_letters.py again.
TEST(MathClassify, TablesMatchTheUtf8LocaleOfTheCLibrary) {
  const LocaleGuard guard;
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto unit = static_cast<char16_t>(c);
    ASSERT_EQ(md::math::isLetter(unit), std::iswalpha(c) != 0) << std::hex << "U+" << unsigned(c);
    ASSERT_EQ(md::math::isDigit(unit), std::iswdigit(c) != 0) << std::hex << "U+" << unsigned(c);
    ASSERT_EQ(md::math::isSpace(unit), std::iswspace(c) != 0) << std::hex << "U+" << unsigned(c);
  }
  EXPECT_FALSE(md::math::isLetter(0xD835));  // half of a surrogate pair
}

}  // namespace
