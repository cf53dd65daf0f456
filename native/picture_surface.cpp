#include "native/picture_surface.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace native {
namespace {

constexpr std::int64_t maxPixels = 64LL * 1024 * 1024;

std::uint32_t readLe(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

Surface makeSurface(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return Surface(s, cairo_surface_destroy);
}

// A packed DIB: BITMAPINFOHEADER, palette, then rows (bottom-up unless the height is negative).
Surface decodeDib(const std::vector<unsigned char>& b) {
  if (b.size() < 40) return nullptr;
  const std::uint32_t header = readLe(b, 0, 4);
  const auto width = static_cast<std::int32_t>(readLe(b, 4, 4));
  const auto rawHeight = static_cast<std::int32_t>(readLe(b, 8, 4));
  const unsigned bits = readLe(b, 14, 2);
  const std::uint32_t compression = readLe(b, 16, 4);
  std::uint32_t colors = readLe(b, 32, 4);
  if (header < 40 || header > b.size() || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return nullptr;
  if (compression != 0 && compression != 3) return nullptr;  // compressed bitmaps are not read
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -std::int64_t{rawHeight} : rawHeight;
  if (std::int64_t{width} * height > maxPixels || height > 32767 || width > 32767) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  if (bits <= 8 && colors == 0) colors = 1u << bits;
  if (bits > 8) colors = 0;
  std::size_t palette = header + (compression == 3 && header == 40 ? 12 : 0);
  const std::size_t pixels = palette + std::size_t{colors} * 4;
  const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
  if (pixels > b.size() || stride * std::size_t(height) > b.size() - pixels) return nullptr;
  Surface surface = makeSurface(width, static_cast<int>(height));
  if (!surface) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int outStride = cairo_image_surface_get_stride(surface.get());
  for (std::int64_t y = 0; y < height; ++y) {
    const unsigned char* row = b.data() + pixels + stride * std::size_t(topDown ? y : height - 1 - y);
    auto* out = reinterpret_cast<std::uint32_t*>(data + outStride * y);
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint32_t r, g, bl;
      if (bits >= 24) {
        const unsigned char* p = row + std::size_t(x) * (bits / 8);
        bl = p[0], g = p[1], r = p[2];
      } else {
        const std::size_t bit = std::size_t(x) * bits;
        const unsigned shift = 8 - bits - bit % 8;
        const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
        if (index >= colors) {
          r = g = bl = 0;
        } else {
          const unsigned char* p = b.data() + palette + index * 4;
          bl = p[0], g = p[1], r = p[2];
        }
      }
      out[x] = 0xFF000000u | r << 16 | g << 8 | bl;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

struct Bound {
  int width, height;
};

// Asks the loader for a smaller picture, same proportions, when the declared one exceeds the bound.
void fitBound(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  const Bound& bound = *static_cast<const Bound*>(data);
  if (width <= 0 || height <= 0 || bound.width <= 0 || bound.height <= 0) return;
  const double scale = std::min(static_cast<double>(bound.width) / width, static_cast<double>(bound.height) / height);
  if (scale < 1.0)
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale)));
}

Surface decodeEncoded(const std::vector<unsigned char>& b, Bound bound) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(fitBound), &bound);
  const bool written = gdk_pixbuf_loader_write(loader, b.data(), b.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Surface surface;
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* in = gdk_pixbuf_get_pixels(pixbuf);
    if (std::int64_t{width} * height <= maxPixels && channels >= 3) surface = makeSurface(width, height);
    if (surface) {
      cairo_surface_flush(surface.get());
      unsigned char* data = cairo_image_surface_get_data(surface.get());
      const int outStride = cairo_image_surface_get_stride(surface.get());
      for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + outStride * y);
        for (int x = 0; x < width; ++x) {
          const guchar* p = in + std::size_t(y) * stride + std::size_t(x) * channels;
          const unsigned a = alpha ? p[3] : 255;
          auto over = [&](unsigned v) { return (v * a + 255 * (255 - a)) / 255; };  // on white paper
          out[x] = 0xFF000000u | over(p[0]) << 16 | over(p[1]) << 8 | over(p[2]);
        }
      }
      cairo_surface_mark_dirty(surface.get());
    }
  }
  g_object_unref(loader);
  return surface;
}

}  // namespace

Surface decodePicture(const Picture& picture, int maxWidth, int maxHeight) {
  if (!picture.storage || picture.storage->bytes.empty()) return nullptr;
  switch (picture.kind) {
    case PictureKind::Dib: return decodeDib(picture.storage->bytes);
    case PictureKind::Png:
    case PictureKind::Jpeg: return decodeEncoded(picture.storage->bytes, {maxWidth, maxHeight});
    case PictureKind::Other: break;
  }
  return nullptr;
}

}  // namespace native
