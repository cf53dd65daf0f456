/*
 * Sets colour and path on a Cairo context; filling or stroking is left to the caller.
 */
#include "shell/drawing.h"

#include <cairo.h>
#include <cmath>

void setSourceColour(cairo_t* cr, Colour colour) {
  cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  constexpr double kQuarter = M_PI / 2;
  // Keeps Cairo from drawing a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  // The corners run clockwise from the top right; Cairo joins consecutive arcs with the straight
  // sides.
  cairo_arc(cr, x + width - radius, y + radius, radius, -kQuarter, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, kQuarter);
  cairo_arc(cr, x + radius, y + height - radius, radius, kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + radius, y + radius, radius, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
}
