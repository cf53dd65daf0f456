/*
 * Sorts the edits by offset, then copies the text in one pass: the stretch before each edit, its
 * insert, and on from the byte after what it removes.
 */
#include "md/source_edit.h"

#include <algorithm>

namespace md {

std::string applyEdits(std::string_view text, std::vector<SourceEdit> edits) {
  std::sort(edits.begin(), edits.end(), [](const SourceEdit& a, const SourceEdit& b) { return a.at < b.at; });
  std::string out;
  out.reserve(text.size() + edits.size() * 2);
  std::size_t from = 0;
  for (const SourceEdit& e : edits) {
    if (e.at < from || e.at + e.remove > text.size()) continue;  // overlapping: the first one wins
    out.append(text.substr(from, e.at - from));
    out.append(e.insert);
    from = e.at + e.remove;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace md
