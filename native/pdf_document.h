// A document as a PDF file: the native layout drawn on A4 vector pages, with selectable text,
// embedded font subsets, link annotations, the headings as bookmarks, the title in the
// metadata and the page number in the footer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "native/pagination.h"
#include "native/document_content.h"

namespace native {

struct PdfFile {
  std::string bytes;
  std::size_t pages = 0;
  std::vector<std::string> warnings;  // what the pages show otherwise than the document says, in Spanish
};

// The document laid out on layout's pages, holding the layout of about one page at a time:
// its headings as bookmarks, its links as annotations, the title in the metadata. No page
// limit. Throws std::runtime_error with a Spanish message when a page makes no progress or the
// PDF cannot be produced.
PdfFile writePdf(const DocumentContent& document, const std::string& title, const PageLayout& layout = a4Page);

// A parsed Markdown document as a PDF. Pictures come from images (none when it is null), the
// formulas' trees from formulas (parsed here when it is null).
PdfFile documentPdf(const md::Document& document, md::ImageCache* images, const md::Formulas* formulas,
                    const std::string& title, const PageLayout& layout = a4Page);

// The same from the text; pictures resolve against document (none when it is empty).
PdfFile markdownPdf(std::string_view markdown, const std::filesystem::path& document, const std::string& title,
                    const PageLayout& layout = a4Page);

}  // namespace native
