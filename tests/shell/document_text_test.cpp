/*
 * Checks how the bytes of a file become UTF-8 text, which files are refused, and how words and
 * reading time follow from the text. Decoding runs on strings in memory, while limits and refusals
 * need real files. The cases fix the order of decoding: a UTF-16 mark selects UTF-16, a UTF-8 mark
 * is dropped, and what remains is kept if it is valid UTF-8 and otherwise read as Windows-1252.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakes.h"
#include "shell/document_text.h"

namespace {

using std::string_literals::operator""s;

// Bytes and text are std::string so they can hold NULs; a literal with a NUL inside needs the s
// suffix, or it would end at the first one.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(DocumentText, DecodesEveryEncoding) {
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xFE"
  // joined to "A" would be one escape. In the pair case, D83D and DE00 combine to U+1F600, the
  // four bytes expected. In the odd case the five bytes after the mark give two units, and the
  // last byte is dropped.
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"plain UTF-8", "# Título\n", "# Título\n"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF# Título\n", "# Título\n"},
      {"only the UTF-8 mark", "\xEF\xBB\xBF", ""},
      {"UTF-16 LE", "\xFF\xFE" "A\0\xF3\0"s, "Aó"},
      {"UTF-16 LE odd last byte", "\xFF\xFE" "A\0B\0C"s, "AB"},
      {"UTF-16 LE mark alone plus a byte", "\xFF\xFE" "A", ""},
      {"UTF-16 BE with a pair", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"UTF-16 unpaired surrogate", "\xFF\xFE\x00\xD8" "A\0"s, "\xEF\xBF\xBD" "A"},
      {"Windows-1252 letter", "canci\xF3n", "canción"},
      {"Windows-1252 punctuation", "\x80 \x93x\x94 \x85", "€ “x” …"},
      {"Windows-1252 undefined byte is a C1 control", "a\x81", "a\xC2\x81"},
      {"mark then Windows-1252", "\xEF\xBB\xBF\xE9", "é"},
      {"lone FF start is Windows-1252", "\xFF" "a", "ÿa"},
      {"lone FE start is Windows-1252", "\xFE\xFE", "þþ"},
      {"NUL bytes are valid UTF-8", "a\0b"s, "a\0b"s},
      {"literal replacement character stays", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"overlong form is not UTF-8", "\xC0\xAF", "À¯"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decodeDocumentBytes(c.bytes), c.text) << c.name;
  }
}

TEST(DocumentText, SameTextWithAndWithoutUtf8Mark) {
  ScratchFolder folder;
  writeBytes(folder / "a.md", "\xEF\xBB\xBF" "¿Qué?\n");
  writeBytes(folder / "b.md", "¿Qué?\n");
  EXPECT_EQ(readDocumentText(folder / "a.md"), readDocumentText(folder / "b.md"));
}

TEST(DocumentText, SizeLimitIsFiftyMillionBytes) {
  ScratchFolder folder;
  const auto file = folder / "big.md";
  writeBytes(file, "");
  // truncate extends the file with zero bytes, so nothing large is written here. A NUL is valid
  // UTF-8 of one byte, so the text is as long as the file.
  ASSERT_EQ(::truncate(file.c_str(), 50'000'000), 0);
  EXPECT_EQ(readDocumentText(file).size(), 50'000'000u);
  ASSERT_EQ(::truncate(file.c_str(), 50'000'001), 0);
  try {
    readDocumentText(file);
    FAIL() << "a file over the limit was read";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "El archivo supera el límite de 50 MB.");
  }
}

TEST(DocumentText, RefusesWhatIsNotARegularFileAndSaysWhy) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);  // opening it for reading would block
  writeBytes(folder / "privado.md", "# secreto\n");
  ASSERT_EQ(::chmod((folder / "privado.md").c_str(), 0), 0);
  const bool root = ::geteuid() == 0;  // root reads it anyway
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {folder.path(), "es una carpeta"},
      {folder / "fifo", "no es un archivo normal, sino un dispositivo o una tubería"},
      {"/dev/zero", "no es un archivo normal, sino un dispositivo o una tubería"},
      {folder / "missing.md", "no existe"},
      {folder / "missing" / "a.md", "no existe"},
      {folder / "privado.md" / "a.md", "una parte de la ruta no es una carpeta"},
      {folder / "privado.md", root ? "" : "no hay permiso"},
  };
  for (const auto& [path, reason] : cases) {
    // An empty reason marks a case that does not apply to this user.
    if (reason.empty()) continue;
    try {
      readDocumentText(path);
      // ADD_FAILURE lets the loop go on to the remaining paths; FAIL would leave the test.
      ADD_FAILURE() << path << " was read";
    } catch (const base::DocumentOpenError& error) {
      // The message is the same for every refusal; what differs is kept in reason.
      EXPECT_STREQ(error.what(), "No se pudo abrir el archivo.") << path;
      EXPECT_EQ(error.reason, reason) << path;
    }
  }
}

TEST(DocumentText, CountsWordsOnTheSource) {
  // Control bytes such as 01 separate words like a space does, but 7F counts as part of a word.
  // List dashes count too: "- uno" and "- dos" give 4, and the CR LF between them adds no empty
  // word.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"", 0},           {"a b", 2},       {" a ", 1},       {"# Título", 2},
      {"a\tb\nc", 3},    {"a\x01" "b", 2}, {"ñandú", 1},     {"- uno\r\n- dos", 4},
      {"\x7F", 1},       {"   \n\t ", 0},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(countWords(text), words) << text;
}

TEST(DocumentText, ReadingTimeAndStatus) {
  EXPECT_EQ(readingMinutes(0), 1u);
  EXPECT_EQ(readingMinutes(220), 1u);
  EXPECT_EQ(readingMinutes(221), 2u);
  // 220 words make a minute and a started minute counts whole: 1234 / 220 is about 5.6, so 6.
  EXPECT_EQ(documentStatusText(1234), "1234 palabras  ·  6 min de lectura  ·  Actualización automática");
  EXPECT_EQ(documentStatusText(0), "0 palabras  ·  1 min de lectura  ·  Actualización automática");
}

}  // namespace
