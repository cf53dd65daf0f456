// The "--self-test-web" run: the shell opens the document hidden, the page renders it, and the
// run exports, captures and prints it into the result folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

struct Shell;

struct WebSelfCheck {
  std::filesystem::path resultFolder;  // absolute; a run is in progress exactly when it is set
  std::int32_t exitCode = 0;           // what the process returns after the window closed

  bool running() const { return !resultFolder.empty(); }
};

// Called by the page message dispatcher while a run is in progress: after an accepted
// "rendered" answer, after an "exported" answer was written, and instead of a warning box for
// every failure of the web path (writes "web-error.txt", exit code 1, closes the window).
void onRendered(Shell& shell, const nlohmann::json& message);
void onExportWritten(Shell& shell);
void failWebSelfCheck(Shell& shell, const std::string& text);
