// The check that lets a compact picture skip the decoders must never accept a file the
// decoders refuse, and must give the size they give.
#include <gtest/gtest.h>
#include <zlib.h>

#include "md/writers/image.h"
#include "md/writers/png_file.h"
#include "support.h"

namespace {

using namespace writers_test;

// Packs bytes as one zlib stream, the form in which PNG carries its rows. The length given to
// compress is the buffer's capacity on entry and the packed length on return, so the string starts
// at the worst-case size and is cut afterwards; without the cut, spare zeros would follow the
// stream inside the chunk.
std::string zlibOf(const std::string& raw) {
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  return packed;
}

std::string header(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0) {
  // The 13 bytes of an IHDR chunk: 4 + 4 for the size, then five single bytes. Listing those as
  // chars in braces keeps the zero ones. Nothing is checked here, so the cases can ask for sizes
  // and depths that PNG forbids.
  return pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) +
                              std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlace)});
}

// Rows of rowBytes bytes each after a filter byte.
std::string rows(std::uint32_t height, std::size_t rowBytes, char filter = 0) {
  std::string raw;
  // rows(3, 2) gives 9 bytes: three times a filter byte and 2 bytes of pixels, 0x5A in the first
  // row, 0x5B in the next. With rowBytes 0 just the filter bytes remain, as the zero-width case
  // needs.
  for (std::uint32_t y = 0; y < height; ++y) raw += filter + std::string(rowBytes, static_cast<char>(0x5A + y));
  return raw;
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";
// With no data this chunk is 12 bytes: length, type and CRC. Cutting 12 bytes from a file
// therefore removes exactly this chunk, and cutting 20 also takes the last 8 of the data chunk
// before it.
const std::string kEnd = pngChunk("IEND", "");

}  // namespace

