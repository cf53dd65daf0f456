// The PDF engine library: the native layout's PDF behind a C entry point.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "convert/pdf_engine_abi.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "native/pdf_document.h"

namespace {

// The caller releases the result with std::free, so it must come from malloc. Lack of memory gives
// null and no exception, which lets the handlers below use it.
char* copy(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessuroPdf(const void* document, void* images, const void* formulas, const char* title,
                                                                   char** bytes, size_t* size, char** warnings,
                                                                   char** error) {
  try {
    const native::PdfFile out =
        native::documentPdf(*static_cast<const md::Document*>(document), static_cast<md::ImageCache*>(images),
                            static_cast<const md::Formulas*>(formulas), title);
    std::string lines;
    // pdfOf splits at the line feeds, so a warning that held one itself would arrive as two.
    for (const std::string& w : out.warnings) lines += w + '\n';
    *warnings = lines.empty() ? nullptr : copy(lines);
    // Null also stands for no warnings, so lines tells a failed copy from that case.
    if (!lines.empty() && !*warnings) throw std::bad_alloc();
    *bytes = static_cast<char*>(std::malloc(out.bytes.size() ? out.bytes.size() : 1));
    if (!*bytes) {
      // pdfOf frees the warnings pointer even after a 0, so it must be null once the text is freed
      // here.
      std::free(*warnings);
      *warnings = nullptr;
      throw std::bad_alloc();
    }
    std::memcpy(*bytes, out.bytes.data(), out.bytes.size());
    *size = out.bytes.size();
    return 1;
  } catch (const std::bad_alloc&) {
    *error = copy("No hay memoria suficiente para componer el PDF.");
  } catch (const std::exception& e) {
    *error = copy(e.what());
  }
  // Reached from the handlers alone. *error is null if even the message found no memory, and pdfOf
  // then uses its own text.
  return 0;
}
