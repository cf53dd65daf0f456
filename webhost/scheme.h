// The "tessuro" URI scheme of the web view: "tessuro://app/" serves the reader page's files,
// "tessuro://doc/" the root of the open document, so its pictures and links resolve.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace webhost {

inline constexpr const char* kScheme = "tessuro";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kDocumentHost = "doc";

struct SchemeFile {
  std::filesystem::path path;    // the file to answer with
  std::string contentType;       // its media type
  bool allowCrossOrigin = false; // answer with "Access-Control-Allow-Origin: *"
};

// The file a request for uri names: the host picks the folder (app: appFolder; doc:
// documentRoot, none while it is empty), the path is percent-decoded to bytes and may not leave
// that folder (".." segments, encoded or not, and NUL are refused). Query and fragment are
// ignored. Nothing for anything else; whether the file exists is for the caller to find out.
std::optional<SchemeFile> resolveSchemeRequest(std::string_view uri, const std::filesystem::path& appFolder,
                                               const std::filesystem::path& documentRoot);

// A regular file opened for reading; the descriptor is closed with the object unless released.
class OpenFile {
public:
  OpenFile(int descriptor, std::int64_t size) : descriptor_(descriptor), size_(size) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int descriptor() const { return descriptor_; }
  std::int64_t size() const { return size_; }
  int release();  // the caller closes the descriptor from now on

private:
  int descriptor_;
  std::int64_t size_;
};

// Opens a file the scheme may answer with: only a regular file. A device (/dev/zero, endless)
// or a FIFO (whose open would block) is refused like a missing file, without blocking. The
// check is made on the opened descriptor, so the file cannot be swapped between check and read.
std::optional<OpenFile> openRegularFile(const std::filesystem::path& path);

// The answer of the document host for a file: the host serves pictures only, because its root
// reaches every file of the machine and the page's exports embed what it serves.
struct DocumentAnswer {
  int status = 404;                // 200, 403 (refused) or 404 (missing)
  std::string contentType;         // for 200: the type the first bytes show
  std::optional<OpenFile> file;    // for 200: opened and positioned at its start
};

// 200 only for a regular file outside /proc, /sys and /dev (checked on the opened file, so
// a link does not get around it) whose first bytes are a picture format the page can show;
// 404 when it does not exist, 403 for everything else.
DocumentAnswer answerDocumentFile(const std::filesystem::path& path);

// The picture type the first bytes of a file show (PNG, JPEG, GIF, WebP, BMP, ICO, AVIF, SVG
// whose root element is svg); nothing for anything else.
std::optional<std::string> sniffPictureType(std::string_view head);

// Whether the path lies under /proc, /sys or /dev.
bool isSystemPath(const std::filesystem::path& path);

// The media type for a file name's extension (case-insensitive); "application/octet-stream"
// for unknown ones.
std::string contentType(const std::filesystem::path& file);

}  // namespace webhost
