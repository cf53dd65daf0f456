#include "native/pagination.h"

namespace native {

std::vector<PageRange> measurePages(RichEdit& control, const DeviceContext&, const PageLayout& layout) {
  // Measuring needs no device: the layout works in twips, unhinted, so it is the same for
  // every device it is later drawn on.
  const std::int32_t total = control.textLength();
  std::vector<PageRange> pages;
  struct Release {
    RichEdit& control;
    ~Release() { control.releaseFormatting(); }
  } release{control};
  for (std::int32_t start = 0; start < total;) {
    const std::int32_t end = control.formatRange(start, layout.area, nullptr);
    if (end <= start) throw PageFailure("paginación");
    pages.push_back({start, end});
    if (pages.size() > pageLimit) throw PageFailure("paginación finita");
    start = end;
  }
  return pages;
}

RenderedPage renderPage(RichEdit& control, const DeviceContext& referenceDc, const PageLayout& layout,
                        std::int32_t start) {
  RenderedPage out;
  out.bitmap = Bitmap(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.bitmap.width, layout.bitmap.height),
                      cairo_surface_destroy);
  cairo_t* cr = cairo_create(out.bitmap.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const double scale = referenceDc.dpi / 1440.0;  // twips to device pixels
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -layout.page.left, -layout.page.top);
  out.end = control.formatRange(start, layout.area, cr);
  cairo_destroy(cr);
  control.releaseFormatting();
  return out;
}

std::string encodePng(const Bitmap& bitmap) {
  std::string png;
  cairo_surface_write_to_png_stream(
      bitmap.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  return png;
}

}  // namespace native
