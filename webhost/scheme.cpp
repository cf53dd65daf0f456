#include "webhost/scheme.h"

#include <cerrno>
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

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// An ISO media file ("ftyp" box) whose major or compatible brands name AVIF.
bool isAvif(std::string_view head) {
  if (head.size() < 16 || head.substr(4, 4) != "ftyp") return false;
  const std::size_t box = std::min<std::size_t>(bigEndian32(head, 0), head.size());
  for (std::size_t at = 8; at + 4 <= box; at += 4) {
    if (at == 12) continue;  // the minor version
    const std::string_view brand = head.substr(at, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An XML text whose root element is "svg" (with or without a prefix), after an optional
// byte order mark, declaration, comments, processing instructions and document type.
bool isSvg(std::string_view text) {
  if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  while (true) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    std::string_view end;
    if (startsWith(text, "<?")) end = "?>";
    else if (startsWith(text, "<!--")) end = "-->";
    else if (startsWith(text, "<!")) end = ">";
    else break;
    std::size_t from = 0;
    // A document type's internal subset holds the ">" of its own declarations.
    if (end == ">" && text.find('[') < text.find('>')) from = text.find(']');
    const std::size_t close = from == std::string_view::npos ? from : text.find(end, from);
    if (close == std::string_view::npos) return false;
    text.remove_prefix(close + end.size());
  }
  if (!startsWith(text, "<")) return false;
  std::size_t nameEnd = 1;
  while (nameEnd < text.size() && !isSpace(text[nameEnd]) && text[nameEnd] != '>' && text[nameEnd] != '/') ++nameEnd;
  if (nameEnd == text.size()) return false;
  std::string_view name = text.substr(1, nameEnd - 1);
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == "svg";
}

}  // namespace

std::optional<std::string> sniffPictureType(std::string_view head) {
  if (startsWith(head, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith(head, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return "image/gif";
  if (head.size() >= 12 && startsWith(head, "RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (head.size() >= 18 && startsWith(head, "BM")) {
    // The size of the header that follows the file header tells a bitmap from a text.
    const std::uint32_t header = littleEndian32(head, 14);
    if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124)
      return "image/bmp";
  }
  if (head.size() >= 6 && startsWith(head, std::string_view("\0\0\1\0", 4)) && (head[4] != 0 || head[5] != 0))
    return "image/x-icon";
  if (isAvif(head)) return "image/avif";
  if (isSvg(head)) return "image/svg+xml";
  return std::nullopt;
}

bool isSystemPath(const std::filesystem::path& path) {
  const std::filesystem::path normal = path.lexically_normal();
  auto part = normal.begin();
  if (part == normal.end() || *part != "/") return false;
  ++part;
  return part != normal.end() && (*part == "proc" || *part == "sys" || *part == "dev");
}

DocumentAnswer answerDocumentFile(const std::filesystem::path& path) {
  DocumentAnswer answer;
  answer.status = 403;
  if (isSystemPath(path)) return answer;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR) answer.status = 404;
    return answer;
  }
  OpenFile file(descriptor, 0);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return answer;
  // Where the opened file really lies, whatever links led there.
  char real[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = ::readlink(self.c_str(), real, sizeof real);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof real ||
      isSystemPath(std::filesystem::path(std::string(real, static_cast<std::size_t>(length)))))
    return answer;
  std::string head(4096, '\0');
  const ssize_t read = ::pread(descriptor, head.data(), head.size(), 0);
  if (read <= 0) return answer;
  head.resize(static_cast<std::size_t>(read));
  std::optional<std::string> type = sniffPictureType(head);
  if (!type) return answer;
  answer.status = 200;
  answer.contentType = std::move(*type);
  answer.file.emplace(file.release(), static_cast<std::int64_t>(status.st_size));
  return answer;
}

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
  const std::optional<std::string> decoded = base::percentDecode(path, base::PercentBytes::Bytes);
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
