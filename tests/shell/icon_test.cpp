/*
 * Renders the application icon at each listed size, decodes the PNG with cairo and samples a
 * corner, the coloured border and the page. The two inner points are given in thirty-seconds of
 * the size, so they hit the same spot of the drawing at each resolution: (4, 16) and (10, 24) at
 * 32 pixels.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <cstring>

#include "shell/app_icon.h"
#include "shell/layout.h"

namespace {

struct Pixel {
  int r, g, b, a;
};

// Reads a PNG back with cairo and returns the pixel at (x, y), un-premultiplied.
Pixel pixelAt(const std::string& png, int x, int y, int* size) {
  struct Reader {
    const std::string* data;
    std::size_t offset;
  } reader{&png, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Cairo expects exactly the length it asks for, so too few bytes left is an error, not a
        // short read.
        if (r->offset + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data->data() + r->offset, length);
        r->offset += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  *size = cairo_image_surface_get_width(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  std::uint32_t argb;
  // Copies the native-endian pixel word, whose top byte is alpha, before the surface is destroyed.
  std::memcpy(&argb, row + 4 * x, 4);
  cairo_surface_destroy(surface);
  const int a = argb >> 24;
  // Stored channels are already multiplied by alpha: 64 at alpha 128 returns 127. Alpha 0 gives 0,
  // which avoids a division by zero.
  auto channel = [&](int shift) { return a ? static_cast<int>(((argb >> shift) & 255) * 255 / a) : 0; };
  return {channel(16), channel(8), channel(0), a};
}

TEST(AppIcon, EverySizeIsAnAccentSquareWithAWhitePage) {
  for (int size : kAppIconSizes) {
    const std::string png = appIconPng(size);
    int width = 0;
    const Pixel corner = pixelAt(png, 0, 0, &width);
    EXPECT_EQ(width, size);
    EXPECT_LT(corner.a, 128) << size;  // rounded corners stay transparent
    const Pixel edge = pixelAt(png, size * 4 / 32, size / 2, &width);
    EXPECT_EQ(edge.a, 255) << size;
    EXPECT_NEAR(edge.r, colour::kAccent.r, 2) << size;
    EXPECT_NEAR(edge.g, colour::kAccent.g, 2) << size;
    const Pixel page = pixelAt(png, size * 10 / 32, size * 24 / 32, &width);
    EXPECT_GT(page.r + page.g + page.b, 3 * 200) << size;
  }
}

}  // namespace
