// Colours of the text model on a Cairo context.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace native {

inline void setSourceColor(cairo_t* cr, std::int32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace native
