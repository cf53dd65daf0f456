// Decoding of embedded pictures (packed device-independent bitmaps, PNG, JPEG) for painting.
#pragma once

#include <cairo.h>

#include <memory>

#include "native/text_model.h"

namespace native {

using Surface = std::shared_ptr<cairo_surface_t>;

// The picture as an image surface, or null when its bytes cannot be decoded.
Surface decodePicture(const Picture& picture);

}  // namespace native
