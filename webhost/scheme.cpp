#include "webhost/scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/percent.h"

namespace webhost {

namespace {

// Joins the decoded path's segments under folder; nothing when a segment would climb out.
std::optional<std::filesystem::path> underFolder(const std::filesystem::path& folder, std::string_view decoded) {
  std::filesystem::path result = folder;
  std::size_t start = 0;
  while (start <= decoded.size()) {
    const std::size_t end = std::min(decoded.find('/', start), decoded.size());
    const std::string_view segment = decoded.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") result /= std::filesystem::path(std::string(segment));
    start = end + 1;
  }
  return result;
}

}  // namespace

std::optional<SchemeFile> resolveSchemeRequest(std::string_view uri, const std::filesystem::path& appFolder,
                                               const std::filesystem::path& documentRoot) {
  const std::string prefix = std::string(kScheme) + "://";
  if (!uri.starts_with(prefix)) return std::nullopt;
  uri.remove_prefix(prefix.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string host = base::lowerAscii(std::string(uri.substr(0, slash)));
  std::string_view path = uri.substr(slash + 1);
  path = path.substr(0, path.find_first_of("?#"));

  const bool app = host == kAppHost;
  const std::filesystem::path& folder = app ? appFolder : documentRoot;
  if ((!app && host != kDocumentHost) || folder.empty()) return std::nullopt;
  const std::optional<std::string> decoded = base::percentDecode(path, base::PercentBytes::Utf8);
  if (!decoded) return std::nullopt;
  std::optional<std::filesystem::path> file = underFolder(folder, *decoded);
  if (!file || *file == folder) return std::nullopt;
  return SchemeFile{*file, contentType(*file), !app};
}

OpenFile::~OpenFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

OpenFile::OpenFile(OpenFile&& other) noexcept : descriptor_(other.release()), size_(other.size_) {}

int OpenFile::release() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

std::optional<OpenFile> openRegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes nothing for the
  // reads of a regular file.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  OpenFile file(descriptor, 0);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return OpenFile(file.release(), static_cast<std::int64_t>(status.st_size));
}

std::string contentType(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes = {{
      {".html", "text/html"},         {".htm", "text/html"},          {".xhtml", "application/xhtml+xml"},
      {".js", "text/javascript"},     {".mjs", "text/javascript"},    {".css", "text/css"},
      {".json", "application/json"},  {".txt", "text/plain"},         {".md", "text/plain"},
      {".xml", "application/xml"},    {".svg", "image/svg+xml"},      {".png", "image/png"},
      {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},        {".gif", "image/gif"},
      {".webp", "image/webp"},        {".avif", "image/avif"},        {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},       {".tif", "image/tiff"},         {".tiff", "image/tiff"},
      {".woff", "font/woff"},         {".woff2", "font/woff2"},       {".ttf", "font/ttf"},
      {".otf", "font/otf"},           {".mp4", "video/mp4"},          {".webm", "video/webm"},
  }};
  const std::string extension = base::lowerAscii(file.extension().string());
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace webhost
