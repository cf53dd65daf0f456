// Reading a document from disk and the figures derived from its text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::uint64_t kMaxDocumentBytes = 50'000'000;
inline constexpr std::uint64_t kWordsPerMinute = 220;

// Reads and decodes a whole document to UTF-8. Only regular files are read (a folder, FIFO or
// device is refused before it can block). Throws std::runtime_error with the Spanish message.
std::string readDocumentText(const std::filesystem::path& path);

// The decoding of readDocumentText: UTF-16 with either byte-order mark, UTF-8 with or without
// its mark, Windows-1252 otherwise. The result is always valid UTF-8.
std::string decodeDocumentBytes(std::string_view bytes);

// Words are runs of bytes from 0x21 up; every lower byte separates them.
std::uint64_t countWords(std::string_view text);

// Reading time at 220 words per minute, rounded up, never below 1.
std::uint64_t readingMinutes(std::uint64_t words);

// "N palabras  ·  M min de lectura  ·  Actualización automática"
std::string documentStatusText(std::uint64_t words);
