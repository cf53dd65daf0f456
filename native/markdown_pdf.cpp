#include <stdexcept>

#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "native/formatter.h"
#include "native/pdf_document.h"

namespace native {

PdfFile documentPdf(const md::Document& document, md::ImageCache* images, const md::Formulas* formulas,
                    const std::string& title, const PageLayout& layout) {
  if (!fontsAvailable()) throw std::runtime_error("No hay fuentes instaladas para componer el PDF.");
  const std::int32_t width = layout.area.right - layout.area.left;
  if (formulas) return writePdf(documentContent(document, images, *formulas, width), title, layout);
  const md::Formulas parsed(document);
  return writePdf(documentContent(document, images, parsed, width), title, layout);
}

PdfFile markdownPdf(std::string_view markdown, const std::filesystem::path& document, const std::string& title,
                    const PageLayout& layout) {
  const md::Document tree = md::parse(markdown);
  md::ImageCache images(document);
  return documentPdf(tree, &images, nullptr, title, layout);
}

}  // namespace native
