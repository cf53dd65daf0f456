// The native first screen in the shell: shown at once with the heading list, handed over to
// the page when it has painted, at the reader's line, and its links.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fakes.h"
#include "native/formatter.h"
#include "shell/document_state.h"
#include "shell/first_screen.h"
#include "webhost/page_messages.h"

namespace {

// Builds the page's answer to a document. With placed false it says the page has painted; with
// placed true, that it has also moved to the line it was asked for.
nlohmann::json shown(std::int32_t generation, bool placed = false) {
  return {{"type", "shown"}, {"generation", generation}, {"placed", placed}};
}

// A page that has said "ready", so the document was sent with a generation.
struct ReadyShell : TestShell {
  ScratchFolder folder;
  ReadyShell() {
    browser.ready = true;
  }
  // Opening the same name twice rewrites the file and opens it again, which the tests use to get a
  // fresh screen.
  void open(const std::string& name, const std::string& text) {
    writeBytes(folder / name, text);
    openDocument(shell, folder / name, false);
  }
};

// The colour of a pixel of the screen painted at 800 × 600, 0xRRGGBB.
std::uint32_t paintedPixel(native::ScreenView& screen, int x, int y) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
  cairo_t* cr = cairo_create(surface);
  screen.paint(cr, 800, 600, 1.0);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface is flushed before its memory is read.
  cairo_surface_flush(surface);
  // Rows are stepped by the stride, which can be larger than the width times four.
  const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  // The top 8 bits of an RGB24 pixel are undefined and are masked off. The value is copied out
  // before the surface, which owns the memory, is destroyed.
  const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  cairo_surface_destroy(surface);
  return pixel;
}

// Every colour the screen's text is set in comes from palette.
bool textIn(const native::ScreenView& screen, const native::ScreenPalette& palette) {
  // noColor is allowed because a format may leave a colour unset. Text and background share one
  // set, so this proves that a colour belongs to the palette, not that it is used in the right
  // role.
  const std::set<std::int32_t> colours{native::noColor, palette.text, palette.heading, palette.link, palette.quoteText,
                                       palette.muted, palette.codeBackground};
  const auto& formats = screen.document().content.formats;
  // An empty format list also passes, so the tests check a painted pixel as well.
  return std::all_of(formats.begin(), formats.end(), [&](const native::CharFormat& f) {
    return colours.contains(f.color) && colours.contains(f.background);
  });
}

}  // namespace

TEST(FirstScreen, OpeningEndsAtABlankLineOutsideFences) {
  // With a limit of 4, "aaaa" reaches it and the cut falls after the blank line that follows.
  // "aaaaaa" passes it in the middle of a line, so the text runs on through "bb" to the next blank
  // line. "corto" has no blank line and comes back whole, although it is longer than the limit.
  const std::pair<std::string, std::string> cases[] = {
      {"corto", "corto"},
      {"aaaa\n\nbbbb\n", "aaaa\n\n"},
      {"```\naa\n\nbb\n```\n\nresto\n", "```\naa\n\nbb\n```\n\n"},  // the fence's blank line does not cut
      {"aaaaaa\nbb\n\ncc", "aaaaaa\nbb\n\n"},
  };
  for (const auto& [source, opening] : cases) EXPECT_EQ(openingText(source, 4), opening) << source;
}

TEST(FirstScreen, OpeningADocumentShowsItsScreenAndHeadingsAtOnce) {
  ReadyShell t;
  t.open("a.md", "# Uno\n\ntexto\n\n## Dos\n");
  ASSERT_NE(t.window.firstScreen(), nullptr);
  // A second-level heading is indented by two spaces. The ids on the next line follow the same
  // order, so a list line leads to its id by index.
  EXPECT_EQ(t.window.headings, (std::vector<std::string>{"Uno", "  Dos"}));
  EXPECT_EQ(t.shell.headingIds, (std::vector<std::string>{"uno", "dos"}));

  // A shown answer of an older generation changes nothing; the current one hands over.
  webMessage(t.shell, shown(t.shell.document.generation - 1));
  EXPECT_NE(t.window.firstScreen(), nullptr);
  webMessage(t.shell, shown(t.shell.document.generation));
  EXPECT_EQ(t.window.firstScreen(), nullptr);
  // The screen was still at its top, so it was handed over without asking the page to move.
  EXPECT_TRUE(std::none_of(t.browser.posted.begin(), t.browser.posted.end(),
                           [](const nlohmann::json& m) { return m["type"] == "place"; }));
}

