// Reading a document from disk (in base/, shared with the converter) and the figures derived
// from its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/document_file.h"

using base::decodeDocumentBytes;
using base::kMaxDocumentBytes;
using base::readDocumentText;

inline constexpr std::uint64_t kWordsPerMinute = 220;

// Words are runs of bytes from 0x21 up; every lower byte separates them.
std::uint64_t countWords(std::string_view text);

// Reading time at 220 words per minute, rounded up, never below 1.
std::uint64_t readingMinutes(std::uint64_t words);

// "N palabras  ·  M min de lectura  ·  Actualización automática"
std::string documentStatusText(std::uint64_t words);
