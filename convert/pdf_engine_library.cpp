// The PDF engine library: Markdown through the RTF writer into the native rich text control,
// paginated onto PDF pages.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "convert/pdf_engine_abi.h"
#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "native/pdf_document.h"
#include "native/rich_text_view.h"

namespace {

char* copy(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

std::string pdf(std::string_view markdown, const char* documentPath, const char* title) {
  md::Document document = md::parse(markdown);
  md::ImageCache images{std::filesystem::path(documentPath)};
  md::RtfText written = md::writeRtf(document, &images, native::a4Page.area.right - native::a4Page.area.left);
  const std::unique_ptr<native::RichEdit> control = native::RichEdit::create();
  if (!control) throw std::runtime_error("No hay fuentes instaladas para componer el PDF.");
  native::streamRtf(*control, written.rtf);
  native::mapPositions(*control, written, document);
  native::PdfOutline outline;
  outline.title = title;
  for (const md::RtfText::Link& l : written.links) outline.links.push_back({l.start, l.end, l.href});
  for (const md::Heading& h : document.headings)
    outline.headings.push_back({h.text, h.id, h.level, static_cast<std::int32_t>(h.position)});
  return native::writePdf(*control, outline).bytes;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tessuroPdf(const char* markdown, size_t markdownSize,
                                                                   const char* documentPath, const char* title,
                                                                   char** bytes, size_t* size, char** error) {
  try {
    const std::string out = pdf(std::string_view(markdown, markdownSize), documentPath, title);
    *bytes = static_cast<char*>(std::malloc(out.size() ? out.size() : 1));
    if (!*bytes) throw std::bad_alloc();
    std::memcpy(*bytes, out.data(), out.size());
    *size = out.size();
    return 1;
  } catch (const std::bad_alloc&) {
    *error = copy("No hay memoria suficiente para componer el PDF.");
  } catch (const std::exception& e) {
    *error = copy(e.what());
  }
  return 0;
}
