/*
 * Shows a document's opening natively until the page can take over. The source is cut at a blank
 * line, parsed and laid out, and the heading list is filled at once; for a longer text a
 * background task later supplies the full list. A serial number and headingsFromPage decide
 * whether that late result still applies. When the page reports that it has painted, the screen
 * either goes away or first sends its place, and stays up until the page reports again. Links
 * clicked meanwhile are resolved here.
 */
#include "shell/first_screen.h"

#include <exception>
#include <memory>
#include <vector>

#include "base/percent.h"
#include "base/url.h"
#include "md/document.h"
#include "native/screen_view.h"
#include "webhost/browser.h"
#include "webhost/page_messages.h"
#include "webhost/page_protocol.h"

namespace {

// Rebuilds headingIds and the window's list together, so that one index means the same heading in
// both.
void fillHeadings(Shell& shell, const std::vector<native::ScreenHeading>& headings) {
  shell.headingIds.clear();
  shell.window->clearHeadings();
  for (const native::ScreenHeading& h : headings) {
    shell.headingIds.push_back(h.id);
    shell.window->addHeading(headingLine(h.level, h.title));
  }
}

// Up to three leading spaces are allowed, as in Markdown; with four the line is indented code and
// opens no fence.
bool fenceLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  const std::string_view rest = line.substr(i);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

void showOpening(Shell& shell);

}  // namespace

// The result is a view into source and includes the blank line it ends at. With bytes = 10, "#
// A\n\ntext line\n\nmore" passes the blank line ending at 5 and stops after the one ending at 16.
std::string_view openingText(std::string_view source, std::size_t bytes) {
  bool fenced = false;
  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t end = source.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? source.size() : end + 1;
    const std::string_view line = source.substr(at, next - at);
    if (fenceLine(line)) fenced = !fenced;
    at = next;
    // A blank line inside a fence is no place to cut: the code block would lose its end.
    if (at >= bytes && !fenced && line.find_first_not_of(" \t\r\n") == std::string_view::npos) break;
  }
  return source.substr(0, at);
}

// A failure here must not fail the opening of the document, so it ends in having no first screen.
void showFirstScreen(Shell& shell) {
  try {
    showOpening(shell);
  } catch (const std::exception&) {
    // Without a first screen the page shows the document as it always has.
    shell.window->setFirstScreen(nullptr);
  }
}

namespace {

native::ScreenDocument openingScreen(std::string_view opening, bool dark) {
  const md::Document tree = md::parse(opening);
  return native::screenDocument(tree, dark ? native::darkScreenPalette() : native::lightScreenPalette(),
                                kFirstScreenCharacters);
}

void showOpening(Shell& shell) {
  const std::string& source = shell.document.source;
  const std::string_view opening = openingText(source, kFirstScreenBytes);
  native::ScreenDocument screen = openingScreen(opening, shell.dark);
  // Each new opening takes a new number, which makes headings still being gathered for an earlier
  // document stale.
  const std::uint64_t serial = ++shell.firstScreenSerial;
  shell.headingsFromPage = false;
  fillHeadings(shell, screen.headings);
  shell.window->setFirstScreen(std::make_unique<native::ScreenView>(std::move(screen)));
  // When the opening is the entire source, its tree has already given the headings and no second
  // parse is needed.
  if (opening.size() == source.size()) return;
  // The rest of a long text's headings: its tree is read on a thread and only its headings kept.
  auto headings = std::make_shared<std::vector<native::ScreenHeading>>();
  // The task parses its own copy of the text, because document.source may be replaced by another
  // load while it runs. The shared vector carries the result to the second function.
  shell.window->runInBackground(
      [text = source, headings] { *headings = native::screenHeadings(md::parse(text)); },
      [&shell, serial, headings] {
        // Late headings are dropped if another opening was shown or the page has supplied its own;
        // an empty result leaves the present list alone.
        if (serial == shell.firstScreenSerial && !shell.headingsFromPage && !headings->empty()) fillHeadings(shell, *headings);
      });
}

}  // namespace

// Lays the opening out again but leaves the serial and the heading list untouched, so a background
// result still on its way remains valid.
void restyleFirstScreen(Shell& shell) {
  native::ScreenView* shown = shell.window ? shell.window->firstScreen() : nullptr;
  if (!shown) return;
  try {
    auto screen = std::make_unique<native::ScreenView>(
        openingScreen(openingText(shell.document.source, kFirstScreenBytes), shell.dark));
    // The place is copied before setFirstScreen, which replaces the view that shown points to.
    screen->keepPlace(*shown);
    shell.window->setFirstScreen(std::move(screen));
  } catch (const std::exception&) {
    shell.window->setFirstScreen(nullptr);
  }
}

void hideFirstScreen(Shell& shell) {
  shell.window->setFirstScreen(nullptr);
}

void pageShown(Shell& shell, bool placed) {
  native::ScreenView* screen = shell.window->firstScreen();
  if (!screen) return;
  // A reader at the top needs no handover, as the page starts there too. Otherwise the first
  // report sends the place below, and a later one with placed set removes the screen.
  if (placed || screen->atTop()) {
    shell.window->setFirstScreen(nullptr);
    return;
  }
  const native::ScreenPlace place = screen->place();
  shell.browser->post({{"type", kind::Place},
                       {"heading", place.heading},
                       {"text", place.text},
                       {"y", place.y},
                       {"generation", shell.document.generation}});
}

// The negative check must precede the cast, which would turn -1 into a huge index.
bool firstScreenToHeading(Shell& shell, int index) {
  native::ScreenView* screen = shell.window->firstScreen();
  if (!screen || index < 0 || !screen->scrollToHeading(static_cast<std::size_t>(index))) return false;
  shell.window->repaintFirstScreen();
  return true;
}

void followScreenLink(Shell& shell, const std::string& href) {
  if (href.starts_with('#')) {
    native::ScreenView* screen = shell.window->firstScreen();
    const auto id = base::percentDecode(href.substr(1), base::PercentBytes::Utf8);
    if (screen && id) firstScreenToHeading(shell, screen->headingIndex(*id));
    return;
  }
  if (base::webScheme(href)) {
    shell.window->openExternal(href);
    return;
  }
  // A relative link, as the page resolves it against the document's folder.
  const std::filesystem::path& document = shell.document.path;
  // The welcome document has no folder to resolve against. Web schemes were handled above, so a
  // colon remaining here marks a link that is not followed.
  if (document.empty() || href.find(':') != std::string::npos) return;
  std::string path = href.substr(0, href.find_first_of("?#"));
  auto decoded = base::percentDecode(path, base::PercentBytes::Utf8);
  if (!decoded) return;
  // From /d/notes/a.md, the link "../b%20c.md" decodes to "../b c.md" and becomes /d/b c.md. It is
  // then made relative to the document root and encoded again as a page address, so followLink
  // receives the same form of link as from the page.
  const std::filesystem::path target =
      std::filesystem::path(*decoded).is_absolute() ? std::filesystem::path(*decoded)
                                                   : (document.parent_path() / *decoded).lexically_normal();
  followLink(shell, std::string(kDocumentHostUrl) +
                        base::percentEncodePath(target.lexically_relative(documentRoot(document)).native()));
}
