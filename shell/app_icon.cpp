/*
 * Draws the icon with cairo from filled shapes laid one over the other, and renders the same
 * drawing to PNG bytes in memory. The drawing scales itself and leaves the context's state as it
 * found it, so it can go straight onto a widget or an image.
 */
#include "shell/app_icon.h"

#include <cairo.h>
#include <memory>
#include <stdexcept>

#include "shell/drawing.h"

void drawAppIcon(cairo_t* cr, double size) {
  cairo_save(cr);
  // At size 64 the factor is 2, so the page's left edge at 9 lands on 18.
  cairo_scale(cr, size / 32.0, size / 32.0);  // designed on a 32-unit grid
  roundedRectangle(cr, 1, 1, 30, 30, 7);
  setSourceColour(cr, colour::kAccent);
  cairo_fill(cr);

  // The page, with its top-right corner folded.
  cairo_move_to(cr, 9, 6);
  cairo_line_to(cr, 19, 6);
  cairo_line_to(cr, 24, 11);
  cairo_line_to(cr, 24, 26);
  cairo_line_to(cr, 9, 26);
  cairo_close_path(cr);
  setSourceColour(cr, colour::kWhite);
  cairo_fill(cr);
  // The flap shares the slanted edge from (19, 6) to (24, 11) with the page, so the two meet
  // without a gap.
  cairo_move_to(cr, 19, 6);
  cairo_line_to(cr, 19, 11);
  cairo_line_to(cr, 24, 11);
  cairo_close_path(cr);
  setSourceColour(cr, colour::kSidebar);
  cairo_fill(cr);

  // Lines of text in the accent colour, the last one shorter.
  setSourceColour(cr, colour::kAccent);
  cairo_rectangle(cr, 12, 13, 9, 2);
  cairo_rectangle(cr, 12, 17, 9, 2);
  cairo_rectangle(cr, 12, 21, 6, 2);
  cairo_fill(cr);
  cairo_restore(cr);
}

std::string appIconPng(int size) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  drawAppIcon(cr.get(), size);
  cairo_surface_flush(surface.get());
  std::string png;
  // Cairo hands over the PNG in pieces; closure is the address of png, passed in the call below.
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  // A surface that could not be created also ends here, because cairo keeps its error status and
  // returns it on writing.
  if (cairo_surface_write_to_png_stream(surface.get(), append, &png) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("No se pudo dibujar el icono.");
  return png;
}
