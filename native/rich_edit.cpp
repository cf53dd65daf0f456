#include "native/rich_edit.h"

#include <algorithm>

namespace native {
namespace {

char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals
  return c;
}

}  // namespace

std::unique_ptr<RichEdit> RichEdit::create() {
  if (!fontsAvailable()) return nullptr;
  return std::make_unique<RichEdit>();
}

RichEdit::RichEdit() = default;
RichEdit::~RichEdit() = default;

void RichEdit::setObjectCallback(std::shared_ptr<ObjectCallback> callback) { objects = std::move(callback); }

bool RichEdit::streamIn(std::string_view rtf) {
  formatter.reset();
  std::optional<Content> read = readRtf(rtf, objects.get());
  model = read ? std::move(*read) : Content{};
  selectionStart = selectionEnd = 0;
  return read.has_value();
}

std::int32_t RichEdit::textLength() const { return static_cast<std::int32_t>(model.text.size()); }

const std::u16string& RichEdit::text() const { return model.text; }

std::u16string RichEdit::textRange(std::int32_t start, std::int32_t end) const {
  const std::int32_t n = textLength();
  start = std::clamp(start, 0, n);
  end = end < 0 ? n : std::clamp(end, start, n);
  return model.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::int32_t RichEdit::find(std::u16string_view what, std::int32_t start, std::int32_t end, bool matchCase) const {
  const std::int32_t n = textLength();
  start = std::clamp(start, 0, n);
  end = end < 0 ? n : std::clamp(end, start, n);
  if (what.empty()) return -1;
  const auto first = model.text.begin() + start, last = model.text.begin() + end;
  auto equal = [matchCase](char16_t a, char16_t b) { return matchCase ? a == b : fold(a) == fold(b); };
  auto it = std::search(first, last, what.begin(), what.end(), equal);
  return it == last ? -1 : static_cast<std::int32_t>(it - model.text.begin());
}

void RichEdit::select(std::int32_t start, std::int32_t end) {
  const std::int32_t n = textLength();
  selectionStart = std::clamp(start, 0, n);
  selectionEnd = end < 0 ? n : std::clamp(end, 0, n);
  if (selectionEnd < selectionStart) std::swap(selectionStart, selectionEnd);
}

std::uint32_t RichEdit::selectionEffects() const {
  if (model.runs.empty()) return model.formats[0].effects;
  if (selectionStart == selectionEnd) return model.formatAt(static_cast<std::uint32_t>(selectionStart)).effects;
  std::uint32_t effects = ~0u;
  const auto end = static_cast<std::uint32_t>(selectionEnd);
  for (std::size_t r = model.runAt(static_cast<std::uint32_t>(selectionStart));
       r < model.runs.size() && model.runs[r].start < end; ++r)
    effects &= model.formats[model.runs[r].format].effects;
  return effects;
}

void RichEdit::setSelectionEffects(std::uint32_t mask, std::uint32_t effects) {
  model.reformat(static_cast<std::uint32_t>(selectionStart), static_cast<std::uint32_t>(selectionEnd),
                 [&](CharFormat& f) { f.effects = (f.effects & ~mask) | (effects & mask); });
  if (formatter) formatter->release();
}

std::int32_t RichEdit::objectCount() const { return static_cast<std::int32_t>(model.pictures.size()); }

std::int32_t RichEdit::formatRange(std::int32_t start, const Rect& area, cairo_t* cr) {
  if (!formatter) formatter = std::make_unique<Formatter>(model);
  return static_cast<std::int32_t>(formatter->formatPage(static_cast<std::uint32_t>(std::max(start, 0)), area, cr));
}

std::vector<Box> RichEdit::rangeBoxes(std::int32_t start, std::int32_t end) const {
  if (!formatter || start < 0 || end <= start) return {};
  return formatter->boxes(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
}

void RichEdit::releaseFormatting() {
  if (formatter) formatter->release();
}

}  // namespace native
