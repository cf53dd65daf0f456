/*
 * Turns the picture sources written in a document into decoded images. A request is first resolved
 * to an acceptable local path and looked up by that path; on a miss the file's identity on disk is
 * sought in this cache, then in the shared store, and only then is the file read and decoded.
 * Refusals and failures get entries too, so the same path is not tried again. The store guards its
 * state with a mutex, while a cache has no lock and must stay with one thread at a time.
 */
#include "md/writers/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/ascii.h"
#include "base/utf.h"

namespace md {
namespace {

bool startsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool acceptedExtension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 7> kAccepted{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff"};
  for (const std::string_view accepted : kAccepted) {
    if (extension == accepted) return true;
  }
  return false;
}

// The file's bytes, at most kMaxImageBytes of them. Only a regular file is read, and never
// more than its size plus one byte, so a device, a pipe or a file that grows while it is
// read can neither block nor fill memory. Empty on any failure, a file that changed included.
std::string readPictureFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a pipe without a writer from waiting. The checks below use the
  // descriptor, so they describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= kMaxImageBytes) {
    const auto expected = static_cast<std::size_t>(info.st_size);
    // The spare byte reveals growth: a 10-byte file that gained data fills 11, which differs from
    // expected, and the result is emptied.
    bytes.resize(expected + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled == expected ? filled : 0);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::u16string unescapeUrl(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape cut off at the end, such as "%4", stays as written.
    if (text[i] == u'%' && i + 2 < text.size() && base::hexDigitValue(text[i + 1]) >= 0 && base::hexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char16_t>(base::hexDigitValue(text[i + 1]) * 16 + base::hexDigitValue(text[i + 2])));
      // Skipping both digits means text is decoded once: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::filesystem::path ImageCache::resolve(std::string_view src) const {
  if (documentPath.empty() || src.empty()) return {};
  if (src.starts_with("//") || src.starts_with("\\\\")) return {};
  // Tested again after decoding, since "/%2Fhost/a.png" passes the first check and becomes
  // "//host/a.png".
  const std::u16string decoded = unescapeUrl(base::toUtf16(src));
  if (startsWith(decoded, u"\\\\") || startsWith(decoded, u"//")) return {};
  if (src.find("://") != std::string_view::npos || src.starts_with("data:")) return {};
  // An escaped NUL would cut the file name short where the system reads it.
  if (decoded.find(u'\0') != std::u16string::npos) return {};

  const std::filesystem::path given(base::toUtf8(decoded));
  const std::filesystem::path path = given.is_absolute() ? given : documentPath.parent_path() / given;
  if (!acceptedExtension(path)) return {};
  std::error_code error;
  // A missing file is refused here. readPictureFile repeats the size limit because the file may
  // change in between.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxImageBytes) return {};
  return path;
}

Image ImageCache::load(const std::filesystem::path& path, bool compact) {
  if (path.empty()) return {};
  const std::string bytes = readPictureFile(path);
  if (bytes.empty()) return {};
  return decodeImage(bytes, compact);
}

const Image& imageFor(ImageCache* images, std::string_view src) {
  static const Image kNone;
  return images != nullptr ? images->get(src) : kNone;
}

std::shared_ptr<const Image> PictureStore::find(const Identity& identity) {
  const std::lock_guard<std::mutex> guard(lock);
  const auto found = pictures.find(identity);
  return found != pictures.end() ? found->second : nullptr;
}

void PictureStore::keep(const Identity& identity, std::shared_ptr<const Image> image) {
  const std::lock_guard<std::mutex> guard(lock);
  const std::uint64_t bytes = image->png.size() + image->dib.size();
  // A picture that does not fit is skipped, but a smaller one may still be kept later.
  if (keptBytes + bytes > kKeptBytes) return;
  // Two threads may decode the same file; the first copy stays and its bytes are counted once.
  if (pictures.emplace(identity, std::move(image)).second) keptBytes += bytes;
}

const Image& ImageCache::get(std::string_view src) {
  // Resolving consults the disk on each call, so a file deleted after loading yields the empty
  // path's entry.
  const std::filesystem::path path = resolve(src);
  const auto found = entries.find(path);
  if (found != entries.end()) return *found->second;
  return loadEntry(path);
}

const Image& ImageCache::loadEntry(const std::filesystem::path& path) {
  static const auto kNone = std::make_shared<const Image>();
  std::shared_ptr<const Image> image = kNone;
  struct stat info {};
  // stat follows links, so a link and its target get one identity.
  if (!path.empty() && ::stat(path.c_str(), &info) == 0) {
    const PictureStore::Identity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                          static_cast<std::uint64_t>(info.st_size),
                                          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    const auto known = byIdentity.find(identity);
    if (known != byIdentity.end()) {
      image = known->second;
    } else if (auto shared = store ? store->find(identity) : nullptr) {
      image = std::move(shared);
      byIdentity.emplace(identity, image);
    } else if (decodedPixels >= kMaxDecodedPixels) {
      Image refused;
      refused.overBudget = true;
      image = std::make_shared<const Image>(std::move(refused));
    } else {
      Image loaded = load(path, compact);
      // Widened before multiplying, so the product cannot overflow 32 bits.
      decodedPixels += static_cast<std::uint64_t>(loaded.width) * loaded.height;
      image = std::make_shared<const Image>(std::move(loaded));
      byIdentity.emplace(identity, image);
      // Failed decodes stay out of the store and are remembered by this cache alone.
      if (store && compact && !image->png.empty()) store->keep(identity, image);
    }
  }
  return *entries.emplace(path, std::move(image)).first->second;
}

}  // namespace md
