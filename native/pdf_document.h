// A loaded rich text control as a PDF file: the native pagination drawn on A4 vector pages,
// with selectable text, embedded font subsets, link annotations, the headings as bookmarks,
// the title in the metadata and the page number in the footer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "native/pagination.h"
#include "native/rich_edit.h"

namespace native {

// What the PDF adds to the control's text; positions are the control's.
struct PdfOutline {
  struct Link {
    std::int32_t start = 0, end = 0;  // -1, -1: the link has no place in the text
    std::string target;               // a web or mail address, or "#" + a heading id
  };
  struct Heading {
    std::string text;
    std::string id;
    std::int32_t level = 1;  // 1-6
    std::int32_t position = 0;
  };
  std::string title;
  std::vector<Link> links;
  std::vector<Heading> headings;  // in text order
};

struct PdfFile {
  std::string bytes;
  std::size_t pages = 0;
};

// Lays the control out on layout's pages and writes them, holding the layout of one page at
// a time. Unlike measurePages there is no page limit. Throws std::runtime_error with a Spanish message when a page makes no progress
// or the PDF cannot be produced.
PdfFile writePdf(RichEdit& control, const PdfOutline& outline, const PageLayout& layout = a4Page);

// A Markdown text through the RTF writer and the control into a PDF, its headings as
// bookmarks and its links as annotations. Pictures resolve against document (none when it is
// empty). Throws std::runtime_error with a Spanish message.
PdfFile markdownPdf(std::string_view markdown, const std::filesystem::path& document, const std::string& title,
                    const PageLayout& layout = a4Page);

}  // namespace native
