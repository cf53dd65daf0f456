// Arbitrary bytes to the RTF reader, then the layout: every page is measured (pagination must
// end) and the first one is painted.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <pango/pangocairo.h>

#include "native/pagination.h"
#include "native/rich_text_view.h"

// Fontconfig keeps its caches until exit, and Pango loses a few bytes when a font map is
// replaced (below); neither is a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Pango caches every font family it is asked for; fuzzed documents name endless new ones.
  static int runs = 0;
  if (++runs % 256 == 0) pango_cairo_font_map_set_default(nullptr);
  native::RichEdit control;
  try {
    native::streamRtf(control, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  const native::DeviceContext screen;
  constexpr native::PageLayout small{{100, 100, 3000, 3000}, {0, 0, 3100, 3100}, {200, 200}};
  try {
    const std::vector<native::PageRange> pages = native::measurePages(control, screen, small);
    for (const native::PageRange& p : pages)
      if (p.end <= p.start || p.end > control.textLength()) __builtin_trap();
  } catch (const native::PageFailure&) {
  }
  native::renderPage(control, screen, small, 0);
  return 0;
}
