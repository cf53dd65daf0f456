#include "base/document_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_text.h"
#include "base/file_descriptor.h"
#include "base/utf.h"
#include "base/windows1252.h"

namespace base {
namespace {

bool readExactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return toUtf8(units);
}

// True when every sequence is well formed. ASCII runs are skipped eight bytes at a time, the
// rest goes through the shared decoder, which reports ill-formed input as U+FFFD.
bool isValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    if (pos + 8 <= size) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + pos, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    const std::size_t start = pos;
    if (nextCodePoint(text, pos) == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

}  // namespace

std::string decodeDocumentBytes(std::string_view bytes) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return utf16ToUtf8(bytes.substr(2), false);
    if (b0 == 0xFE && b1 == 0xFF) return utf16ToUtf8(bytes.substr(2), true);
  }
  // A lone FE or FF start goes through the same branches as any other text, so the result is
  // valid UTF-8 and can always be sent to the page.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (isValidUtf8(bytes)) return std::string(bytes);
  return windows1252ToUtf8(bytes);
}

std::string readDocumentText(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is refused just below.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0) throw DocumentOpenError(errnoText(errno));
  if (S_ISDIR(info.st_mode)) throw DocumentOpenError(errnoText(EISDIR));
  if (!S_ISREG(info.st_mode)) throw DocumentOpenError("no es un archivo normal, sino un dispositivo o una tubería");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > kMaxDocumentBytes) throw std::runtime_error("El archivo supera el límite de 50 MB.");
  std::string bytes(size, '\0');
  errno = 0;
  if (size > 0 && !readExactly(file.get(), bytes.data(), bytes.size()))
    throw FileError("No se pudo leer el archivo completo.", errno ? errnoText(errno) : "se acortó mientras se leía");
  return decodeDocumentBytes(bytes);
}

}  // namespace base
