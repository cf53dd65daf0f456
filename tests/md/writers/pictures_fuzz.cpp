// Any bytes as a picture file: decoding either fails cleanly or gives a picture within the
// limits whose bitmap has the exact size. (PNG encoding may refuse sizes PNG cannot carry,
// such as rows wider than libpng allows; the cache then treats the picture as unusable.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "md/writers/image.h"
#include "md/writers/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const md::Pixbuf pixbuf = md::decodePicture(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!pixbuf) return 0;
  const auto pixels = static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf.get())) * gdk_pixbuf_get_height(pixbuf.get());
  if (pixels == 0 || pixels > md::kMaxImagePixels) std::abort();
  md::encodePng(pixbuf.get());
  const std::uint64_t row = (static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf.get())) * 3 + 3) & ~std::uint64_t{3};
  if (md::whiteBitmap(pixbuf.get()).size() != 40 + row * static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf.get()))) std::abort();
  return 0;
}