TEST(WholePng, AcceptsOnlyWhatTheDecodersAcceptAndGivesTheirSize) {
  const std::string rgba = solidPng(3, 2, {10, 20, 30, 128});
  const std::string rgb = solidPng(5, 1, {10, 20, 30, 255}, false);
  // Nine 1-bit pixels take 9 bits, rounded up to 2 bytes a row, hence rows(3, 2).
  const std::string grey1 = kSignature + header(9, 3, 1, 0) + pngChunk("IDAT", zlibOf(rows(3, 2))) + kEnd;
  const std::string palette = pngChunk("PLTE", std::string("\xFF\0\0\0\xFF\0", 6));
  const std::string indexed = kSignature + header(4, 2, 2, 3) + palette + pngChunk("IDAT", zlibOf(rows(2, 1))) + kEnd;
  const std::string rgb16data = zlibOf(rows(2, 12));
  // Two pixels of three 16-bit samples make the 12 bytes a row. The single zlib stream is cut
  // after 5 bytes, so the reader has to carry its unpacking over from one chunk to the next.
  const std::string split = kSignature + header(2, 2, 16, 2) + pngChunk("IDAT", rgb16data.substr(0, 5)) +
                            pngChunk("IDAT", rgb16data.substr(5)) + kEnd;
  std::string badCrc = grey1;
  // The signature is 8 bytes and the IHDR chunk 25, so the data chunk starts at 33; its length and
  // type take 8 more, and index 43 is the third byte of its data.
  badCrc[kSignature.size() + 25 + 10] ^= 1;  // inside the image data chunk
  std::string textBadCrc = kSignature + header(9, 3, 1, 0) + pngChunk("tEXt", std::string("Title\0x", 7));
  // Flips a bit in the CRC's last byte. This must happen while the text chunk is still the end of
  // the string, before the image data is added.
  textBadCrc.back() ^= 1;
  textBadCrc += pngChunk("IDAT", zlibOf(rows(3, 2))) + kEnd;

  const struct {
    const char* name;
    std::string bytes;
    bool accepted;
    std::uint32_t width, height;
  } cases[] = {
      {"rgba from gdk-pixbuf", rgba, true, 3, 2},
      {"rgb from gdk-pixbuf", rgb, true, 5, 1},
      {"1-bit grey", grey1, true, 9, 3},
      {"2-bit palette", indexed, true, 4, 2},
      {"16-bit rgb in two data chunks", split, true, 2, 2},
      {"palette image without its palette",
       kSignature + header(4, 2, 2, 3) + pngChunk("IDAT", zlibOf(rows(2, 1))) + kEnd, false, 0, 0},
      {"data chunk with a wrong CRC", badCrc, false, 0, 0},
      {"text chunk with a wrong CRC", textBadCrc, false, 0, 0},
      {"filter type 5", kSignature + header(9, 3, 1, 0) + pngChunk("IDAT", zlibOf(rows(3, 2, 5))) + kEnd, false, 0, 0},
      {"one row short", kSignature + header(9, 3, 1, 0) + pngChunk("IDAT", zlibOf(rows(2, 2))) + kEnd, false, 0, 0},
      {"one row too many", kSignature + header(9, 3, 1, 0) + pngChunk("IDAT", zlibOf(rows(4, 2))) + kEnd, false, 0, 0},
      {"data chunks not in one run",
       kSignature + header(2, 2, 16, 2) + pngChunk("IDAT", rgb16data.substr(0, 5)) + pngChunk("tEXt", "a") +
           pngChunk("IDAT", rgb16data.substr(5)) + kEnd,
       false, 0, 0},
      {"cut before its end", grey1.substr(0, grey1.size() - 12), false, 0, 0},
      {"cut inside a chunk", grey1.substr(0, grey1.size() - 20), false, 0, 0},
      {"bytes after its end", grey1 + "x", false, 0, 0},
      {"interlaced", kSignature + header(1, 1, 8, 0, 1) + pngChunk("IDAT", zlibOf(rows(1, 1))) + kEnd, false, 0, 0},
      {"unknown critical chunk",
       kSignature + header(9, 3, 1, 0) + pngChunk("ABCD", "") + pngChunk("IDAT", zlibOf(rows(3, 2))) + kEnd, false, 0, 0},
      {"no image data", kSignature + header(9, 3, 1, 0) + kEnd, false, 0, 0},
      {"zero width", kSignature + header(0, 3, 1, 0) + pngChunk("IDAT", zlibOf(rows(3, 0))) + kEnd, false, 0, 0},
      {"invalid depth for rgb", kSignature + header(2, 2, 4, 2) + pngChunk("IDAT", zlibOf(rows(2, 3))) + kEnd, false, 0, 0},
      {"not a png", "GIF89a", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = md::wholePngSize(c.bytes, md::kMaxImagePixels);
    // Stops the whole test on a mismatch, because the lines below read the size of an accepted
    // file.
    ASSERT_EQ(size.has_value(), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
    // The decoders agree: the file is a usable picture of that size.
    const md::Image decoded = md::decodeImage(c.bytes, true);
    ASSERT_FALSE(decoded.png.empty());
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
  }
  // The decoders refuse these too, so a fallback to them changes nothing.
  for (const auto* name : {"filter type 5", "data chunk with a wrong CRC", "palette image without its palette"}) {
    // Looks the case up by its name, so the names listed above must match the table's exactly; one
    // that matches no case checks nothing.
    for (const auto& c : cases) {
      if (std::string_view(c.name) == name) {
        EXPECT_TRUE(md::decodeImage(c.bytes, true).png.empty()) << name;
      }
    }
  }
}

TEST(WholePng, APictureOverThePixelLimitIsLeftToTheDecoders) {
  // 3000 one-bit pixels fill 375 bytes a row, and two rows make 6000 pixels. The limit is
  // inclusive: 6000 accepts the file and 5999 gives no size.
  const std::string wide = kSignature + header(3000, 2, 1, 0) + pngChunk("IDAT", zlibOf(rows(2, 375))) + kEnd;
  EXPECT_TRUE(md::wholePngSize(wide, 6000).has_value());
  EXPECT_FALSE(md::wholePngSize(wide, 5999).has_value());
}
