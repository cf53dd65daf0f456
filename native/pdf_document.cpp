#include "native/pdf_document.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <new>
#include <stdexcept>

#include "base/url.h"
#include "base/utf.h"
#include "native/formatter.h"

namespace native {
namespace {

constexpr double twipsPerPoint = 20.0;

// A value inside a single-quoted tag attribute: quotes and backslashes are escaped.
std::string attributeText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// Heading ids and anchor names as destination names: only characters every reader keeps.
std::string destination(std::size_t index) { return std::string("h").append(std::to_string(index)); }
std::string anchorDestination(std::size_t index) { return std::string("a").append(std::to_string(index)); }

struct Surface {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  ~Surface() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

void footer(cairo_t* cr, const PageLayout& layout, std::size_t page) {
  PangoLayout* text = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Segoe UI");
  pango_font_description_set_absolute_size(font, 9 * PANGO_SCALE);  // points: the surface's unit
  pango_layout_set_font_description(text, font);
  pango_font_description_free(font);
  const std::string label = "Página " + std::to_string(page);
  pango_layout_set_text(text, label.c_str(), -1);
  int w = 0, h = 0;
  pango_layout_get_size(text, &w, &h);
  const double pageWidth = (layout.page.right - layout.page.left) / twipsPerPoint;
  const double areaBottom = (layout.area.bottom - layout.page.top) / twipsPerPoint;
  const double pageBottom = (layout.page.bottom - layout.page.top) / twipsPerPoint;
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  cairo_move_to(cr, (pageWidth - w / double(PANGO_SCALE)) / 2, (areaBottom + pageBottom) / 2 - h / double(PANGO_SCALE) / 2);
  pango_cairo_show_layout(cr, text);
  g_object_unref(text);
}

}  // namespace

PdfFile writePdf(const DocumentContent& document, const std::string& title, const PageLayout& layout) {
  std::map<std::string, std::size_t> headingIndex;
  for (std::size_t i = 0; i < document.headings.size(); ++i) headingIndex.emplace(document.headings[i].id, i);
  // A fragment that names no heading may name an HTML anchor (the first of that name).
  std::map<std::string, std::size_t> anchorIndex;
  for (std::size_t i = 0; i < document.anchors.size(); ++i) anchorIndex.emplace(document.anchors[i].id, i);
  Formatter formatter(document.content);

  PdfFile out;
  const double width = (layout.page.right - layout.page.left) / twipsPerPoint;
  const double height = (layout.page.bottom - layout.page.top) / twipsPerPoint;
  Surface s;
  // Called from inside cairo, whose C frames an exception must not cross: running out of
  // memory is handed back as cairo's own status and rethrown below.
  s.surface = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) noexcept {
        try {
          static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        } catch (const std::bad_alloc&) {
          return CAIRO_STATUS_NO_MEMORY;
        }
      },
      &out.bytes, width, height);
  cairo_pdf_surface_restrict_to_version(s.surface, CAIRO_PDF_VERSION_1_5);
  // Cairo refuses text that is not UTF-8, and a document's bytes need not be.
  if (!title.empty())
    cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_TITLE, base::sanitizeUtf8(title).c_str());
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATOR, "Tessuro");
  s.cr = cairo_create(s.surface);
  cairo_t* cr = s.cr;

  // Bookmarks nest by heading level: each one hangs under the nearest earlier, higher level.
  std::vector<std::pair<std::int32_t, int>> parents;  // level, outline id
  std::size_t nextHeading = 0;
  std::size_t nextAnchor = 0;
  // One pass: each page is laid out, drawn and released, so only the blocks of one page are
  // held at a time, however long the document. An empty document is one blank page.
  const auto total = static_cast<std::uint32_t>(document.content.text.size());
  std::size_t n = 0;
  std::size_t nextLink = 0;
  for (std::uint32_t start = 0; n == 0 || start < total; ++n) {
    cairo_save(cr);
    cairo_scale(cr, 1 / twipsPerPoint, 1 / twipsPerPoint);
    cairo_translate(cr, -layout.page.left, -layout.page.top);
    const std::uint32_t end = total > 0 ? formatter.formatPage(start, layout.area, cr) : 0;
    cairo_restore(cr);
    if (total > 0 && end <= start) throw std::runtime_error("No se pudo paginar el documento: una página no avanza.");
    const struct {
      std::uint32_t start, end;
    } page{start, end};
    const bool last = end >= total;
    const auto toPoints = [&](const Box& b) {
      return number((b.x - layout.page.left) / twipsPerPoint) + " " + number((b.y - layout.page.top) / twipsPerPoint) +
             " " + number(b.w / twipsPerPoint) + " " + number(b.h / twipsPerPoint);
    };

    // Links do not overlap: those ending before the page are done with.
    while (nextLink < document.links.size() && document.links[nextLink].end <= page.start) ++nextLink;
    for (std::size_t l = nextLink; l < document.links.size() && document.links[l].start < page.end; ++l) {
      const DocumentContent::Link& link = document.links[l];
      if (link.end <= link.start) continue;
      std::string target;
      if (link.target.starts_with("#")) {
        const std::string name = link.target.substr(1);
        if (const auto it = headingIndex.find(name); it != headingIndex.end()) {
          target = "dest=" + attributeText(destination(it->second));
        } else if (const auto anchor = anchorIndex.find(name); anchor != anchorIndex.end()) {
          target = "dest=" + attributeText(anchorDestination(anchor->second));
        } else {
          continue;
        }
      } else if (base::webScheme(link.target) || (!base::hasScheme(link.target) && !link.target.empty())) {
        // Web addresses, and relative ones: a file beside the document.
        target = "uri=" + attributeText(base::sanitizeUtf8(link.target));
      } else {
        continue;
      }
      std::string rects;
      for (const Box& b : formatter.boxes(std::max(link.start, page.start), std::min(link.end, page.end))) {
        if (!rects.empty()) rects += ' ';
        rects += toPoints(b);
      }
      if (rects.empty()) continue;
      cairo_tag_begin(cr, CAIRO_TAG_LINK, (target + " rect=[" + rects + "]").c_str());
      cairo_tag_end(cr, CAIRO_TAG_LINK);
    }

    // A destination at a text position, in points from the page's corner; its place.
    const auto destinationAt = [&](std::uint32_t position, const std::string& name) {
      const std::vector<Box> at = formatter.boxes(position, position + 1);
      const double x = at.empty() ? 0 : (at.front().x - layout.page.left) / twipsPerPoint;
      const double y = at.empty() ? 0 : (at.front().y - layout.page.top) / twipsPerPoint;
      cairo_tag_begin(cr, CAIRO_TAG_DEST, ("name=" + attributeText(name) + " x=" + number(x) + " y=" + number(y)).c_str());
      cairo_tag_end(cr, CAIRO_TAG_DEST);
      return std::pair(x, y);
    };
    for (; nextAnchor < document.anchors.size(); ++nextAnchor) {
      const DocumentContent::Anchor& a = document.anchors[nextAnchor];
      if (a.position >= page.end && !last) break;
      destinationAt(a.position, anchorDestination(nextAnchor));
    }

    for (; nextHeading < document.headings.size(); ++nextHeading) {
      const DocumentContent::Heading& h = document.headings[nextHeading];
      if (h.position >= page.end && !last) break;
      const auto [x, y] = destinationAt(h.position, destination(nextHeading));
      while (!parents.empty() && parents.back().first >= h.level) parents.pop_back();
      const int parent = parents.empty() ? CAIRO_PDF_OUTLINE_ROOT : parents.back().second;
      const std::string link = "page=" + std::to_string(n + 1) + " pos=[" + number(x) + " " + number(y) + "]";
      const int id = cairo_pdf_surface_add_outline(s.surface, parent, base::sanitizeUtf8(h.text).c_str(), link.c_str(),
                                                   CAIRO_PDF_OUTLINE_FLAG_OPEN);
      parents.emplace_back(h.level, id);
    }

    footer(cr, layout, n + 1);
    formatter.releaseBefore(end);
    cairo_show_page(cr);
    start = end;
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) break;
  }
  formatter.release();
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(s.cr);
  s.cr = nullptr;
  cairo_surface_finish(s.surface);
  const cairo_status_t finished = cairo_surface_status(s.surface);
  if (drawn == CAIRO_STATUS_NO_MEMORY || finished == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (drawn != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("No se pudo generar el PDF: ") + cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : finished) + ".");
  out.pages = n;
  if (const std::size_t rows = formatter.stackedRowCount(); rows > 0)
    out.warnings.push_back((rows == 1 ? std::string("una fila de tabla es más alta que una página")
                                      : std::to_string(rows) + " filas de tabla son más altas que una página") +
                           "; en el PDF sus celdas van una debajo de otra.");
  if (const std::size_t formulas = formatter.shrunkFormulaCount(); formulas > 0)
    out.warnings.push_back((formulas == 1 ? std::string("una fórmula es más grande que la página y se muestra reducida")
                                          : std::to_string(formulas) +
                                                " fórmulas son más grandes que la página y se muestran reducidas") +
                           " en el PDF.");
  return out;
}

}  // namespace native
