// Local pictures of a document, resolved against its folder and decoded once per cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace md {

// One loaded picture. An empty png means there is no usable picture.
struct Image {
  std::string png;             // the picture re-encoded as PNG; in a compact cache, the bytes to embed (see jpeg)
  std::uint32_t width = 0;     // pixels; 0 when unusable
  std::uint32_t height = 0;    // pixels; 0 when unusable
  std::string dib;             // 40-byte bitmap header + 24-bit bottom-up BGR rows over white; none in a compact cache
  bool jpeg = false;           // png holds a JPEG file's own bytes (compact caches only)
  std::uint64_t refusedPixels = 0;  // width x height of a picture refused for its size in pixels
  bool overBudget = false;     // refused because the document's pictures already hold kMaxDecodedPixels
};

// Largest picture file and largest picture that are accepted.
inline constexpr std::uintmax_t kMaxImageBytes = 20'000'000;
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

// The pictures of a batch, shared by the caches of its documents (one per thread at a time):
// a file used by many documents is read and decoded once, recognised by its identity on disk
// (device, inode, size and modification time), not by how a document spells its path. Only
// compact pictures are kept, up to kKeptBytes in all; past that each document decodes its own.
class PictureStore {
public:
  static constexpr std::uint64_t kKeptBytes = 256'000'000;
  struct Identity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0;
    auto operator<=>(const Identity&) const = default;
  };
  std::shared_ptr<const Image> find(const Identity& identity);
  void keep(const Identity& identity, std::shared_ptr<const Image> image);

private:
  std::mutex lock;
  std::map<Identity, std::shared_ptr<const Image>> pictures;
  std::uint64_t keptBytes = 0;
};

class ImageCache {
public:
  ImageCache() = default;
  explicit ImageCache(std::filesystem::path document) : documentPath(std::move(document)) {}

  // The Markdown file itself; relative sources resolve against its folder. Empty: no file,
  // every source is refused.
  std::filesystem::path documentPath;
  // Compact pictures: a PNG or JPEG file's own bytes (other formats re-encoded as PNG) and no
  // bitmap, so an output grows by about its pictures' file sizes, not by their pixels.
  bool compact = false;
  // With a store, pictures are shared with the other documents of a batch.
  std::shared_ptr<PictureStore> store;
  // One entry per resolved path; every refused source shares the entry of the empty path.
  // Spellings of one file ("a.png", "./a.png", a link to it) share one decoded picture.
  std::map<std::filesystem::path, std::shared_ptr<const Image>> entries;
  // The pixels this cache has decoded; past kMaxDecodedPixels further pictures are refused,
  // so a document of many small files that each unpack to a huge picture stays bounded.
  static constexpr std::uint64_t kMaxDecodedPixels = 400'000'000;
  std::uint64_t decodedPixels = 0;

  // The entry for an image span's source (UTF-8); loaded on first request. Entries never
  // change afterwards, so the reference stays valid while the cache lives.
  const Image& get(std::string_view src);

  // The local picture file a source names, or an empty path when it is not acceptable.
  std::filesystem::path resolve(std::string_view src) const;

  // Reads and decodes one file; any failure gives the empty image.
  static Image load(const std::filesystem::path& path, bool compact = false);

private:
  std::map<PictureStore::Identity, std::shared_ptr<const Image>> byIdentity;
  const Image& loadEntry(const std::filesystem::path& path);
};

// Decodes a picture file's bytes into an Image (the empty image when they are not a usable
// picture; refusedPixels says when its size in pixels was the reason). Compact: see
// ImageCache::compact. Defined with the picture decoders (picture.cpp, gdk-pixbuf); a program
// may link its own definition instead, to load the decoders only when a picture appears.
Image decodeImage(std::string_view bytes, bool compact = false);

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
