/*
 * Maps format names and file extensions to Format values and back; extensions are compared in
 * lower case, while names must match exactly.
 */
#include "convert/format.h"

#include <string>

#include "base/ascii.h"

namespace convert {
namespace {

// Takes the last extension only, with its dot: "a.b.MD" gives ".md", and a file named just ".docx"
// gives "".
std::string lowerExtension(const std::filesystem::path& file) { return base::lowerAscii(file.extension().string()); }

}  // namespace

std::optional<Format> formatNamed(std::string_view name) {
  if (name == "docx") return Format::Docx;
  if (name == "html") return Format::Html;
  if (name == "rtf") return Format::Rtf;
  if (name == "pdf") return Format::Pdf;
  return std::nullopt;
}

std::optional<Format> formatOfExtension(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  if (ext == ".docx") return Format::Docx;
  // ".htm" is read as Html, but extensionOf gives ".html" for new files.
  if (ext == ".html" || ext == ".htm") return Format::Html;
  if (ext == ".rtf") return Format::Rtf;
  if (ext == ".pdf") return Format::Pdf;
  return std::nullopt;
}

std::string_view extensionOf(Format format) {
  switch (format) {
    case Format::Docx: return ".docx";
    case Format::Html: return ".html";
    case Format::Rtf: return ".rtf";
    case Format::Pdf: return ".pdf";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

bool isMarkdownFile(const std::filesystem::path& file) {
  const std::string ext = lowerExtension(file);
  return ext == ".md" || ext == ".markdown";
}

}  // namespace convert
