#include "convert/document.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/document_file.h"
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
      return md::writeDocx(document, &images, {.compress = true, .shareMedia = true, .formulas = &formulas});
    case Format::Html: return md::writeHtml(document, &images, title, &formulas);
    case Format::Rtf: return md::writeRtf(document, &images, kRtfWidth, &formulas, md::RtfUse::File).rtf;
    case Format::Pdf: {
      Pdf pdf = pdfOf(document, images, title);
      for (std::string& w : pdf.warnings) warnings.push_back({0, std::move(w)});
      return std::move(pdf.bytes);
    }
  }
  return {};
}

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("No se pudo escribir en la salida estándar.");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void writeOutput(const fs::path& output, std::string_view bytes) {
  const std::string shown = base::sanitizeUtf8(output.native());
  std::error_code error;
  fs::create_directories(output.parent_path(), error);
  if (error) throw std::runtime_error("No se pudo crear la carpeta de «" + shown + "»: " + error.message() + ".");
  try {
    base::writeFileAtomically(output, bytes);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("«" + shown + "»: " + e.what());
  }
}

}  // namespace

std::vector<Warning> convertDocument(const Job& job, bool strict) {
  const std::string text = base::readDocumentText(job.input);
  md::Document document = md::parse(text);
  md::ImageCache images(job.input);
  // Each formula is parsed once: the warnings and the writers read the same trees.
  const md::Formulas formulas(document);
  const WarningChecks checks{[&](std::string_view src) { return !md::imageFor(&images, src).png.empty(); },
                             [&](const md::Node& span) { return formulas.tree(span) != nullptr; }};
  std::vector<Warning> warnings = findWarnings(document, text, checks);
  if (strict && !warnings.empty()) return warnings;
  const std::string bytes = render(job, document, images, formulas, warnings);
  if (strict && !warnings.empty()) return warnings;
  if (job.output == "-")
    writeStandardOutput(bytes);
  else
    writeOutput(job.output, bytes);
  return warnings;
}

}  // namespace convert
