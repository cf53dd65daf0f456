// The one open document: opening and reloading it, and the file watch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/files.h"

struct Shell;

struct DocumentState {
  std::filesystem::path path;  // absolute; empty while the welcome document is shown
  std::string source;          // UTF-8 text given to the page
  std::string displayName = "Bienvenido.md";  // UTF-8 file name with extension
  std::string statusText = "Listo";
  base::FileStamp stamp;       // modification time and size at the last read
  std::int32_t generation = 0; // number of the last document sent to the page

  DocumentState();  // the welcome document
};

// Reads path into the document, sends it to the page and updates title and status. Never
// throws: a failed open shows a box, a failed reload keeps the last version and says so.
void openDocument(Shell& shell, const std::filesystem::path& path, bool reload);

// The file watch (every second): reloads when the open file's time or size changed.
void checkForChanges(Shell& shell);

// "name — Tessuro"
std::string windowTitle(const std::string& displayName);
