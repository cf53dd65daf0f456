// The native first screen: the page's heading ids, the opening laid out as the page styles it,
// and the view that paints, scrolls and hands its top line to the page.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "base/utf.h"
#include "md/document.h"
#include "native/formatter.h"
#include "native/screen_view.h"

namespace {

native::ScreenDocument screenOf(const std::string& markdown, std::size_t characters = 40'000) {
  md::Document tree = md::parse(markdown);
  return native::screenDocument(tree, native::lightScreenPalette(), characters);
}

std::string textAt(const native::ScreenDocument& screen, std::uint32_t at, std::size_t length) {
  return base::toUtf8(std::u16string_view(screen.content.text).substr(at, length));
}

struct Canvas {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 700);
  cairo_t* cr = cairo_create(surface);
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  std::uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  int count(std::uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < 700; y += 2)
      for (int x = 0; x < 900; x += 2) n += pixel(x, y) == rgb;
    return n;
  }
};

}  // namespace

TEST(ScreenContent, HeadingIdsAreThePagesOwn) {
  const std::pair<const char*, const char*> cases[] = {
      {"Intro", "intro"},        {"¿Qué es?", "qué-es"},        {"!!!", "titulo"},
      {"  Hola  Mundo ", "hola--mundo"}, {"Ärger_über-Ä", "ärger_über-ä"}, {"Paso 2: ¡listo!", "paso-2-listo"},
  };
  for (const auto& [title, id] : cases) EXPECT_EQ(native::pageHeadingId(title), id) << title;

  // Repeats take the first free "-n", counted per title as the page counts them.
  const native::ScreenDocument screen = screenOf("# A-1\n\n# A\n\n# A\n\n## Intro\n\n## Intro\n");
  std::vector<std::string> ids;
  for (const auto& h : screen.headings) ids.push_back(h.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a-1", "a", "a-2", "intro", "intro-1"}));
}

TEST(ScreenContent, HeadingsLinksAndFormulasLandWhereTheirTextIs) {
  const native::ScreenDocument screen = screenOf(
      "# Título\n\nTexto con [un enlace](https://example.org) y $x^2$.\n\n"
      "$$\n\\frac{a}{b}\n$$\n\n- uno\n- dos\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncódigo\n```\n\n> cita\n\n## Final\n");
  ASSERT_EQ(screen.headings.size(), 2u);
  for (const auto& h : screen.headings) {
    ASSERT_TRUE(h.laidOut);
    EXPECT_EQ(textAt(screen, h.position, base::toUtf16(h.title).size()), h.title);
  }
  ASSERT_EQ(screen.links.size(), 1u);
  EXPECT_EQ(textAt(screen, screen.links[0].start, screen.links[0].end - screen.links[0].start), "un enlace");
  EXPECT_EQ(screen.links[0].href, "https://example.org");
  ASSERT_EQ(screen.content.zones.size(), 2u);  // the formulas in two dimensions
  EXPECT_FALSE(screen.content.zones[0].display);
  EXPECT_TRUE(screen.content.zones[1].display);
  EXPECT_EQ(screen.content.rows.size(), 2u);
  EXPECT_EQ(screen.boxes.size(), 2u);  // the code's background and the quote's
  EXPECT_TRUE(screen.complete);
  EXPECT_NE(base::toUtf8(screen.content.text).find("código"), std::string::npos);
}

TEST(ScreenContent, ALongDocumentKeepsItsOpeningAndListsEveryHeading) {
  std::string markdown;
  for (int i = 0; i < 2000; ++i) markdown += "## Parte " + std::to_string(i) + "\n\n" + std::string(200, 'x') + "\n\n";
  const native::ScreenDocument screen = screenOf(markdown, 10'000);
  EXPECT_FALSE(screen.complete);
  EXPECT_LT(screen.content.text.size(), 12'000u);
  ASSERT_EQ(screen.headings.size(), 2000u);
  EXPECT_TRUE(screen.headings.front().laidOut);
  EXPECT_FALSE(screen.headings.back().laidOut);
}

TEST(ScreenView, PaintsThePagesColoursAndScrollsLineByLine) {
  if (!native::fontsAvailable()) GTEST_SKIP() << "no fonts";
  std::string markdown = "# Título\n\n";
  for (int i = 0; i < 80; ++i) markdown += "Línea " + std::to_string(i) + " del [texto](#final).\n\n";
  markdown += "## Final\n";
  native::ScreenView view(screenOf(markdown));
  Canvas canvas;
  view.paint(canvas.cr, 900, 700, 1.0);
  EXPECT_EQ(canvas.pixel(2, 2), 0xFFFFFFu);
  EXPECT_GT(canvas.count(0x256C57), 20);  // the heading's colour
  EXPECT_TRUE(view.atTop());
  EXPECT_EQ(view.place().text, "Título");

  // The heading's line and its rule go by one line at a time; the first paragraph follows.
  ASSERT_TRUE(view.scroll(1));
  view.paint(canvas.cr, 900, 700, 1.0);
  const native::ScreenPlace place = view.place();
  EXPECT_EQ(place.heading, "título");
  EXPECT_EQ(place.text, "Línea 0 del texto.");
  EXPECT_GT(place.y, 0);
  ASSERT_TRUE(view.scroll(-5));
  EXPECT_TRUE(view.atTop());
  EXPECT_FALSE(view.scroll(-1));

  // A heading beyond the first screen comes to the top, and the reader can scroll back.
  ASSERT_TRUE(view.scrollToHeading(1));
  view.paint(canvas.cr, 900, 700, 1.0);
  EXPECT_EQ(view.place().text, "Final");
  EXPECT_TRUE(view.scroll(-1));
  EXPECT_EQ(view.headingIndex("final"), 1);
  EXPECT_EQ(view.headingIndex("nada"), -1);
}

TEST(ScreenView, FindsTheLinkUnderThePointer) {
  if (!native::fontsAvailable()) GTEST_SKIP() << "no fonts";
  native::ScreenView view(screenOf("Un [enlace](otro.md) aquí.\n"));
  Canvas canvas;
  view.paint(canvas.cr, 900, 700, 2.0);
  // Find the link's ink: its colour, on the first line.
  int found = -1;
  for (int x = 0; x < 900 && found < 0; ++x)
    for (int y = 0; y < 200 && found < 0; ++y)
      if (canvas.pixel(x, y) == 0x176D91) found = x * 1000 + y;
  ASSERT_GE(found, 0);
  const native::ScreenLink* link = view.linkAt(found / 1000, found % 1000);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->href, "otro.md");
  EXPECT_EQ(view.linkAt(5, 650), nullptr);
}
