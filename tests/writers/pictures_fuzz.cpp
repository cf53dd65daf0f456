// Any bytes as a picture file: decoding either fails cleanly or gives a picture within the
// limits whose PNG and bitmap can be made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "md/image.h"
#include "md/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const md::Pixbuf pixbuf = md::decodePicture(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!pixbuf) return 0;
  const auto pixels = static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf.get())) * gdk_pixbuf_get_height(pixbuf.get());
  if (pixels == 0 || pixels > md::kMaxImagePixels) std::abort();
  if (md::encodePng(pixbuf.get()).empty()) std::abort();
  if (md::whiteBitmap(pixbuf.get()).size() < 40) std::abort();
  return 0;
}
