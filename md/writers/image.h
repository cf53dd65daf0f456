// Local pictures of a document, resolved against its folder and decoded once per cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace md {

// One loaded picture. An empty png means there is no usable picture.
struct Image {
  std::string png;             // the picture re-encoded as PNG
  std::uint32_t width = 0;     // pixels; 0 when unusable
  std::uint32_t height = 0;    // pixels; 0 when unusable
  std::string dib;             // 40-byte bitmap header + 24-bit bottom-up BGR rows over white
};

// Largest picture file and largest picture that are accepted.
inline constexpr std::uintmax_t kMaxImageBytes = 20'000'000;
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

class ImageCache {
public:
  ImageCache() = default;
  explicit ImageCache(std::filesystem::path document) : documentPath(std::move(document)) {}

  // The Markdown file itself; relative sources resolve against its folder. Empty: no file,
  // every source is refused.
  std::filesystem::path documentPath;
  // One entry per resolved path; every refused source shares the entry of the empty path.
  std::map<std::filesystem::path, Image> entries;

  // The entry for an image span's source (UTF-8); loaded on first request. Entries never
  // change afterwards, so the reference stays valid while the cache lives.
  const Image& get(std::string_view src);

  // The local picture file a source names, or an empty path when it is not acceptable.
  std::filesystem::path resolve(std::string_view src) const;

  // Reads and decodes one file; any failure gives the empty image.
  static Image load(const std::filesystem::path& path);
};

// Decodes a picture file's bytes into an Image (the empty image when they are not a usable
// picture). Defined with the picture decoders (picture.cpp, gdk-pixbuf); a program may link
// its own definition instead, to load the decoders only when a picture appears.
Image decodeImage(std::string_view bytes);

// The cache's entry for a source, or the empty image when there is no cache.
const Image& imageFor(ImageCache* images, std::string_view src);

// The size a picture is shown at when an HTML img element asks for a width, a height or both
// (0 where it gives none): one of them alone keeps the picture's proportions.
struct SizedPicture {
  double width = 0;
  double height = 0;
};
inline SizedPicture pictureSize(std::uint32_t width, std::uint32_t height, std::int64_t askedWidth, std::int64_t askedHeight) {
  const double w = width, h = height;
  if (askedWidth > 0 && askedHeight > 0) return {double(askedWidth), double(askedHeight)};
  if (askedWidth > 0) return {double(askedWidth), h * askedWidth / w};
  if (askedHeight > 0) return {w * askedHeight / h, double(askedHeight)};
  return {w, h};
}

// Percent-decoding as the system's URL unescaping does without flags: each %XX with two
// hexadecimal digits becomes one UTF-16 code unit of that value; everything else stays.
std::u16string unescapeUrl(std::u16string_view text);

}  // namespace md
