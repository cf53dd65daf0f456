// Reading a Markdown document from disk: the size limit and the decoding every reader of
// documents shares (the window and the converter).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/error_text.h"

namespace base {

inline constexpr std::uint64_t kMaxDocumentBytes = 50'000'000;

// A document that could not be opened: what() is the general text, reason says why.
struct DocumentOpenError : FileError {
  explicit DocumentOpenError(std::string why) : FileError("No se pudo abrir el archivo.", why), reason(std::move(why)) {}
  std::string reason;  // in Spanish and lower case: "no existe", "es una carpeta"…
};

// Reads and decodes a whole document to UTF-8. Only regular files are read (a folder, FIFO or
// device is refused before it can block). Throws std::runtime_error with the Spanish message
// (DocumentOpenError when the file cannot be opened).
std::string readDocumentText(const std::filesystem::path& path);

// The decoding of readDocumentText: UTF-16 with either byte-order mark, UTF-8 with or without
// its mark, Windows-1252 otherwise. The result is always valid UTF-8.
std::string decodeDocumentBytes(std::string_view bytes);

}  // namespace base
