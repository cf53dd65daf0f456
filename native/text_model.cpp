/*
 * Keeps a text's formatting as runs that point into a table of distinct formats. Edits go through
 * splitAt, which opens a run boundary, and mergeRuns, which removes boundaries that no longer
 * separate different formats. Lookups rely on runs being sorted by start.
 */
#include "native/text_model.h"

#include <algorithm>

namespace native {

std::size_t Content::runAt(std::uint32_t position) const {
  // Finds the first run starting after position and steps back one: with runs at 0, 5 and 9,
  // position 7 gives index 1.
  auto it = std::upper_bound(runs.begin(), runs.end(), position,
                             [](std::uint32_t p, const Run& r) { return p < r.start; });
  return it == runs.begin() ? 0 : static_cast<std::size_t>(it - runs.begin()) - 1;
}

const CharFormat& Content::formatAt(std::uint32_t position) const {
  if (runs.empty()) return formats[0];
  return formats[runs[runAt(position)].format];
}

void Content::append(std::u16string_view characters, const CharFormat& f) {
  if (characters.empty()) return;
  const std::uint32_t index = intern(f);
  // The new run starts at the old text length, so it must be added before the characters.
  if (runs.empty() || runs.back().format != index) runs.push_back(Run{static_cast<std::uint32_t>(text.size()), index});
  text.append(characters);
}

std::size_t CharFormatHash::operator()(const CharFormat& f) const {
  std::size_t h = std::hash<std::string>()(f.font);
  for (std::int64_t v : {std::int64_t{f.size}, std::int64_t{f.effects}, std::int64_t{f.color}, std::int64_t{f.background},
                         std::int64_t{f.offset}, std::int64_t{f.script}})
    h = h * 1000003u ^ std::hash<std::int64_t>()(v);
  return h;
}

std::uint32_t Content::intern(const CharFormat& f) {
  // The index offered is the one push_back will fill, which keeps the map and formats in step.
  auto [it, added] = formatIndex.try_emplace(f, static_cast<std::uint32_t>(formats.size()));
  if (added) formats.push_back(f);
  return it->second;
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
