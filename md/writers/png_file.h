// A PNG file proved whole without decoding its pixels, for outputs that embed the file as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace md {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size of a plain PNG file whose every chunk is intact (lengths and CRCs), whose header is
// valid, whose palette is present where its colour type needs one, and whose image data inflates
// (zlib checksum included) to exactly one filter byte (0–4) and one row of pixels per line.
// Nothing else is accepted here: interlaced files, sizes over maxPixels and anything unusual
// give nullopt, and the caller hands them to a full decoder, which has the last word.
std::optional<PngSize> wholePngSize(std::string_view bytes, std::uint64_t maxPixels);

}  // namespace md
