#include "shell/document_state.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "base/files.h"
#include "base/utf.h"
#include "shell/document_text.h"
#include "shell/first_screen.h"
#include "shell/history.h"
#include "shell/shell.h"
#include "shell/welcome.h"

namespace {

// The box's text for a file that could not be read: which file and, when known, why.
std::string openFailureText(const std::filesystem::path& path, const std::exception& error) {
  if (const auto* open = dynamic_cast<const base::DocumentOpenError*>(&error))
    return "No se pudo abrir el archivo «" + base::sanitizeUtf8(path.native()) + "»: " + open->reason + ".";
  return error.what();
}

}  // namespace

DocumentState::DocumentState() : source(welcomeText()) {}

std::string windowTitle(const std::string& displayName) {
  return displayName + " — Tessuro";
}

namespace {

// openDocument without the history.
bool load(Shell& shell, const std::filesystem::path& path, bool reload, const ReadingPlace& place) {
  DocumentState& document = shell.document;
  std::filesystem::path absolute = path;
  try {
    std::error_code error;
    absolute = std::filesystem::absolute(path, error);
    if (error) throw std::runtime_error("No se pudo abrir el archivo.");
    std::string text = readDocumentText(absolute);

    document.source = std::move(text);
    document.path = absolute;
    if (!reload) {
      document.opening = place;
      shell.reading = place;  // until the page tells where the reader is
    }
    document.displayName = base::sanitizeUtf8(absolute.filename().native());
    pushDocument(shell, reload);
    // A document opened at a place of its own (back, forward, a link to a section) waits for
    // the page, which opens it there: the native screen shows only a document's top.
    if (!reload && place == ReadingPlace{}) showFirstScreen(shell);
    else if (!reload) hideFirstScreen(shell);

    shell.window->setTitle(windowTitle(document.displayName));
    if (auto stamp = base::readFileStamp(absolute)) document.stamp = *stamp;
    setStatus(shell, documentStatusText(countWords(document.source)));
    shell.window->repaint();
    return true;
  } catch (const std::exception& error) {
    if (reload) {
      setStatus(shell, "No se pudo recargar. Se conserva la última versión abierta.");
    } else if (shell.observer) {
      shell.observer->onFailure(openFailureText(absolute, error));  // an unattended run: nobody could close a box
    } else {
      shell.window->showErrorBox(openFailureText(absolute, error), "No se pudo abrir el documento");
    }
    return false;
  }
}

}  // namespace

bool openDocument(Shell& shell, const std::filesystem::path& path, bool reload, const ReadingPlace& place) {
  Visit left{shell.document.path, shell.reading};
  if (!load(shell, path, reload, place)) return false;
  if (!reload && left.path != shell.document.path) recordVisit(shell.history, std::move(left));
  return true;
}

void stepHistory(Shell& shell, bool forward) {
  const std::optional<Visit> target = stepTarget(shell.history, forward);
  if (!target) return;
  Visit left{shell.document.path, shell.reading};
  if (load(shell, target->path, false, target->place)) completeStep(shell.history, forward, std::move(left));
}

void checkForChanges(Shell& shell) {
  const DocumentState& document = shell.document;
  if (document.path.empty()) return;
  auto stamp = base::readFileStamp(document.path);
  if (!stamp) return;
  if (*stamp != document.stamp) openDocument(shell, document.path, true);
}
