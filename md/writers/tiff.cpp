// TIFF through libtiff. gdk-pixbuf's own TIFF loader premultiplies straight alpha and divides
// it out again, which loses colour wherever a pixel is nearly transparent; here straight
// alpha is read as it is stored.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "md/writers/image.h"
#include "md/writers/picture.h"

namespace md {
namespace {

struct Memory {
  std::string_view bytes;
  toff_t pos = 0;
};

tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t size) {
  auto* memory = static_cast<Memory*>(handle);
  if (size <= 0 || memory->pos >= memory->bytes.size()) return 0;
  const toff_t count = std::min<toff_t>(static_cast<toff_t>(size), memory->bytes.size() - memory->pos);
  std::memcpy(buffer, memory->bytes.data() + memory->pos, count);
  memory->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<Memory*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = memory->pos;
  if (whence == SEEK_END) base = memory->bytes.size();
  // Offsets arrive as unsigned; a negative one wraps, so the sum wraps back.
  const toff_t target = base + offset;
  if (target > (static_cast<toff_t>(1) << 62)) return static_cast<toff_t>(-1);
  memory->pos = target;
  return target;
}

int closeNothing(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<Memory*>(handle)->bytes.size(); }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// A bad file is an empty picture, not a message on the terminal.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace

Pixbuf decodeTiff(std::string_view bytes, std::uint64_t* refusedPixels) {
  Memory memory{bytes};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  // No single buffer needs more than a 16-bit RGBA strip of the largest accepted picture.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImagePixels * 8 + 65536));
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("imagen", "rm", &memory, readMemory, writeNothing, seekMemory,
                                                          closeNothing, memorySize, mapNothing, unmapNothing, options));
  TIFFOpenOptionsFree(options);
  if (!tiff) return nullptr;

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      width == 0 || height == 0 || static_cast<std::uint64_t>(width) * height > kMaxImagePixels) {
    if (refusedPixels != nullptr && width > 0 && height > 0) *refusedPixels = static_cast<std::uint64_t>(width) * height;
    return nullptr;
  }

  // libtiff's RGBA reader premultiplies unassociated alpha. Declaring the alpha associated
  // makes it hand the stored values through unchanged, which are exactly the straight ones.
  bool straight = false;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
      extra[0] == EXTRASAMPLE_UNASSALPHA) {
    std::vector<std::uint16_t> declared(extra, extra + extraCount);
    declared[0] = EXTRASAMPLE_ASSOCALPHA;
    straight = TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, extraCount, declared.data()) != 0;
    if (!straight) return nullptr;
  }

  char message[1024] = {};
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageOK(tiff.get(), message) || !TIFFRGBAImageBegin(&reader, tiff.get(), 1, message)) return nullptr;
  reader.req_orientation = ORIENTATION_TOPLEFT;
  const bool alpha = reader.alpha != 0;
  std::vector<std::uint32_t> raster;
  bool ok = false;
  try {
    raster.resize(static_cast<std::size_t>(width) * height);
    ok = TIFFRGBAImageGet(&reader, raster.data(), width, height) != 0;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  TIFFRGBAImageEnd(&reader);
  if (!ok) return nullptr;

  Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, static_cast<int>(width), static_cast<int>(height)));
  if (!pixbuf) return nullptr;
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const std::uint32_t* source = raster.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    guchar* target = pixels + y * stride;
    for (std::uint32_t x = 0; x < width; ++x, ++source) {
      unsigned r = TIFFGetR(*source);
      unsigned g = TIFFGetG(*source);
      unsigned b = TIFFGetB(*source);
      const unsigned a = TIFFGetA(*source);
      if (alpha && !straight) {
        // Stored premultiplied: divide the alpha out, rounded.
        auto divide = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
        r = divide(r);
        g = divide(g);
        b = divide(b);
      }
      *target++ = static_cast<guchar>(r);
      *target++ = static_cast<guchar>(g);
      *target++ = static_cast<guchar>(b);
      if (alpha) *target++ = static_cast<guchar>(a);
    }
  }
  return pixbuf;
}

}  // namespace md
