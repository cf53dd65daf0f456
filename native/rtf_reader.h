// The RTF reader of the rich text control. It reads any RTF as RTF readers do: unknown control
// words are ignored, unknown and ignorable destinations are skipped, \'hh, \uN with \ucN and
// \binN are honoured, and group nesting is bounded (groups nested deeper than maxGroupDepth
// are skipped with their content). It never recurses.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "native/text_model.h"

namespace native {

constexpr int maxGroupDepth = 2000;
constexpr int maxMathDepth = 64;  // math objects nested deeper are left out

// What the control asks before it keeps an embedded object (a picture).
class ObjectCallback {
public:
  virtual ~ObjectCallback() = default;
  // Storage for one new object, or null: the object is then left out.
  virtual std::shared_ptr<ObjectStorage> newStorage() = 0;
};

// Builds the content of an RTF document. Nothing when the bytes are not an RTF document (they
// do not open with "{\rtf"). Pictures are kept only when objects gives them storage.
std::optional<Content> readRtf(std::string_view rtf, ObjectCallback* objects);

}  // namespace native
