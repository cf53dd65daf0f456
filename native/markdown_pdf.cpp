#include <stdexcept>

#include "md/document.h"
#include "md/writers/image.h"
#include "native/formatter.h"
#include "native/pdf_document.h"

namespace native {

PdfFile documentPdf(const md::Document& document, md::ImageCache* images, const std::string& title,
                    const PageLayout& layout) {
  if (!fontsAvailable()) throw std::runtime_error("No hay fuentes instaladas para componer el PDF.");
  return writePdf(documentContent(document, images, layout.area.right - layout.area.left), title, layout);
}

PdfFile markdownPdf(std::string_view markdown, const std::filesystem::path& document, const std::string& title,
                    const PageLayout& layout) {
  const md::Document tree = md::parse(markdown);
  md::ImageCache images(document);
  return documentPdf(tree, &images, title, layout);
}

}  // namespace native
