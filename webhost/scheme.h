// The "tessuro" URI scheme of the web view: "tessuro://app/" serves the reader page's files,
// "tessuro://doc/" the root of the open document, so its pictures and links resolve.
#pragma once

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
// documentRoot, none while it is empty), the path is percent-decoded as UTF-8 and may not leave
// that folder (".." segments, encoded or not, and NUL are refused). Query and fragment are
// ignored. Nothing for anything else; whether the file exists is for the caller to find out.
std::optional<SchemeFile> resolveSchemeRequest(std::string_view uri, const std::filesystem::path& appFolder,
                                               const std::filesystem::path& documentRoot);

// The media type for a file name's extension (case-insensitive); "application/octet-stream"
// for unknown ones.
std::string contentType(const std::filesystem::path& file);

}  // namespace webhost
