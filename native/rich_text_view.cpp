/*
 * Streams RTF into a rich text control, then translates positions counted by the writer into
 * positions in the control's own text. The translation reads that text, so the control has to be
 * loaded first; headings and links are then rewritten in place from one shared table. Reading the
 * text back swaps marks one for one, so its length and positions still match the control's.
 */
#include "native/rich_text_view.h"

#include <map>
#include <stdexcept>

#include "base/url.h"
#include "md/document.h"

namespace native {
namespace {

// The storage the control asks for before it keeps a picture as an object: a fresh block of
// memory for each object.
class ImageStorage final : public ObjectCallback {
public:
  std::shared_ptr<ObjectStorage> newStorage() override { return std::make_shared<ObjectStorage>(); }
};

}  // namespace

void streamRtf(RichEdit& control, std::string_view rtf) {
  // Set before streaming, so that storage is at hand for pictures met during the load.
  control.setObjectCallback(std::make_shared<ImageStorage>());
  if (!control.streamIn(rtf)) throw std::runtime_error("No se pudo representar el documento.");
}

void mapPositions(RichEdit& control, md::RtfText& written, md::Document& document) {
  const std::u16string& text = control.text();
  std::map<std::uint32_t, std::int32_t> map;
  std::size_t cursor = 0;
  for (const md::RtfText::Segment& segment : written.segments) {
    if (cursor > text.size()) continue;
    const std::size_t at = text.find(segment.text, cursor);
    if (at == std::u16string::npos) continue;
    // Where segments touch, the later start replaces the earlier end: "ab" at 0-2 and "cd" at 2-4,
    // found in "ab\rcd", leave 2 mapped to 3.
    map[segment.start] = static_cast<std::int32_t>(at);
    map[segment.end] = static_cast<std::int32_t>(at + segment.text.size());
    cursor = at + segment.text.size();
  }
  for (md::Heading& heading : document.headings) {
    auto it = map.find(heading.position);
    if (it != map.end()) heading.position = static_cast<std::uint32_t>(it->second);
  }
  for (md::RtfText::Link& link : written.links) {
    // A negative position must not reach the cast, which would turn it into a huge key.
    auto start = link.start < 0 ? map.end() : map.find(static_cast<std::uint32_t>(link.start));
    auto end = link.end < 0 ? map.end() : map.find(static_cast<std::uint32_t>(link.end));
    if (start == map.end() || end == map.end()) {
      link.start = link.end = -1;
      continue;
    }
    link.start = start->second;
    link.end = end->second;
    if (base::webScheme(link.href) || link.href.starts_with("#")) {
      control.select(link.start, link.end);
      control.setSelectionEffects(effect::link, effect::link);
    }
  }
}

std::u16string controlText(const RichEdit& control) {
  std::u16string out = control.text();
  for (char16_t& c : out) {
    if (c == paragraphEnd || c == lineBreak) c = u'\n';
    else if (c == cellEnd) c = u'\t';
  }
  return out;
}

}  // namespace native
