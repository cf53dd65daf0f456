// The four formats of the command-line converter and the file extensions that name them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace convert {

enum class Format { Docx, Html, Rtf, Pdf };

// "docx", "html", "rtf" or "pdf", exactly as --to takes them.
std::optional<Format> formatNamed(std::string_view name);

// The format an output file's extension names (.docx, .html, .htm, .rtf, .pdf, any letter case).
std::optional<Format> formatOfExtension(const std::filesystem::path& file);

// The extension a converted file gets: ".docx", ".html", ".rtf" or ".pdf".
std::string_view extensionOf(Format format);

// Whether a file is a Markdown document a folder conversion takes (.md or .markdown).
bool isMarkdownFile(const std::filesystem::path& file);

}  // namespace convert
