#include "convert/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/document_file.h"
#include "base/error_text.h"
#include "base/files.h"
#include "base/utf.h"
#include "convert/pdf_engine.h"
#include "convert/warnings.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "md/writers/word.h"

namespace convert {
namespace {

namespace fs = std::filesystem;

// The text width of the RTF file: an A4 page with Word's default margins of one inch.
constexpr std::int32_t kRtfWidth = 11906 - 2 * 1440;

// The output's bytes; what only the writing finds joins warnings.
std::string render(const Job& job, md::Document& document, md::ImageCache& images, const md::Formulas& formulas,
                   std::vector<Warning>& warnings) {
  const std::string title = base::sanitizeUtf8(job.input.stem().native());
  switch (job.format) {
    case Format::Docx:
      return md::writeDocx(document, &images,
                           {.compress = true, .shareMedia = true, .shareNumbering = true, .shareLinks = true, .formulas = &formulas});
    case Format::Html: return md::writeHtml(document, &images, title, &formulas);
    case Format::Rtf: return md::writeRtf(document, &images, kRtfWidth, &formulas, md::RtfUse::File).rtf;
    case Format::Pdf: {
      Pdf pdf = pdfOf(document, images, formulas, title);
      std::vector<Warning> found;
      for (std::string& w : pdf.warnings) found.push_back({0, std::move(w)});
      for (Warning& w : groupRepeats(std::move(found))) warnings.push_back(std::move(w));
      return std::move(pdf.bytes);
    }
  }
  return {};
}

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw base::FileError("No se pudo escribir en la salida estándar.", n < 0 ? errno : 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Whether path names the file standard output already writes to (-o /dev/stdout with the
// output redirected to a file): then the bytes go there, as the shell set it up.
bool isStandardOutput(const fs::path& path) {
  struct stat target {}, out {};
  return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && target.st_dev == out.st_dev &&
         target.st_ino == out.st_ino;
}

void writeOutput(const Job& job, std::string_view bytes) {
  if (job.output == "-" || isStandardOutput(job.output)) return writeStandardOutput(bytes);
  const std::string shown = base::sanitizeUtf8(job.output.native());
  std::error_code error;
  fs::create_directories(job.output.parent_path(), error);
  if (error)
    throw std::runtime_error("No se pudo crear la carpeta de «" + shown + "»: " + base::errnoText(error.value()) + ".");
  try {
    base::writeFileAtomically(job.output, bytes, job.write);
  } catch (const base::FileError& e) {
    throw std::runtime_error("«" + shown + "»: " + e.detailed());
  }
}

}  // namespace

std::vector<Warning> convertDocument(const Job& job, bool strict, std::shared_ptr<md::PictureStore> pictures) {
  const std::string text = base::readDocumentText(job.input);
  md::Document document = md::parse(text);
  md::ImageCache images(job.input);
  images.compact = true;
  images.store = std::move(pictures);
  // Each formula is parsed once: the warnings and the writers read the same trees.
  const md::Formulas formulas(document);
  const WarningChecks checks{[&](std::string_view src) -> const md::Image& { return images.get(src); },
                             [&](const md::Node& span) { return formulas.tree(span) != nullptr; }};
  std::vector<Warning> warnings = findWarnings(document, text, checks);
  if (strict && !warnings.empty()) return warnings;
  const std::string bytes = render(job, document, images, formulas, warnings);
  if (strict && !warnings.empty()) return warnings;
  writeOutput(job, bytes);
  return warnings;
}

}  // namespace convert
