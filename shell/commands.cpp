/*
 * Carries out the reader's commands by joining the window's dialogs and status line, the open
 * document and the page in the browser. Work on the page is only posted as a message, so these
 * functions return before it is done. An export leaves its target in pendingExports under a new
 * request id, by which the later answer is matched.
 */
#include "shell/commands.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "base/utf.h"
#include "shell/document_text.h"
#include "shell/first_screen.h"
#include "webhost/browser.h"
#include "webhost/page_messages.h"
#include "webhost/page_protocol.h"

void showOpenDialog(Shell& shell) {
  if (auto chosen = shell.window->chooseDocument()) openDocument(shell, *chosen, false);
}

std::string proposedExportName(const DocumentState& document) {
  if (document.path.empty()) return "Documento";
  // "informe.v2.md" proposes "informe.v2". File names may hold bytes that are not valid UTF-8,
  // hence the clean-up.
  return base::sanitizeUtf8(document.path.stem().native());
}

// Compares names first, ignoring case, so "Informe.MD" is refused for "informe.md" even where both
// could exist. The file comparison then catches links to the document under other names; it gives
// false for a target that does not exist yet. document.path is only normalised, so the name test
// relies on it being absolute.
bool isOpenDocument(const DocumentState& document, const std::filesystem::path& target) {
  if (document.path.empty()) return false;
  std::error_code error;
  const std::string chosen = std::filesystem::absolute(target, error).lexically_normal().native();
  const std::string open = document.path.lexically_normal().native();
  const bool sameName = std::equal(chosen.begin(), chosen.end(), open.begin(), open.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return sameName || std::filesystem::equivalent(target, document.path, error);
}

void requestExport(Shell& shell, ExportFormat format) {
  if (!shell.browser->ready) {
    setStatus(shell, "Espera a que termine de cargar el documento.");
    return;
  }
  // Empty when the user cancels: no request id is used up and the status stays.
  auto chosen = shell.window->chooseExportFile(format, proposedExportName(shell.document));
  if (!chosen) return;
  try {
    if (isOpenDocument(shell.document, *chosen))
      throw std::runtime_error("Elige otro nombre para conservar el Markdown original.");
    shell.window->setWaitCursor(true);
    const std::int32_t request = ++shell.lastRequestId;
    // Recorded before the message goes out, so the target is in place when the answer comes.
    shell.pendingExports[request] = *chosen;
    shell.browser->post(exportMessage(format == ExportFormat::Word ? "word" : "html", request, *chosen));
    setStatus(shell, "Preparando la exportación…");
  } catch (const std::exception& error) {
    shell.window->showErrorBox(error.what(), "No se pudo exportar");
  }
  // Reached after success and failure alike; the wait cursor covers the posting, not the page's
  // work.
  shell.window->setWaitCursor(false);
}

void printDocument(Shell& shell) {
  if (shell.browser->ready) shell.browser->post({{"type", kind::Print}});
}

void findInDocument(Shell& shell, bool first) {
  const std::string text = base::sanitizeUtf8(shell.window->findText());
  shell.browser->post({{"type", kind::Find}, {"text", text}, {"first", first}});
  // An empty search removes the highlights and answers nothing: the count goes here.
  if (text.empty()) restoreDocumentStatus(shell);
}

ExportTarget exportTarget(const std::filesystem::path& chosen, const std::string& extension) {
  // "informe" with ".docx" becomes "informe.docx", while "informe.v2" is kept because ".v2" counts
  // as an extension.
  if (chosen.has_extension()) return {chosen, false};
  std::filesystem::path path = chosen;
  path += extension;
  std::error_code error;
  // Tells whether the completed name, which differs from the one chosen, is already taken.
  // symlink_status does not follow links, so a dangling link counts as taken too.
  return {path, std::filesystem::exists(std::filesystem::symlink_status(path, error))};
}

void clearSearch(Shell& shell) {
  // The page can only be told once it is ready, but the status line is restored in either case.
  if (shell.browser->ready) shell.browser->post({{"type", kind::Find}, {"text", ""}, {"first", true}});
  restoreDocumentStatus(shell);
}

void restoreDocumentStatus(Shell& shell) {
  // Counts the words of the source again on each call; without a document path the status is
  // cleared.
  setStatus(shell, shell.document.path.empty() ? std::string() : documentStatusText(countWords(shell.document.source)));
}

void goToHeading(Shell& shell, int index) {
  firstScreenToHeading(shell, index);
  // An index outside the list, such as -1, sends no message, yet the page still receives the
  // focus.
  if (index >= 0 && static_cast<std::size_t>(index) < shell.headingIds.size())
    shell.browser->post({{"type", kind::Heading}, {"id", shell.headingIds[static_cast<std::size_t>(index)]}});
  shell.browser->focus();
}
