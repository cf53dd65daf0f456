// Decoding of embedded pictures (packed device-independent bitmaps, PNG, JPEG) for painting.
#pragma once

#include <cairo.h>

#include <memory>

#include "native/text_model.h"

namespace native {

using Surface = std::shared_ptr<cairo_surface_t>;

// The picture as an image surface, or null when its bytes cannot be decoded. A PNG or JPEG
// larger than maxWidth x maxHeight pixels (0: no bound) is scaled down to fit while decoding:
// a page never shows more than its resolution, and a small file may unpack to a huge picture.
Surface decodePicture(const Picture& picture, int maxWidth = 0, int maxHeight = 0);

}  // namespace native
