// The picture decoder library: md::decodeImage behind a C entry point.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "convert/picture_engine_abi.h"
#include "md/writers/image.h"

namespace {

char* copy(const std::string& bytes) {
  // malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
  // No NUL is added, as the sizes travel separately.
  char* out = static_cast<char*>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (out) std::memcpy(out, bytes.data(), bytes.size());
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessuroDecodePicture(const char* bytes, size_t size, int compact,
                                                                             char** png, size_t* pngSize, char** dib,
                                                                             size_t* dibSize, uint32_t* width,
                                                                             uint32_t* height, int* jpeg,
                                                                             uint64_t* refusedPixels) {
  try {
    // This library must be linked with a decoding md::decodeImage, not the one in
    // convert/picture_engine.cpp, which would call back into this entry point.
    const md::Image image = md::decodeImage(std::string_view(bytes, size), compact != 0);
    *refusedPixels = image.refusedPixels;
    // *refusedPixels is already set, so the caller gets it with the 0 as well.
    if (image.png.empty()) return 0;
    *png = copy(image.png);
    *dib = image.dib.empty() ? nullptr : copy(image.dib);
    // Either copy may have failed; free ignores the null one. After a 0 the caller must leave both
    // pointers alone.
    if (!*png || (!image.dib.empty() && !*dib)) {
      std::free(*png);
      std::free(*dib);
      return 0;
    }
    *pngSize = image.png.size();
    *dibSize = image.dib.size();
    *width = image.width;
    *height = image.height;
    *jpeg = image.jpeg ? 1 : 0;
    return 1;
  } catch (const std::bad_alloc&) {
    // To the caller, running out of memory looks the same as an unusable picture.
    return 0;
  }
}
