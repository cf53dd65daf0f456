// The converter's md::decodeImage: the picture decoders (gdk-pixbuf and the image libraries
// behind it) are loaded with the first picture of the run, so documents without pictures
// never pay for them. A compact PNG is embedded as its file is, so where its file proves
// whole without the decoders (the usual case) they are not loaded at all.
#include <cstdlib>
#include <memory>

#include "convert/engine_library.h"
#include "convert/picture_engine_abi.h"
#include "md/writers/image.h"
#include "md/writers/png_file.h"

namespace md {

Image decodeImage(std::string_view bytes, bool compact) {
  if (compact) {
    if (const auto size = wholePngSize(bytes, kMaxImagePixels)) {
      Image image;
      image.png.assign(bytes);
      image.width = size->width;
      image.height = size->height;
      return image;
    }
  }
  const auto decode = reinterpret_cast<TessuroDecodeImageFunction>(
      convert::engineEntry(tessuroPictureLibrary, tessuroPictureSymbol));
  char* png = nullptr;
  char* dib = nullptr;
  std::size_t pngSize = 0, dibSize = 0;
  std::uint32_t width = 0, height = 0;
  int jpeg = 0;
  Image image;
  if (!decode(bytes.data(), bytes.size(), compact ? 1 : 0, &png, &pngSize, &dib, &dibSize, &width, &height, &jpeg,
              &image.refusedPixels))
    return image;
  const std::unique_ptr<char, decltype(&std::free)> ownPng(png, std::free), ownDib(dib, std::free);
  image.png.assign(png, pngSize);
  if (dib != nullptr) image.dib.assign(dib, dibSize);
  image.width = width;
  image.height = height;
  image.jpeg = jpeg != 0;
  return image;
}

}  // namespace md
