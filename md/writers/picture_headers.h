// What a picture file declares, read before a decoder is trusted with it: gdk-pixbuf's loaders
// size their buffers and their work from these fields before they check them.
#pragma once

#include <cstdint>
#include <string_view>

namespace md {

// A BMP file whose header gdk-pixbuf can be given: a header length it knows, pixels that start
// inside the file, a palette no larger than its depth allows, a declared size within
// kMaxImagePixels (else its width x height goes to refusedPixels), and every row of an
// uncompressed picture present.
bool soundBmp(std::string_view bytes, std::uint64_t* refusedPixels);

// A JPEG file whose decoding stays bounded: each scan of a progressive JPEG costs a pass over
// every pixel, and a scan can take a few dozen bytes, so the scans times the declared pixels
// must stay within kMaxJpegScanPixels.
bool soundJpeg(std::string_view bytes);

// About as much work as fifty passes over the largest picture accepted; an ordinary
// progressive photograph has about ten scans.
inline constexpr std::uint64_t kMaxJpegScanPixels = 2'000'000'000;

}  // namespace md
