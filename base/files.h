// File services of the shell: the one routine that writes files, and the stamp the file
// watch compares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct WriteOptions {
  // false: the bytes are not flushed to disk file by file; a batch calls syncFileSystems once
  // at its end. A killed run still leaves the target whole or untouched.
  bool syncNow = true;
  // Removes the temporaries a killed run left in the target's folder first (a batch does it
  // once per folder instead).
  bool removeLeftovers = true;
};

// Writes bytes to path as a whole. A regular file (new or replaced) gets a temporary file beside
// it, created exclusively and without following links under a name of at most 255 bytes
// ("name.PID.tessuro.tmp", shortened and numbered as needed), written, flushed and renamed over
// the target; a replaced file keeps its permission bits. A symbolic link to a file has its
// target replaced the same way, beside the target (not a link of another user in a shared
// sticky folder). A character device or a pipe (/dev/null, /dev/stdout) is written in place.
// A folder or any other kind of file is refused. Either the target ends up with exactly these
// bytes or a std::runtime_error with the Spanish message and reason is thrown, the target is
// unchanged and no temporary file remains.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, const WriteOptions& options = {});

// Removes the temporary files of writeFileAtomically that a killed run left in folder: names of
// its form whose process is gone and which no writer holds. Returns how many went.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder);

// The temporary name for a target name, writer process and attempt: within 255 bytes, cut
// at a character boundary.
std::string temporaryNameFor(std::string_view name, long pid, unsigned attempt);

// Flushes to disk every file system holding one of these folders, each once.
void syncFileSystems(const std::vector<std::filesystem::path>& folders);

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
