#include "native/text_model.h"

#include <algorithm>

namespace native {

std::size_t Content::runAt(std::uint32_t position) const {
  auto it = std::upper_bound(runs.begin(), runs.end(), position,
                             [](std::uint32_t p, const Run& r) { return p < r.start; });
  return it == runs.begin() ? 0 : static_cast<std::size_t>(it - runs.begin()) - 1;
}

const CharFormat& Content::formatAt(std::uint32_t position) const {
  if (runs.empty()) return formats[0];
  return formats[runs[runAt(position)].format];
}

std::uint32_t Content::intern(const CharFormat& f) {
  // Documents use few distinct formats; the newest are the likeliest to match.
  for (std::size_t i = formats.size(); i-- > 0;)
    if (formats[i] == f) return static_cast<std::uint32_t>(i);
  formats.push_back(f);
  return static_cast<std::uint32_t>(formats.size() - 1);
}

void Content::splitAt(std::uint32_t position) {
  if (runs.empty() || position >= text.size()) return;
  const std::size_t i = runAt(position);
  if (runs[i].start == position) return;
  runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, Run{position, runs[i].format});
}

void Content::mergeRuns() {
  std::vector<Run> merged;
  merged.reserve(runs.size());
  for (const Run& r : runs)
    if (merged.empty() || merged.back().format != r.format) merged.push_back(r);
  runs.swap(merged);
}

}  // namespace native
