// File services of the shell: the one routine that writes files, and the stamp the file
// watch compares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Writes bytes to path as a whole: a temporary file "path.PID.tmp" beside the target is
// written, flushed to disk and renamed over the target, then the folder is flushed. Either the
// target ends up with exactly these bytes or a std::runtime_error with the Spanish message is
// thrown, the target is unchanged and no temporary file remains.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// What the file watch compares: modification time with nanoseconds and the low 32 bits of
// the size.
struct FileStamp {
  std::int64_t writeTime = 0;  // nanoseconds since the epoch
  std::uint32_t sizeLow = 0;
  bool operator==(const FileStamp&) const = default;
};

// Why a file operation failed, in Spanish and in lower case ("no existe", "es una carpeta"…),
// from its errno value.
std::string fileErrorReason(int code);

// The Spanish text of a file-system error, naming the file: what the C++ library's own
// (English) text would say.
std::string fileSystemErrorText(const std::filesystem::filesystem_error& error);

// One stat of path; nothing when it cannot be read.
std::optional<FileStamp> readFileStamp(const std::filesystem::path& path);

}  // namespace base
