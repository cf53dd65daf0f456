// Arbitrary Markdown through the RTF writer and the control into a PDF on small pages: links
// and headings are placed with the boxes of the layout, which must never point outside it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <pango/pangocairo.h>

#include "native/pdf_document.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;  // a few pages are enough; long inputs only slow the search
  static int runs = 0;
  if (++runs % 256 == 0) pango_cairo_font_map_set_default(nullptr);
  try {
    constexpr native::PageLayout small{{100, 100, 3000, 3000}, {0, 0, 3100, 3100}, {200, 200}};
    native::markdownPdf(std::string_view(reinterpret_cast<const char*>(data), size), {}, "fuzz", small);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
