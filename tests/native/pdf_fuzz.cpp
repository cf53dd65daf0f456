// Arbitrary Markdown through the RTF writer and the control into a PDF on small pages: links
// and headings are placed with the boxes of the layout, which must never point outside it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <pango/pangocairo.h>

#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "native/pdf_document.h"
#include "native/rich_text_view.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;  // a few pages are enough; long inputs only slow the search
  static int runs = 0;
  if (++runs % 256 == 0) pango_cairo_font_map_set_default(nullptr);
  try {
    md::Document document = md::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    md::ImageCache images;
    md::RtfText written = md::writeRtf(document, &images, 2900);
    native::RichEdit control;
    native::streamRtf(control, written.rtf);
    native::mapPositions(control, written, document);
    native::PdfOutline outline;
    for (const md::RtfText::Link& l : written.links) outline.links.push_back({l.start, l.end, l.href});
    for (const md::Heading& h : document.headings)
      outline.headings.push_back({h.text, h.id, h.level, static_cast<std::int32_t>(h.position)});
    constexpr native::PageLayout small{{100, 100, 3000, 3000}, {0, 0, 3100, 3100}, {200, 200}};
    native::writePdf(control, outline, small);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