TEST(FirstScreen, AScrolledScreenAsksThePageForItsLineFirst) {
  if (!native::fontsAvailable()) GTEST_SKIP() << "no fonts";
  ReadyShell t;
  std::string text = "# Uno\n\n";
  // Sixty paragraphs are taller than the 600 pixel surface, which leaves room to scroll.
  for (int i = 0; i < 60; ++i) text += "Párrafo " + std::to_string(i) + ".\n\n";
  t.open("a.md", text);
  native::ScreenView* screen = t.window.firstScreen();
  ASSERT_NE(screen, nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
  cairo_t* cr = cairo_create(surface);
  // Painting gives the screen its size, so it comes before the scroll here and in the other tests
  // that move the screen.
  screen->paint(cr, 800, 600, 1.0);
  ASSERT_TRUE(screen->scroll(4));
  screen->paint(cr, 800, 600, 1.0);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  const std::int32_t generation = t.shell.document.generation;
  webMessage(t.shell, shown(generation));
  ASSERT_NE(t.window.firstScreen(), nullptr);  // still there until the page has placed the line
  // A reference into the recorded messages: another post could move them, so it is read before the
  // next message is handled.
  const nlohmann::json& place = t.browser.posted.back();
  EXPECT_EQ(place["type"], "place");
  // The line is given by the id of the heading above it and by its own text.
  EXPECT_EQ(place["heading"], "uno");
  // The paragraph's number depends on the fonts installed, so just the start is compared.
  EXPECT_TRUE(place["text"].get<std::string>().starts_with("Párrafo "));
  EXPECT_EQ(place["generation"], generation);
  webMessage(t.shell, shown(generation, true));
  EXPECT_EQ(t.window.firstScreen(), nullptr);
}

TEST(FirstScreen, ADarkDesktopGetsTheDarkScreenFromTheStartAndWhenItTurnsDarkLater) {
  if (!native::fontsAvailable()) GTEST_SKIP() << "no fonts";
  // The quote, link and code bring several palette colours into the formats, so a colour left from
  // the other palette would show up.
  std::string text = "# Uno\n\n> cita con [enlace](#uno) y `código`\n\n";
  for (int i = 0; i < 60; ++i) text += "Párrafo " + std::to_string(i) + ".\n\n";
  const auto dark = native::darkScreenPalette(), light = native::lightScreenPalette();

  ReadyShell t;
  // Set before the open, because the screen gets its colours when it is built.
  t.shell.dark = true;
  t.open("a.md", text);
  ASSERT_NE(t.window.firstScreen(), nullptr);
  EXPECT_TRUE(textIn(*t.window.firstScreen(), dark));
  // The point (2, 2) lies in the margin, clear of text, so it shows the plain background.
  EXPECT_EQ(paintedPixel(*t.window.firstScreen(), 2, 2), static_cast<std::uint32_t>(dark.background));

  // The desktop's answer may come after the screen is up: it turns dark where the reader is.
  t.shell.dark = false;
  t.open("a.md", text);
  EXPECT_TRUE(textIn(*t.window.firstScreen(), light));
  EXPECT_EQ(paintedPixel(*t.window.firstScreen(), 2, 2), static_cast<std::uint32_t>(light.background));
  ASSERT_TRUE(t.window.firstScreen()->scroll(5));
  // Kept by value, because restyling may put another screen in the window; for the same reason the
  // pointer is asked for again afterwards.
  const native::ScreenPlace before = t.window.firstScreen()->place();
  t.shell.dark = true;
  restyleFirstScreen(t.shell);
  native::ScreenView* screen = t.window.firstScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(textIn(*screen, dark));
  EXPECT_EQ(paintedPixel(*screen, 2, 2), static_cast<std::uint32_t>(dark.background));
  EXPECT_EQ(screen->place().text, before.text);
  EXPECT_EQ(screen->place().heading, before.heading);

  // Without a first screen there is nothing to restyle.
  t.window.setFirstScreen(nullptr);
  restyleFirstScreen(t.shell);
  EXPECT_EQ(t.window.firstScreen(), nullptr);
}

TEST(FirstScreen, ALongTextsHeadingsComeFromAThreadUnlessThePageWasFirst) {
  std::string text;
  // Each section takes 317 to 319 bytes, about 127 KB in all, so the opening part cannot hold
  // every heading.
  for (int i = 0; i < 400; ++i) text += "## Sección " + std::to_string(i) + "\n\n" + std::string(300, 'x') + "\n\n";
  ReadyShell t;
  t.open("largo.md", text);
  const std::size_t early = t.window.headings.size();
  // Bounds instead of an exact number: how many headings come early depends on where the opening
  // text is cut.
  EXPECT_GT(early, 0u);
  EXPECT_LT(early, 400u);
  t.window.runBackgroundWork();
  EXPECT_EQ(t.window.headings.size(), 400u);
  // The id is the title in lower case with a hyphen for the space; the accented letter stays.
  EXPECT_EQ(t.shell.headingIds.back(), "sección-399");

  // The page's own list stays when it came before the thread's.
  t.open("largo.md", text);
  // Carries the current generation, as an answer to an older one would be ignored.
  webMessage(t.shell, {{"type", "rendered"}, {"generation", t.shell.document.generation},
                       {"headings", {{{"id", "p"}, {"title", "Página"}, {"level", 1}}}}, {"errors", nlohmann::json::array()}});
  // The queued work still runs, but its 400 headings must not replace the page's single one.
  t.window.runBackgroundWork();
  EXPECT_EQ(t.window.headings, (std::vector<std::string>{"Página"}));
}

TEST(FirstScreen, LinksGoToHeadingsTheDesktopOrAnotherDocument) {
  if (!native::fontsAvailable()) GTEST_SKIP() << "no fonts";
  ReadyShell t;
  // Written before the link is followed, since the last step opens it as a document.
  writeBytes(t.folder / "otro.md", "# Otro\n");
  std::string text = "# Uno\n\n";
  for (int i = 0; i < 60; ++i) text += "Párrafo " + std::to_string(i) + ".\n\n";
  t.open("a.md", text + "## Fin\n");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
  cairo_t* cr = cairo_create(surface);
  t.window.firstScreen()->paint(cr, 800, 600, 1.0);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  // The heading lies below sixty paragraphs, so reaching it takes the screen away from its top,
  // with one repaint.
  followScreenLink(t.shell, "#fin");
  EXPECT_FALSE(t.window.firstScreen()->atTop());
  EXPECT_EQ(t.window.firstScreenRepaints, 1);
  followScreenLink(t.shell, "https://example.org/x");
  EXPECT_EQ(t.window.external, (std::vector<std::string>{"https://example.org/x"}));
  // The relative name is resolved against the folder of the open document, and the part after "#"
  // is not taken as part of the file name.
  followScreenLink(t.shell, "otro.md#otro");
  EXPECT_EQ(t.shell.document.path, t.folder / "otro.md");
}
