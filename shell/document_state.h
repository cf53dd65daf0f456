// The one open document: opening and reloading it, and the file watch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "webhost/page_messages.h"

struct Shell;

struct DocumentState {
  std::filesystem::path path;  // absolute; empty while the welcome document is shown
  std::string source;          // UTF-8 text given to the page
  std::string displayName = "Bienvenido.md";  // UTF-8 file name with extension
  std::string statusText = "Listo";
  base::FileStamp stamp;       // modification time and size at the last read
  std::int32_t generation = 0; // number of the last document sent to the page
  ReadingPlace opening;        // where the page shows it first (not on a reload)

  DocumentState();  // the welcome document
};

// Reads path into the document, sends it to the page and updates title and status. Never
// throws: a failed open shows a box, a failed reload keeps the last version and says so.
// An open (not a reload) shows the document at place and puts the one it replaces, with the
// reader's place in it, into the back history. True when the document was read.
bool openDocument(Shell& shell, const std::filesystem::path& path, bool reload, const ReadingPlace& place = {});

// Alt+Left / Alt+Right: the previous (next) document of the history, where the reader left it.
// At the end of the history nothing happens; a document that cannot be read any more says so
// in a box and stays in the history.
void stepHistory(Shell& shell, bool forward);

// The file watch (every second): reloads when the open file's time or size changed.
void checkForChanges(Shell& shell);

// "name — Tessuro"
std::string windowTitle(const std::string& displayName);
