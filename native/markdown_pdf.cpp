#include <memory>
#include <stdexcept>

#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/rtf.h"
#include "native/pdf_document.h"
#include "native/rich_text_view.h"

namespace native {

PdfFile markdownPdf(std::string_view markdown, const std::filesystem::path& document, const std::string& title,
                    const PageLayout& layout) {
  md::Document tree = md::parse(markdown);
  md::ImageCache images(document);
  md::RtfText written = md::writeRtf(tree, &images, layout.area.right - layout.area.left);
  const std::unique_ptr<RichEdit> control = RichEdit::create();
  if (!control) throw std::runtime_error("No hay fuentes instaladas para componer el PDF.");
  streamRtf(*control, written.rtf);
  mapPositions(*control, written, tree);
  PdfOutline outline;
  outline.title = title;
  for (const md::RtfText::Link& l : written.links) outline.links.push_back({l.start, l.end, l.href});
  for (const md::Heading& h : tree.headings)
    outline.headings.push_back({h.text, h.id, h.level, static_cast<std::int32_t>(h.position)});
  return writePdf(*control, outline, layout);
}

}  // namespace native
