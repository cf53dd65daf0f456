// The rich text control of the native viewer: what the Windows rich edit control offers to the
// rich text view, the pagination and the self-check, over our own RTF reader and layout.
// Positions are UTF-16 code units of the control's text (see text_model.h).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/formatter.h"
#include "native/rtf_reader.h"
#include "native/text_model.h"

namespace native {

class RichEdit {
public:
  // A new, empty control; null when it could not lay anything out (no fonts on the system).
  static std::unique_ptr<RichEdit> create();

  RichEdit();
  ~RichEdit();
  RichEdit(const RichEdit&) = delete;
  RichEdit& operator=(const RichEdit&) = delete;

  // The callback that gives embedded objects their storage; the control keeps a reference.
  void setObjectCallback(std::shared_ptr<ObjectCallback> callback);

  // Replaces the content with an RTF document. False, with the control emptied, when the
  // bytes are not RTF (the stream error of the rich edit control).
  bool streamIn(std::string_view rtf);

  std::int32_t textLength() const;
  const std::u16string& text() const;
  // Text of [start, end), clamped to the text.
  std::u16string textRange(std::int32_t start, std::int32_t end) const;
  // First occurrence of what in [start, end) (end -1: to the end of the text), -1 when absent.
  // Letter case is ignored unless matchCase.
  std::int32_t find(std::u16string_view what, std::int32_t start, std::int32_t end, bool matchCase = false) const;

  void select(std::int32_t start, std::int32_t end);
  // The effects that every character of the selection has (the character at the caret when
  // the selection is empty).
  std::uint32_t selectionEffects() const;
  // Sets the effects of mask to the values in effects for the selection.
  void setSelectionEffects(std::uint32_t mask, std::uint32_t effects);

  // Embedded objects (pictures given storage by the object callback).
  std::int32_t objectCount() const;

  const Content& content() const { return model; }

  // Lays out the page that begins at start inside area (twips), painting it when cr is not
  // null, and returns the position after the page's last character.
  std::int32_t formatRange(std::int32_t start, const Rect& area, cairo_t* cr);
  // Frees the cached layout.
  void releaseFormatting();
  // The boxes (twips of the page) that [start, end) covers on the page formatRange last
  // painted; see Formatter::boxes.
  std::vector<Box> rangeBoxes(std::int32_t start, std::int32_t end) const;

private:
  Content model;
  std::shared_ptr<ObjectCallback> objects;
  std::unique_ptr<Formatter> formatter;
  std::int32_t selectionStart = 0, selectionEnd = 0;
};

}  // namespace native
