// Laying a loaded rich text control out on pages: page geometry, measuring where each page
// starts and ends, and drawing one page into a bitmap.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/rich_edit.h"

namespace native {

struct BitmapSize {
  std::int32_t width = 0, height = 0;  // pixels
};

struct PageLayout {
  Rect area;          // twips: where the text goes
  Rect page;          // twips: the whole page
  BitmapSize bitmap;  // pixels of the bitmap a page is drawn into
};

// A4 portrait at 96 dots per inch, for the sample document.
inline constexpr PageLayout a4Page{{500, 500, 11000, 15000}, {0, 0, 11906, 16838}, {794, 1123}};
// The page of the formula document.
inline constexpr PageLayout formulaPage{{500, 500, 13000, 15500}, {0, 0, 13500, 16500}, {900, 1100}};

inline constexpr std::size_t pageLimit = 99;

// The characters [start, end) of the control shown on one page.
struct PageRange {
  std::int32_t start = 0, end = 0;
};

// The device pages are measured and drawn for; the screen is 96 dots per inch.
struct DeviceContext {
  std::int32_t dpi = 96;
};

// A failed pagination check: check is "paginación" (a page made no progress) or
// "paginación finita" (a 100th page was needed).
class PageFailure : public std::runtime_error {
public:
  explicit PageFailure(const std::string& name) : std::runtime_error(name), check(name) {}
  std::string check;
};

using Bitmap = std::shared_ptr<cairo_surface_t>;

struct RenderedPage {
  std::int32_t end = 0;  // the first position after the drawn page
  Bitmap bitmap;         // layout.bitmap pixels, white where nothing is drawn
};

// The pages of the control's text, in order; none for an empty control. Throws PageFailure.
std::vector<PageRange> measurePages(RichEdit& control, const DeviceContext& referenceDc, const PageLayout& layout);

// Draws the page that begins at start.
RenderedPage renderPage(RichEdit& control, const DeviceContext& referenceDc, const PageLayout& layout,
                        std::int32_t start);

// The bitmap as PNG bytes.
std::string encodePng(const Bitmap& bitmap);

}  // namespace native
