// The user's commands: open, export, print, find, go to a heading. The action table
// (shell/actions.h) says which button, menu item and shortcut runs which.
#pragma once

#include "shell/shell.h"

void showOpenDialog(Shell& shell);
void requestExport(Shell& shell, ExportFormat format);
void printDocument(Shell& shell);
// first: start again at the first match (typing); otherwise the next match.
void findInDocument(Shell& shell, bool first);

// The file an export is written to: the chosen name, with the default extension added when it
// has none. replacesUnasked: the added extension names an existing file, which the save
// dialog's own overwrite question never saw.
struct ExportTarget {
  std::filesystem::path path;
  bool replacesUnasked = false;
};
ExportTarget exportTarget(const std::filesystem::path& chosen, const std::string& extension);
// Removes the page's search highlights and puts the document's status back in place of the count.
void clearSearch(Shell& shell);
void restoreDocumentStatus(Shell& shell);
// index: the heading list's selected line, -1 when none.
void goToHeading(Shell& shell, int index);

// The name proposed by the export dialog: the open file's name without its last extension,
// "Documento" for the welcome document.
std::string proposedExportName(const DocumentState& document);

// True when an export to target would overwrite the open Markdown file: the same absolute
// path ignoring ASCII letter case, or the same file under another name.
bool isOpenDocument(const DocumentState& document, const std::filesystem::path& target);
