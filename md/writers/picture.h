// Decoding and encoding of picture bytes (gdk-pixbuf, and libtiff for TIFF).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace md {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Decodes PNG, JPEG, GIF (first frame), BMP or TIFF, recognised by their signature bytes;
// anything else, a corrupt or truncated file, or a picture with no pixels or more than
// kMaxImagePixels gives null (and, when asked, the declared width x height in refusedPixels).
// Pixels come out as 8-bit RGB or straight (unpremultiplied) RGBA.
Pixbuf decodePicture(std::string_view bytes, std::uint64_t* refusedPixels = nullptr);

// TIFF through libtiff; same contract as decodePicture.
Pixbuf decodeTiff(std::string_view bytes, std::uint64_t* refusedPixels = nullptr);

// PNG or JPEG file bytes, which every output format embeds as they are.
bool isPng(std::string_view bytes);
bool isJpeg(std::string_view bytes);

// PNG file bytes of a decoded picture; empty on failure.
std::string encodePng(GdkPixbuf* pixbuf);

// 40-byte bitmap information header followed by 24-bit bottom-up BGR rows, each padded to a
// multiple of 4 bytes, with transparent pixels composited over white.
std::string whiteBitmap(GdkPixbuf* pixbuf);

}  // namespace md
