/*
 * Tests how pictures named in a document are found, decoded, limited and kept. Small writers build
 * PNG, GIF, TIFF, BMP and JPEG bytes by hand or through libtiff, so that headers can state sizes
 * the data does not back. The fixture gives each test a scratch folder and a cache tied to a
 * document there: put() writes a file, cache.resolve() turns a source into a path or an empty one,
 * and cache.get() returns the decoded entry. Header and scan checks skip the cache and call
 * md::decodePicture directly. Some tests set the cache's public fields before a get(), because
 * that is when they take effect.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "md/writers/image.h"
#include "md/writers/picture.h"
#include "support.h"

namespace {

using namespace writers_test;

// Low byte first, as BMP, GIF and these TIFF headers store numbers: le16(24) gives the bytes 18
// 00. The value has to fit in 16 bits, since higher bits are lost.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A PNG whose header declares the given size, followed by whatever body is given.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  // The five bytes after the size are depth 8, colour type 6 (RGBA) and three zeros for
  // compression, filter and interlace. The string needs its length given because it holds NUL
  // bytes.
  return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + std::string("\x08\x06\0\0\0", 5));
}

// One-pixel GIF with the given palette colour (no transparency).
std::string gifPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // 0x80 announces a global palette of two entries, the smallest a GIF can have.
  std::string gif = std::string("GIF87a") + le16(1) + le16(1) + std::string("\x80\0\0", 3);
  // The second entry is black and unused; the pixel below picks entry 0.
  gif += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), 0, 0, 0};
  gif += std::string(",") + le16(0) + le16(0) + le16(1) + le16(1) + std::string(1, '\0');
  // The pixel data is LZW with 3-bit codes packed from the low bit. The bytes 44 01 read as 4
  // (clear), 0 (palette entry 0) and 5 (end); then come the zero that closes the data blocks and
  // the ";" that closes the file.
  gif += std::string("\x02\x02\x44\x01\x00;", 6);
  return gif;
}

// A TIFF written by libtiff: 8-bit RGBA rows with the given kind of alpha.
std::string tiffFile(const fs::path& path, int width, int height, const std::vector<Rgba>& pixels, std::uint16_t alphaKind) {
  // Mode "w" starts the file afresh, so one path can serve several calls in turn.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The fourth sample is only an extra until this tag says whether it is straight or premultiplied
  // alpha. The pixels are written as given, so a caller asking for premultiplied alpha must pass
  // colours already multiplied, or opaque ones, for which both forms are the same.
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alphaKind);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) {
      const Rgba& c = pixels[static_cast<std::size_t>(y * width + x)];
      row.insert(row.end(), {c.r, c.g, c.b, c.a});
    }
    TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  // Closing writes the directory that describes the picture, so the file can be read back only
  // after this.
  TIFFClose(tiff);
  return readFile(path);
}

// Members are built in the order they are declared: document needs scratch, and cache needs
// document. GoogleTest makes a new fixture for each test, so no cached picture passes from one to
// the next.
class Images : public ::testing::Test {
protected:
  Scratch scratch;
  fs::path document = scratch.path / "doc.md";
  md::ImageCache cache{document};

  fs::path put(const std::string& name, std::string_view bytes) {
    writeFile(scratch.path / name, bytes);
    return scratch.path / name;
  }
};

TEST_F(Images, ResolvesOnlyLocalPicturesOfKnownTypes) {
  const std::string png = solidPng(2, 2, {1, 2, 3, 255});
  // The same valid PNG lies behind every name, so the outcome depends on the name alone.
  for (const char* name : {"prueba.png", "img one.png", "foto.PNG", "dibujo.svg", "nota.txt"}) put(name, png);
  fs::create_directory(scratch.path / "carpeta.png");
  // A named pipe with a good extension: opening it to read would block, as nobody writes to it.
  ASSERT_EQ(::mkfifo((scratch.path / "tubo.png").c_str(), 0600), 0);

  // An empty expected path means refused. Percent signs are decoded before the checks, so
  // %2F%2Fserver is refused like //server, and %00 cannot cut a name short. The path comes back
  // unnormalised, as "./prueba.png" shows, since fs::path compares element by element.
  const struct {
    std::string src;
    fs::path expected;
  } cases[] = {
      {"prueba.png", scratch.path / "prueba.png"},
      {(scratch.path / "prueba.png").string(), scratch.path / "prueba.png"},
      {"img%20one.png", scratch.path / "img one.png"},
      {"foto.PNG", scratch.path / "foto.PNG"},
      {"./prueba.png", scratch.path / "./prueba.png"},
      {"ausente.png", {}},
      {"dibujo.svg", {}},
      {"nota.txt", {}},
      {"carpeta.png", {}},
      {"tubo.png", {}},
      {"http://example.com/prueba.png", {}},
      {"https://example.com/prueba.png", {}},
      {"file:///tmp/prueba.png", {}},
      {"data:image/png;base64,iVBORw0KGgo=", {}},
      {"//server/prueba.png", {}},
      {"\\\\server\\prueba.png", {}},
      {"%2F%2Fserver/prueba.png", {}},
      {"prueba.png%00.txt", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cache.resolve(c.src), c.expected) << c.src;

  // With no document there is no folder to resolve a relative source against.
  md::ImageCache noDocument;
  EXPECT_EQ(noDocument.resolve("prueba.png"), fs::path());
  EXPECT_TRUE(noDocument.get("prueba.png").png.empty());
}

TEST_F(Images, KeepsColoursAndBuildsTheBitmapOverWhite) {
  // Row 0: opaque red, half-transparent black, fully transparent blue; row 1: opaque shades.
  const std::vector<Rgba> pixels = {{255, 0, 0, 255},  {0, 0, 0, 128},    {0, 0, 255, 0},
                                    {10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}};
  // One pixel of each kind of alpha is enough to tell blending, copying and dropping colour apart.
  put("p.png", encodePicture(3, 2, pixels, "png"));
  const md::Image& image = cache.get("p.png");
  ASSERT_FALSE(image.png.empty());
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  const Decoded back = decodePng(image.png);
  EXPECT_EQ(back.pixels, pixels);  // transparency kept in the PNG

  // 40-byte header, then rows of 3 pixels padded from 9 to 12 bytes, bottom row first, BGR.
  const std::string header = le32(40) + le32(3) + le32(2) + le16(1) + le16(24) + le32(0) + le32(24) + std::string(16, '\0');
  // The colour 10, 20, 30 is stored backwards as 1e 14 0a.
  const std::string bottom = std::string("\x1e\x14\x0a\x3c\x32\x28\x5a\x50\x46\0\0\0", 12);
  // Black at alpha 128 over white leaves 255 - 128 = 127, or 7f, in each channel; the fully
  // transparent blue becomes plain white.
  const std::string top = std::string("\x00\x00\xff\x7f\x7f\x7f\xff\xff\xff\0\0\0", 12);
  EXPECT_EQ(image.dib, header + bottom + top);
}

TEST_F(Images, DecodesEveryAcceptedFormatExactly) {
  const std::vector<Rgba> opaque = {{200, 100, 50, 255}, {1, 2, 3, 255}};
  // Straight alpha that premultiplying would spoil: 200 * 3 / 255 cannot be divided back.
  const std::vector<Rgba> faint = {{200, 100, 50, 3}, {10, 20, 30, 255}};
  // With straight alpha 3, premultiplying 200 would leave 2, which divides back to 170, so the
  // faint pixel exposes any such step. The premultiplied TIFF uses opaque pixels, which that form
  // leaves unchanged.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Rgba> expected;
  } cases[] = {
      {"a.png", encodePicture(2, 1, faint, "png"), faint},
      {"a.bmp", encodePicture(2, 1, opaque, "bmp", false), opaque},
      {"a.gif", gifPixel(0x12, 0x34, 0x56), {{0x12, 0x34, 0x56, 255}}},
      {"a.tif", tiffFile(scratch.path / "w.tif", 2, 1, faint, EXTRASAMPLE_UNASSALPHA), faint},
      {"b.tiff", tiffFile(scratch.path / "w.tif", 2, 1, opaque, EXTRASAMPLE_ASSOCALPHA), opaque},
      {"c.tif", encodePicture(2, 1, opaque, "tiff", false), opaque},
  };
  for (const auto& c : cases) {
    put(c.name, c.bytes);
    const md::Image& image = cache.get(c.name);
    // Stops here on failure, because the next line decodes these bytes.
    ASSERT_FALSE(image.png.empty()) << c.name;
    EXPECT_EQ(decodePng(image.png).pixels, c.expected) << c.name;
  }
  // JPEG is lossy: the size is exact, the colour close.
  put("a.jpg", solidPng(1, 1, {0, 0, 0, 255}));  // a PNG behind a .jpg name still decodes
  EXPECT_FALSE(cache.get("a.jpg").png.empty());
  // A flat colour over whole 8 by 8 blocks keeps the JPEG error down to rounding.
  put("b.jpeg", encodePicture(16, 8, std::vector<Rgba>(128, {200, 100, 50, 255}), "jpeg", false));
  const md::Image& jpeg = cache.get("b.jpeg");
  // Must hold before the first pixel is taken below.
  ASSERT_EQ(jpeg.width, 16u);
  const Rgba c = decodePng(jpeg.png).pixels[0];
  EXPECT_NEAR(c.r, 200, 4);
  EXPECT_NEAR(c.g, 100, 4);
  EXPECT_NEAR(c.b, 50, 4);
}

TEST_F(Images, BadPicturesGiveTheEmptyEntry) {
  const std::string png = solidPng(4, 4, {9, 9, 9, 255});
  std::string corrupt = png;
  // Eight bytes on from the chunk's name is the fifth byte of its data, past the two-byte zlib
  // header. Flipping bits there spoils the compressed stream and leaves the picture header intact.
  corrupt[corrupt.find("IDAT") + 8] ^= 0x5A;
  // A zero-filled body compresses so well that a small file could declare a huge picture.
  const std::string enormous = pngHeader(100000, 100000) + pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
  // A well-formed picture, but of a type not accepted: its .png name must not let it through.
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
  // 65535 is the largest size a GIF can state, over four thousand million pixels from a few dozen
  // bytes.
  std::string hugeGif = std::string("GIF89a") + le16(65535) + le16(65535) + std::string("\0\0\0", 3) + "," + le16(0) + le16(0) + le16(65535) +
                        le16(65535) + std::string(1, '\0') + std::string("\x02\x02\x44\x01\x00;", 6);
  // The header is consistent with itself: pixels start at 54, after 14 and 40 bytes of headers,
  // and 16 more bytes make the stated 70. Only the 100000 by 100000 size is out of proportion.
  const std::string hugeBmp = std::string("BM") + le32(70) + le32(0) + le32(54) + le32(40) + le32(100000) + le32(100000) + le16(1) + le16(24) +
                              le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + std::string(16, '\0');
  // A start marker, one frame header stating 65520 by 65520 with three components, and an end
  // marker; there is no scan at all.
  const std::string hugeJpeg = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xF0\xFF\xF0\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00\xFF\xD9", 23);
  std::string hugeTiff;
  {
    TIFF* tiff = TIFFOpen((scratch.path / "huge.tmp").c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 100000);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 100000);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    // One row of 100000 RGB pixels. With one row per strip, just the first strip gets data while
    // the header still states all 100000 rows.
    std::vector<std::uint8_t> row(300000, 0);
    TIFFWriteScanline(tiff, row.data(), 0, 0);
    TIFFClose(tiff);
    hugeTiff = readFile(scratch.path / "huge.tmp");
  }
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.png", "esto no es una imagen"},
      {"empty.png", ""},
      {"svg.png", svg},
      {"truncated.png", png.substr(0, png.size() / 2)},
      {"corrupt.png", corrupt},
      {"enormous.png", enormous},
      {"zero.png", pngHeader(0, 5) + pngChunk("IEND", "")},
      {"huge.gif", hugeGif},
      {"huge.bmp", hugeBmp},
      {"huge.jpg", hugeJpeg},
      {"huge.tif", hugeTiff},
      {"truncated.tif", hugeTiff.substr(0, 40)},
      {"garbage.tif", "II*\0garbage"},
  };
  for (const auto& c : cases) {
    // The file's extension has to be a known one, or resolve() would refuse it and the decoder
    // would never see the bytes.
    put(c.name, c.bytes);
    const md::Image& image = cache.get(c.name);
    EXPECT_TRUE(image.png.empty()) << c.name;
    EXPECT_EQ(image.width, 0u) << c.name;
    EXPECT_EQ(image.height, 0u) << c.name;
  }
  // Devices and pipes are never read, even when asked directly.
  EXPECT_TRUE(md::ImageCache::load("/dev/zero").png.empty());
  // load() is called with a path directly, so it cannot count on resolve() having turned away what
  // is not a regular file.
  ASSERT_EQ(::mkfifo((scratch.path / "tubo.png").c_str(), 0600), 0);
  EXPECT_TRUE(md::ImageCache::load(scratch.path / "tubo.png").png.empty());
}

// A BMP file: the 14-byte file header, an information header of the given length whose first
// fields are written (the rest zero), then the body (palette and pixels).
std::string bmpFile(std::int32_t width, std::int32_t height, unsigned depth, std::uint32_t compression, const std::string& body,
                    std::uint32_t headerLength = 40, std::uint32_t pixelsAt = 0) {
  // The 12-byte header stores width and height in 16 bits and has no compression field, so that
  // argument is dropped; the longer ones use 32 bits and can hold a negative height, which means
  // the top row comes first.
  std::string info = headerLength == 12 ? le32(12) + le16(static_cast<std::uint16_t>(width)) + le16(static_cast<std::uint16_t>(height)) + le16(1) + le16(depth)
                                        : le32(headerLength) + le32(static_cast<std::uint32_t>(width)) + le32(static_cast<std::uint32_t>(height)) +
                                              le16(1) + le16(depth) + le32(compression);
  if (headerLength <= 124) info.resize(std::max<std::size_t>(info.size(), headerLength), '\0');  // a bogus length is not padded to
  // Zero places the pixels right after the header. A body that begins with a palette needs the
  // offset given, such as 14 + 40 + 4 for one colour.
  if (pixelsAt == 0) pixelsAt = 14 + static_cast<std::uint32_t>(info.size());
  return "BM" + le32(static_cast<std::uint32_t>(14 + info.size() + body.size())) + le32(0) + le32(pixelsAt) + info + body;
}

// The BMP header is read before the loader sees it: it sizes its buffers from the header and
// took a file cut short as a whole picture with blank rows.
TEST_F(Images, BmpHeadersAreCheckedBeforeDecoding) {
  // Two pixels take 6 bytes and are padded to 8, since BMP rows are multiples of 4. The first row
  // here is the bottom one, red and green in BGR order; the second is blue and white.
  const std::string rows = std::string("\x00\x00\xff\x00\xff\x00\0\0", 8) + std::string("\xff\x00\x00\xff\xff\xff\0\0", 8);
  const std::string palette = std::string("\x10\x20\x30\0", 4);
  // refusedPixels is set only where the stated size breaks the pixel limit; other refusals leave
  // it at 0. A compressed file may be far shorter than its pixels, so a check of length against
  // size can apply only to uncompressed ones.
  const struct {
    const char* name;
    std::string bytes;
    std::uint32_t width;            // 0: refused
    std::uint64_t refusedPixels;
  } cases[] = {
      {"whole", bmpFile(2, 2, 24, 0, rows), 2, 0},
      {"last row unpadded", bmpFile(2, 2, 24, 0, rows.substr(0, 14)), 2, 0},
      {"top-down", bmpFile(2, -2, 24, 0, rows), 2, 0},
      {"oldest header", bmpFile(2, 2, 24, 0, rows, 12), 2, 0},
      {"compressed, far smaller than its pixels", bmpFile(64, 64, 8, 1, palette + std::string("\x00\x01", 2), 40, 14 + 40 + 4), 64, 0},
      {"cut short", bmpFile(3000, 3000, 24, 0, std::string(30, '\x7f')), 0, 0},
      {"cut short, top-down", bmpFile(3000, -3000, 24, 0, std::string(30, '\x7f')), 0, 0},
      {"one row missing", bmpFile(2, 3, 24, 0, rows), 0, 0},
      {"2 GB header length", bmpFile(2, 2, 24, 0, rows, 0x7FFFFFF0), 0, 0},
      {"pixels past the end", bmpFile(2, 2, 24, 0, rows, 40, 0x7FFFFFF0), 0, 0},
      {"header cut short", bmpFile(2, 2, 24, 0, "").substr(0, 30), 0, 0},
      {"negative colour count", [&] {
         std::string b = bmpFile(64, 64, 8, 1, palette + std::string("\x00\x01", 2), 40, 14 + 40 + 4);
         // Offset 46 is the count of palette colours: 14 bytes of file header, then 32 into the
         // information header. As a signed number this value is negative.
         b.replace(46, 4, le32(0xFF010101));
         return b;
       }(), 0, 0},
      {"palette larger than its depth", [&] {
         std::string b = bmpFile(64, 64, 8, 1, palette + std::string("\x00\x01", 2), 40, 14 + 40 + 4);
         // Eight bits can index 256 colours, so 257 is one too many.
         b.replace(46, 4, le32(257));
         return b;
       }(), 0, 0},
      {"over the pixel limit, compressed", bmpFile(100000, 100000, 8, 1, palette + std::string("\x00\x01", 2)), 0, 10'000'000'000u},
      {"over the pixel limit, top-down", bmpFile(8000, -5001, 24, 0, rows), 0, 40'008'000u},
  };
  for (const auto& c : cases) {
    std::uint64_t refused = 0;
    const md::Pixbuf pixbuf = md::decodePicture(c.bytes, &refused);
    // A refused picture comes back as a null pointer, turned into width 0 to fit the table.
    EXPECT_EQ(pixbuf ? static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get())) : 0u, c.width) << c.name;
    EXPECT_EQ(refused, c.refusedPixels) << c.name;
  }
  const md::Pixbuf whole = md::decodePicture(cases[0].bytes);
  ASSERT_TRUE(whole);
  const guchar* pixels = gdk_pixbuf_read_pixels(whole.get());  // top row first: blue, white
  // Blue was stored last and as ff 00 00; getting 00 00 ff first shows that both the row order and
  // the channel order were turned round.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), 3), std::string("\x00\x00\xff", 3));
}

// A grey progressive JPEG: one DC scan of zero differences, then the given number of AC scans
// that each end every block at once with end-of-band runs (a few dozen bytes a scan). Every
// code is "0", so the Huffman tables hold one symbol each.
std::string progressiveJpeg(std::uint16_t width, std::uint16_t height, int scans) {
  const auto segment = [](unsigned marker, const std::string& body) {
    // A JPEG segment's length counts its own two bytes but not the marker.
    const std::size_t length = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
  };
  // Packs codes into bytes from the high bit down, as JPEG entropy data requires.
  struct Bits {
    std::string out;
    unsigned value = 0, count = 0;
    void put(unsigned bits, unsigned n) {
      for (unsigned i = n; i-- > 0;) {
        value = value << 1 | ((bits >> i) & 1);
        if (++count < 8) continue;
        out += static_cast<char>(value);
        if (value == 0xFF) out += '\0';  // byte stuffing
        value = count = 0;
      }
    }
    std::string done() {
      // Fills the last byte with ones: after 3 bits, put() gets 5 ones, reaches 8 and writes the
      // byte out.
      if (count != 0) put((1u << (8 - count)) - 1, 8 - count);
      return out;
    }
  };
  // Blocks are 8 by 8 and partial ones count whole: 64 by 48 gives 48 blocks, 3000 by 3000 gives
  // 375 * 375 = 140625.
  const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * ((height + 7) / 8);
  // A Huffman table opens with how many codes there are of each length from 1 to 16; here one code
  // of length 1 and none longer.
  const std::string oneCode = std::string(1, '\1') + std::string(15, '\0');
  std::string jpeg = "\xFF\xD8" + segment(0xDB, std::string(1, '\0') + std::string(64, '\1')) +
                     segment(0xC2, std::string{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                                               static_cast<char>(width & 0xFF), 1, 1, 0x11, 0}) +
                     segment(0xC4, std::string(1, '\x00') + oneCode + std::string(1, '\x00')) +  // DC: difference of category 0
                     segment(0xC4, std::string(1, '\x10') + oneCode + std::string(1, '\xE0'));   // AC: end-of-band run of 2^14 + 14 bits
  Bits dc;
  // Category 0 carries no extra bits, so each block costs a single "0".
  for (std::size_t b = 0; b < blocks; ++b) dc.put(0, 1);
  jpeg += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + dc.done();
  for (int s = 0; s < scans; ++s) {
    Bits ac;
    // Fourteen ones add 16383 to 16384, so one code ends up to 32767 blocks. The 140625 blocks of
    // the large picture take five such codes, 75 bits, while the small picture needs one.
    for (std::size_t left = blocks; left > 0; left -= std::min<std::size_t>(left, 32767)) ac.put(0x3FFF, 15);  // "0" then 14 ones
    // The scan header covers coefficients 1 to 63, the AC part.
    jpeg += segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6)) + ac.done();
  }
  return jpeg + "\xFF\xD9";
}

// Each scan of a progressive JPEG is a pass over all its pixels, and a scan can take a few
// dozen bytes: a 100 KB file of a few hundred scans over 36 million pixels took minutes.
TEST_F(Images, ProgressiveJpegScansAreBoundedByThePixelsTheyCover) {
  // What counts is scans times pixels, not scans alone: 3000 scans of 3072 pixels are about 9
  // million pixel visits and pass, 12 over 9 million pixels are 108 million and pass, but 250 over
  // the same picture exceed 2000 million and are refused.
  const struct {
    const char* name;
    std::string bytes;
    std::uint32_t width;  // 0: refused
  } cases[] = {
      {"ordinary", progressiveJpeg(64, 48, 10), 64},
      {"many scans of a small picture", progressiveJpeg(64, 48, 3000), 64},
      {"a few scans of a large picture", progressiveJpeg(3000, 3000, 12), 3000},
      {"many scans of a large picture", progressiveJpeg(3000, 3000, 250), 0},
  };
  for (const auto& c : cases) {
    const md::Pixbuf pixbuf = md::decodePicture(c.bytes);
    EXPECT_EQ(pixbuf ? static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get())) : 0u, c.width) << c.name;
  }
}

TEST_F(Images, FileAndPixelLimits) {
  // Pad a valid PNG with an ancillary chunk to an exact file size.
  const std::string png = solidPng(2, 2, {5, 6, 7, 255});
  // The last 12 bytes are the IEND chunk, which has to stay last, so the filler goes before it. A
  // chunk costs 12 bytes beyond its data, hence the second 12. The small first letter of the name
  // marks it as one decoders may skip.
  auto padded = [&](std::size_t total) {
    const std::size_t iend = png.size() - 12;
    return png.substr(0, iend) + pngChunk("teSt", std::string(total - png.size() - 12, 'x')) + png.substr(iend);
  };
  put("limit.png", padded(md::kMaxImageBytes));
  put("over.png", padded(md::kMaxImageBytes + 1));
  // Checks the arithmetic of padded(), as the boundary means nothing if the file is a byte off.
  ASSERT_EQ(fs::file_size(scratch.path / "limit.png"), md::kMaxImageBytes);
  EXPECT_EQ(cache.get("limit.png").width, 2u);
  // Size is already checked when the source is resolved, before the file is read.
  EXPECT_EQ(cache.resolve("over.png"), fs::path());
  EXPECT_TRUE(cache.get("over.png").png.empty());
}

TEST_F(Images, PixelLimit) {
  put("grande.png", solidPng(7000, 6000, {1, 2, 3, 255}, false));  // 42,000,000 pixels
  put("justo.png", solidPng(8000, 5000, {1, 2, 3, 255}, false));   // 40,000,000 pixels
  EXPECT_TRUE(cache.get("grande.png").png.empty());
  // The count is kept so that a picture refused for its size can be told from a damaged one.
  EXPECT_EQ(cache.get("grande.png").refusedPixels, 42'000'000u);
  const md::Image& accepted = cache.get("justo.png");
  EXPECT_EQ(accepted.width, 8000u);
  EXPECT_EQ(accepted.height, 5000u);
  // A row of 8000 pixels takes 24000 bytes, already a multiple of 4, so there is no padding to
  // add.
  EXPECT_EQ(accepted.dib.size(), 40u + 24000u * 5000u);
}

TEST_F(Images, EachSourceIsLoadedOnce) {
  put("uno.png", solidPng(3, 3, {1, 1, 1, 255}));
  const md::Image& first = cache.get("uno.png");
  put("uno.png", solidPng(5, 5, {1, 1, 1, 255}));  // a changed file is not read again
  const md::Image& again = cache.get("uno.png");
  // Comparing addresses shows it is the same entry and not an equal copy.
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(again.width, 3u);
  // Every refused source shares the one empty entry.
  cache.get("https://example.com/a.png");
  cache.get("ausente.png");
  // One entry for uno.png and one under the empty path, which both refused sources resolve to.
  EXPECT_EQ(cache.entries.size(), 2u);
  EXPECT_TRUE(cache.entries.count(fs::path()));
}

TEST_F(Images, OneFileIsDecodedOnceHoweverItIsSpelled) {
  put("uno.png", solidPng(3, 3, {1, 1, 1, 255}));
  fs::create_directory(scratch.path / "sub");
  fs::create_symlink(scratch.path / "uno.png", scratch.path / "enlace.png");
  const md::Image& first = cache.get("uno.png");
  // These reach the file through dots, a parent folder, a symbolic link and a percent-encoded dot,
  // so the entry has to be found by the real file and not by the text of the source.
  for (const char* spelling : {"./uno.png", "././uno.png", "sub/../uno.png", "enlace.png", "uno%2Epng"})
    EXPECT_EQ(&cache.get(spelling), &first) << spelling;
  // Nine is 3 by 3 counted once: a second decode under another name would have doubled it.
  EXPECT_EQ(cache.decodedPixels, 9u);

  // Another document of the same batch shares the store, and with it the decoded picture.
  auto store = std::make_shared<md::PictureStore>();
  // The second document lives in sub, so it reaches the same file by a different relative source.
  md::ImageCache one{document}, other{scratch.path / "sub" / "otro.md"};
  one.compact = other.compact = true;
  one.store = other.store = store;
  const md::Image& inOne = one.get("uno.png");
  EXPECT_EQ(&other.get("../uno.png"), &inOne);
  // A picture found in the store costs the second document nothing from its own pixel budget.
  EXPECT_EQ(other.decodedPixels, 0u);
}

TEST_F(Images, CompactPicturesKeepTheFilesOwnBytes) {
  const std::string png = solidPng(4, 3, {9, 8, 7, 255});
  const std::string gif = gifPixel(1, 2, 3);
  put("a.png", png);
  put("b.gif", gif);
  // Set before the first get(), since an entry already made is returned as it is.
  cache.compact = true;
  const md::Image& a = cache.get("a.png");
  // The bytes equal the file's, so nothing was encoded again, and no bitmap is built; the size is
  // still filled in.
  EXPECT_EQ(a.png, png);
  EXPECT_FALSE(a.jpeg);
  EXPECT_TRUE(a.dib.empty());
  EXPECT_EQ(a.width, 4u);
  // A format the outputs do not all take is re-encoded as PNG.
  const md::Image& b = cache.get("b.gif");
  EXPECT_EQ(b.png.substr(0, 4), "\x89PNG");
  EXPECT_EQ(b.width, 1u);
}

TEST_F(Images, ADocumentsPicturesHaveAPixelBudget) {
  put("a.png", solidPng(2, 2, {1, 1, 1, 255}));
  put("b.png", solidPng(2, 2, {2, 2, 2, 255}));
  EXPECT_FALSE(cache.get("a.png").png.empty());
  // Puts the counter at its limit directly instead of decoding that many pixels, so the four
  // pixels of b.png no longer fit.
  cache.decodedPixels = md::ImageCache::kMaxDecodedPixels;
  const md::Image& refused = cache.get("b.png");
  EXPECT_TRUE(refused.png.empty());
  // Marks a refusal for lack of budget, which the empty bytes alone would not tell from a bad
  // file.
  EXPECT_TRUE(refused.overBudget);
  EXPECT_FALSE(cache.get("a.png").png.empty());  // what was decoded stays
}

}  // namespace
