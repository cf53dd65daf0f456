#include "shell/document_state.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "base/files.h"
#include "base/utf.h"
#include "shell/document_text.h"
#include "shell/first_screen.h"
#include "shell/shell.h"
#include "shell/welcome.h"

DocumentState::DocumentState() : source(welcomeText()) {}

std::string windowTitle(const std::string& displayName) {
  return displayName + " — Tessuro";
}

void openDocument(Shell& shell, const std::filesystem::path& path, bool reload) {
  DocumentState& document = shell.document;
  try {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) throw std::runtime_error("No se pudo abrir el archivo.");
    std::string text = readDocumentText(absolute);

    document.source = std::move(text);
    document.path = absolute;
    document.displayName = base::sanitizeUtf8(absolute.filename().native());
    pushDocument(shell, reload);
    if (!reload) showFirstScreen(shell);

    shell.window->setTitle(windowTitle(document.displayName));
    if (auto stamp = base::readFileStamp(absolute)) document.stamp = *stamp;
    setStatus(shell, documentStatusText(countWords(document.source)));
    shell.window->repaint();
  } catch (const std::exception& error) {
    if (reload) {
      setStatus(shell, "No se pudo recargar. Se conserva la última versión abierta.");
    } else if (shell.observer) {
      shell.observer->onFailure(error.what());  // an unattended run: nobody could close a box
    } else {
      shell.window->showErrorBox(error.what(), "No se pudo abrir el documento");
    }
  }
}

void checkForChanges(Shell& shell) {
  const DocumentState& document = shell.document;
  if (document.path.empty()) return;
  auto stamp = base::readFileStamp(document.path);
  if (!stamp) return;
  if (*stamp != document.stamp) openDocument(shell, document.path, true);
}
