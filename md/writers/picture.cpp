#include "md/writers/picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "md/writers/image.h"
#include "md/writers/picture_headers.h"

namespace md {
namespace {

bool startsWith(std::string_view bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// Only the formats the program promises are decoded, chosen by content: a file named .png
// that holds SVG or anything else never reaches another loader.
const char* loaderFor(std::string_view bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "png";
  if (startsWith(bytes, "\xFF\xD8\xFF")) return "jpeg";
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "gif";
  if (startsWith(bytes, "BM")) return "bmp";
  return nullptr;
}

bool isTiff(std::string_view bytes) {
  using namespace std::string_view_literals;
  return startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv) || startsWith(bytes, "II+\0"sv) ||
         startsWith(bytes, "MM\0+"sv);
}

bool acceptableSize(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels;
}

// Called once the loader knows the declared size, before it allocates the pixels: a size
// of 0 tells the loader to stop, so an enormous declared size costs nothing.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer declared) {
  if (!acceptableSize(width, height)) {
    *static_cast<std::uint64_t*>(declared) = width > 0 && height > 0 ? static_cast<std::uint64_t>(width) * height : 1;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

}  // namespace

bool isPng(std::string_view bytes) { return startsWith(bytes, "\x89PNG\r\n\x1a\n"); }
bool isJpeg(std::string_view bytes) { return startsWith(bytes, "\xFF\xD8\xFF"); }

Pixbuf decodePicture(std::string_view bytes, std::uint64_t* refusedPixels) {
  if (isTiff(bytes)) return decodeTiff(bytes, refusedPixels);
  const char* type = loaderFor(bytes);
  if (type == nullptr) return nullptr;
  if (std::string_view(type) == "bmp" && !soundBmp(bytes, refusedPixels)) return nullptr;
  if (std::string_view(type) == "jpeg" && !soundJpeg(bytes)) return nullptr;

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (loader == nullptr) return nullptr;
  std::uint64_t refusedSize = 0;  // the declared pixels of a refused size
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &refusedSize);
  const auto refused = [&] { return refusedSize != 0; };
  // Fed in pieces so that a refused size stops the work at once instead of after inflating
  // the rest of the file. A failed write closes the loader itself; otherwise close it here.
  constexpr std::size_t kPiece = 64 * 1024;
  bool ok = true;
  for (std::size_t at = 0; ok && !refused() && at < bytes.size(); at += kPiece) {
    ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()) + at,
                                 std::min(kPiece, bytes.size() - at), nullptr);
  }
  if (ok) ok = gdk_pixbuf_loader_close(loader, nullptr);
  if (refused() && refusedPixels != nullptr && refusedSize > 1) *refusedPixels = refusedSize;
  Pixbuf result;
  GdkPixbuf* pixbuf = ok && !refused() ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
      gdk_pixbuf_get_n_channels(pixbuf) == (gdk_pixbuf_get_has_alpha(pixbuf) ? 4 : 3) &&
      acceptableSize(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf))) {
    result.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
  }
  g_object_unref(loader);
  return result;
}

std::string encodePng(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return {};
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

std::string whiteBitmap(GdkPixbuf* pixbuf) {
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

  const std::uint32_t rowBytes = (width * 3 + 3) & ~3u;
  const std::uint32_t imageSize = rowBytes * height;
  std::string dib(40 + static_cast<std::size_t>(imageSize), '\0');
  auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) dib[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(0, 40, 4);         // header size
  put(4, width, 4);
  put(8, height, 4);     // positive: rows are stored bottom-up
  put(12, 1, 2);         // planes
  put(14, 24, 2);        // bits per pixel
  put(16, 0, 4);         // uncompressed
  put(20, imageSize, 4);  // resolution and colour counts stay 0

  for (std::uint32_t y = 0; y < height; ++y) {
    const guchar* source = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
    auto* target = reinterpret_cast<unsigned char*>(dib.data()) + 40 + static_cast<std::size_t>(y) * rowBytes;
    for (std::uint32_t x = 0; x < width; ++x, source += channels, target += 3) {
      const unsigned a = alpha ? source[3] : 255;
      // Straight alpha over white: c * a + 255 * (255 - a), rounded.
      const unsigned white = 255 * (255 - a) + 127;
      target[0] = static_cast<unsigned char>((source[2] * a + white) / 255);
      target[1] = static_cast<unsigned char>((source[1] * a + white) / 255);
      target[2] = static_cast<unsigned char>((source[0] * a + white) / 255);
    }
  }
  return dib;
}

Image decodeImage(std::string_view bytes, bool compact) {
  Image image;
  const Pixbuf pixbuf = decodePicture(bytes, &image.refusedPixels);
  if (!pixbuf) return image;
  // A compact picture that is a PNG or JPEG file is embedded as the file is: decoding only
  // proved it whole and gave its size.
  if (compact && (isPng(bytes) || isJpeg(bytes))) {
    image.png.assign(bytes);
    image.jpeg = isJpeg(bytes);
  } else {
    image.png = encodePng(pixbuf.get());
  }
  if (!image.png.empty()) {
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
  }
  if (!compact) image.dib = whiteBitmap(pixbuf.get());
  return image;
}

}  // namespace md
