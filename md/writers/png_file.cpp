/*
 * Walks the chunks of a PNG held in memory, checking each one's length, type letters, CRC and
 * place in the order, while collecting the header and the joined image data. Once the end chunk is
 * reached, the header's sizes are held against the pixel and memory limits, and only then is the
 * output buffer allocated and the data inflated. Each failure gives the same nullopt, so the
 * caller cannot tell a damaged file from one merely out of scope.
 */
#include "md/writers/png_file.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <string>

namespace md {
namespace {

// Inflating is bounded so that a proof never costs more memory than a small picture's pixels.
constexpr std::uint64_t kMaxInflatedBytes = 64ull << 20;
// libpng's own default limit on each side.
constexpr std::uint32_t kMaxSide = 1'000'000;

// Needs four readable bytes at the pointer. Reading them as unsigned keeps values from 0x80 up
// from sign-extending: 00 00 01 2C gives 300.
std::uint32_t bigEndian(const char* at) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Header {
  std::uint32_t width = 0, height = 0;
  unsigned depth = 0, colour = 0;
};

// Samples per pixel of a valid depth and colour type combination; 0 for any other.
unsigned channels(const Header& h) {
  switch (h.colour) {
    case 0: return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16 ? 1 : 0;
    case 3: return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 ? 1 : 0;
    case 2: return h.depth == 8 || h.depth == 16 ? 3 : 0;
    case 4: return h.depth == 8 || h.depth == 16 ? 2 : 0;
    case 6: return h.depth == 8 || h.depth == 16 ? 4 : 0;
    default: return 0;
  }
}

struct Decompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::optional<PngSize> wholePngSize(std::string_view bytes, std::uint64_t maxPixels) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return std::nullopt;
  Header header;
  bool haveHeader = false, havePalette = false, ended = false;
  int dataState = 0;  // 0 none yet, 1 in the run of image data chunks, 2 after it
  std::string data;   // the image data chunks joined
  std::size_t at = 8;
  while (!ended) {
    if (bytes.size() - at < 12) return std::nullopt;
    const std::uint32_t length = bigEndian(bytes.data() + at);
    // Length, type and CRC take 12 bytes, and the test above guarantees them, so this subtraction
    // cannot wrap.
    if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length) return std::nullopt;
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::string_view body = bytes.substr(at + 8, length);
    if (!isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) || !isLetter(type[3])) return std::nullopt;
    // The CRC covers the type and the body but not the length field, hence 4 + length bytes from
    // the type.
    if (libdeflate_crc32(0, type.data(), 4 + length) != bigEndian(bytes.data() + at + 8 + length)) return std::nullopt;
    at += 12 + length;
    if (!haveHeader && type != "IHDR") return std::nullopt;
    // Any other chunk ends the run for good, so a later IDAT is refused below.
    if (dataState == 1 && type != "IDAT") dataState = 2;
    if (type == "IHDR") {
      if (haveHeader || length != 13) return std::nullopt;
      header = {bigEndian(body.data()), bigEndian(body.data() + 4), static_cast<unsigned char>(body[8]),
                static_cast<unsigned char>(body[9])};
      // Compression, filter method and interlacing: only the plain form.
      if (body[10] != 0 || body[11] != 0 || body[12] != 0) return std::nullopt;
      if (header.width == 0 || header.height == 0 || header.width > kMaxSide || header.height > kMaxSide) return std::nullopt;
      if (channels(header) == 0) return std::nullopt;
      haveHeader = true;
    } else if (type == "PLTE") {
      const std::uint32_t entries = length / 3;
      if (havePalette || dataState != 0 || length % 3 != 0 || entries == 0 || entries > 256) return std::nullopt;
      if (header.colour == 0 || header.colour == 4) return std::nullopt;
      // A palette may not hold more colours than the depth can index: depth 2 allows 4 entries.
      if (header.colour == 3 && entries > (1u << header.depth)) return std::nullopt;
      havePalette = true;
    } else if (type == "IDAT") {
      if (dataState == 2 || (header.colour == 3 && !havePalette)) return std::nullopt;
      dataState = 1;
      data.append(body);
    } else if (type == "IEND") {
      // The position is already past this chunk, so bytes trailing the end chunk are refused here.
      if (length != 0 || dataState == 0 || at != bytes.size()) return std::nullopt;
      ended = true;
    } else if (!(type[0] & 0x20)) {
      return std::nullopt;  // a critical chunk this check does not know
    }
  }
  if (std::uint64_t{header.width} * header.height > maxPixels) return std::nullopt;

  // Rows are padded to whole bytes: 10 pixels of one 1-bit sample give (10 + 7) / 8 = 2 bytes.
  // With sides capped at kMaxSide, none of these 64-bit products overflows.
  const std::uint64_t rowBytes = (std::uint64_t{header.width} * channels(header) * header.depth + 7) / 8;
  const std::uint64_t expected = (rowBytes + 1) * header.height;
  if (expected > kMaxInflatedBytes) return std::nullopt;
  const std::unique_ptr<libdeflate_decompressor, Decompressor> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return std::nullopt;
  std::string pixels(expected, '\0');
  std::size_t used = 0, written = 0;
  // Data that inflates beyond the buffer fails in the call itself; the two counts catch bytes left
  // after the zlib stream and output that falls short.
  if (libdeflate_zlib_decompress_ex(inflater.get(), data.data(), data.size(), pixels.data(), pixels.size(), &used,
                                    &written) != LIBDEFLATE_SUCCESS ||
      used != data.size() || written != expected)
    return std::nullopt;
  // Each row starts with its filter byte, so these sit rowBytes + 1 apart.
  for (std::uint64_t row = 0; row < header.height; ++row)
    if (static_cast<unsigned char>(pixels[row * (rowBytes + 1)]) > 4) return std::nullopt;
  return PngSize{header.width, header.height};
}

}  // namespace md
