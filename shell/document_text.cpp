/*
 * Turns a document's text into its status line: one pass over the bytes counts words, and the
 * count gives the minutes.
 */
#include "shell/document_text.h"

#include <algorithm>

std::uint64_t countWords(std::string_view text) {
  std::uint64_t words = 0;
  bool inWord = false;
  for (char c : text) {
    // The cast keeps UTF-8 bytes from 0x80 up inside words where char is signed.
    const bool wordByte = static_cast<unsigned char>(c) >= 0x21;
    words += wordByte && !inWord;
    inWord = wordByte;
  }
  return words;
}

std::uint64_t readingMinutes(std::uint64_t words) {
  // 220 words give 1 minute and 221 give 2; zero words are raised to 1.
  return std::max<std::uint64_t>(1, (words + kWordsPerMinute - 1) / kWordsPerMinute);
}

std::string documentStatusText(std::uint64_t words) {
  return std::to_string(words) + " palabras  ·  " + std::to_string(readingMinutes(words)) +
         " min de lectura  ·  Actualización automática";
}
