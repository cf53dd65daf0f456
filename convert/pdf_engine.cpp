/*
 * Calls the PDF library through its C entry point and turns the malloc'ed results into a Pdf or an
 * exception.
 */
#include "convert/pdf_engine.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "convert/engine_library.h"
#include "convert/pdf_engine_abi.h"

namespace convert {

Pdf pdfOf(const md::Document& document, md::ImageCache& images, const md::Formulas& formulas, const std::string& title) {
  char* bytes = nullptr;
  char* warnings = nullptr;
  char* error = nullptr;
  std::size_t size = 0;
  const auto engine = reinterpret_cast<TessuroPdfFunction>(engineEntry(tessuroPdfLibrary, tessuroPdfSymbol));
  const int done = engine(&document, &images, &formulas, title.c_str(), &bytes, &size, &warnings, &error);
  // Ownership is taken before the result is looked at, so the buffers are freed when something
  // below throws too. runtime_error copies the message before ownError goes.
  const std::unique_ptr<char, decltype(&std::free)> ownBytes(bytes, std::free), ownWarnings(warnings, std::free),
      ownError(error, std::free);
  if (!done) throw std::runtime_error(error ? error : "No se pudo componer el PDF.");
  Pdf out{std::string(bytes, size), {}};
  // "A\nB\n" gives "A" and "B": the last line feed leaves rest empty, so no empty warning follows.
  for (std::string_view rest = warnings ? warnings : ""; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    out.warnings.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return out;
}

}  // namespace convert
