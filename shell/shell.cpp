/*
 * Carries out the shell's shared window operations and the calls that arrive through the PageHost
 * interface. Changes are stored in the Shell first, and the window or browser is then told to show
 * them. The free functions do the work for several members, which just pass the Shell along.
 */
#include "shell/shell.h"

#include <algorithm>

#include "base/utf.h"
#include "shell/actions.h"
#include "shell/commands.h"
#include "shell/first_screen.h"
#include "webhost/browser.h"
#include "webhost/page_messages.h"

void setStatus(Shell& shell, const std::string& text) {
  shell.document.statusText = base::sanitizeUtf8(text);
  shell.window->repaintStatus();
}

// A request for 230 is stored as 200 and reaches the view as the factor 2.0. The stored value is
// set first because the repaints that follow show it.
void setZoom(Shell& shell, int percent) {
  shell.zoomPercent = std::clamp(percent, kMinZoom, kMaxZoom);
  shell.browser->setZoomFactor(shell.zoomPercent / 100.0);
  shell.window->repaintFirstScreen();
  // Sets the same text again just to have the status band repainted.
  setStatus(shell, shell.document.statusText);
}

void showFindBar(Shell& shell, bool visible) {
  shell.findBarVisible = visible;
  shell.window->layout();
  if (visible) {
    shell.window->focusFindBox();
  } else {
    clearSearch(shell);
    shell.browser->focus();
  }
}

void pushDocument(Shell& shell, bool preserve) {
  DocumentState& document = shell.document;
  sendLoad(*shell.browser, document.path, document.source, document.displayName, document.generation, preserve,
           document.opening);
}

void Shell::sendDocument(bool preserve) {
  pushDocument(*this, preserve);
}

void Shell::openDocumentAt(const std::filesystem::path& path, const std::string& heading) {
  openDocument(*this, path, false, {0, heading});
}

void Shell::showReadingPlace(const ReadingPlace& place) {
  // Kept to come back to: the scroll position says exactly where the reader was (the heading on
  // screen only selects its line).
  reading = {place.scroll, {}};
  const auto line = std::find(headingIds.begin(), headingIds.end(), place.heading);
  window->selectHeading(place.heading.empty() || line == headingIds.end() ? -1 : static_cast<int>(line - headingIds.begin()));
}

void Shell::showStatus(const std::string& text) {
  setStatus(*this, text);
}

void Shell::pageShown(bool placed) {
  ::pageShown(*this, placed);
}

// Empties the ids and the window's lines together; addHeading() likewise appends to both, which
// keeps their indexes equal.
void Shell::clearHeadings() {
  headingsFromPage = true;
  headingIds.clear();
  window->clearHeadings();
}

void Shell::addHeading(const std::string& id, const std::string& line) {
  headingIds.push_back(id);
  window->addHeading(line);
}

void Shell::runPageKey(const std::string& key) {
  ::runPageKey(*this, key);
}
