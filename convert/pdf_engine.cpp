#include "convert/pdf_engine.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "convert/engine_library.h"
#include "convert/pdf_engine_abi.h"

namespace convert {

std::string pdfOf(const md::Document& document, md::ImageCache& images, const std::string& title) {
  char* bytes = nullptr;
  char* error = nullptr;
  std::size_t size = 0;
  const auto engine = reinterpret_cast<TessuroPdfFunction>(engineEntry(tessuroPdfLibrary, tessuroPdfSymbol));
  const int done = engine(&document, &images, title.c_str(), &bytes, &size, &error);
  const std::unique_ptr<char, decltype(&std::free)> ownBytes(bytes, std::free), ownError(error, std::free);
  if (!done) throw std::runtime_error(error ? error : "No se pudo componer el PDF.");
  return std::string(bytes, size);
}

}  // namespace convert
