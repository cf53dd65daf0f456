/*
 * Scans the embedded blob table for an id and returns a view of its bytes without copying them.
 */
#include "res/resources.h"

namespace res {

std::optional<std::string_view> find(int id) {
  for (std::size_t i = 0; i < detail::kBlobCount; ++i) {
    const detail::Blob& blob = detail::kBlobs[i];
    if (blob.id == id) return std::string_view(blob.begin, static_cast<std::size_t>(blob.end - blob.begin));
  }
  return std::nullopt;
}

}  // namespace res
