#include "md/writers/picture_headers.h"

#include <algorithm>
#include <iterator>

#include "md/writers/image.h"

namespace md {
namespace {

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

unsigned byteAt(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

}  // namespace

bool soundBmp(std::string_view bytes, std::uint64_t* refusedPixels) {
  if (bytes.size() < 18) return false;
  const std::uint32_t pixelsAt = littleEndian(bytes, 10, 4);
  const std::uint32_t headerLength = littleEndian(bytes, 14, 4);
  constexpr std::uint32_t kKnownLengths[] = {12, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kKnownLengths), std::end(kKnownLengths), headerLength) == std::end(kKnownLengths)) return false;
  if (bytes.size() < 14 + headerLength || pixelsAt > bytes.size()) return false;
  const bool core = headerLength == 12;  // the oldest header, with 16-bit sizes
  const std::int64_t width = core ? static_cast<std::int16_t>(littleEndian(bytes, 18, 2)) : static_cast<std::int32_t>(littleEndian(bytes, 18, 4));
  std::int64_t height = core ? static_cast<std::int16_t>(littleEndian(bytes, 20, 2)) : static_cast<std::int32_t>(littleEndian(bytes, 22, 4));
  const std::uint32_t depth = littleEndian(bytes, core ? 24 : 28, 2);
  const std::uint32_t compression = core ? 0 : littleEndian(bytes, 30, 4);
  // The loader reads the colour count as a signed number: a "negative" one sized its palette
  // buffer at gigabytes.
  const std::uint32_t colours = core || bytes.size() < 50 ? 0 : littleEndian(bytes, 46, 4);
  if (depth > 32 || (depth <= 8 && colours > (1u << depth))) return false;
  height = height < 0 ? -height : height;  // negative: rows stored top-down
  if (width <= 0 || height == 0) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxImagePixels) {
    if (refusedPixels != nullptr) *refusedPixels = pixels;
    return false;
  }
  constexpr std::uint32_t kRgb = 0, kBitfields = 3;
  if (compression != kRgb && compression != kBitfields) return true;
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * depth;
  const std::uint64_t stride = (bits + 31) / 32 * 4;
  const std::uint64_t start = std::max<std::uint64_t>(pixelsAt, 14 + headerLength);
  return bytes.size() >= start + stride * static_cast<std::uint64_t>(height - 1) + (bits + 7) / 8;
}

bool soundJpeg(std::string_view bytes) {
  std::uint64_t pixels = 1;
  std::uint64_t scans = 0;
  // Segments from the start-of-image marker on; entropy-coded data after a scan header is
  // stepped through byte by byte (a 0xFF in it is followed by 0x00 or a restart marker).
  for (std::size_t at = 2; at + 1 < bytes.size();) {
    if (byteAt(bytes, at) != 0xFF) {
      ++at;
      continue;
    }
    const unsigned marker = byteAt(bytes, at + 1);
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
      at += 2;
      continue;
    }
    if (marker == 0xD9 || at + 4 > bytes.size()) break;  // end of image
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && at + 9 <= bytes.size()) {
      const std::uint64_t height = byteAt(bytes, at + 5) << 8 | byteAt(bytes, at + 6);
      const std::uint64_t width = byteAt(bytes, at + 7) << 8 | byteAt(bytes, at + 8);
      pixels = std::max(pixels, width * height);
    }
    scans += marker == 0xDA;
    at += 2 + (byteAt(bytes, at + 2) << 8 | byteAt(bytes, at + 3));
  }
  return scans * pixels <= kMaxJpegScanPixels;
}

}  // namespace md
