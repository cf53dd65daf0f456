// The "--self-test-web" run: the shell opens the document hidden, the page renders it, and the
// run exports, captures and prints it into the result folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

struct Shell;

// When this process started: initialised with the static objects, before main runs.
inline const std::chrono::steady_clock::time_point processStartTime = std::chrono::steady_clock::now();

struct WebSelfCheck {
  std::filesystem::path resultFolder;  // absolute; a run is in progress exactly when it is set
  nlohmann::json result;               // the page's "rendered" answer plus "startupMs"
  std::int32_t exportsDone = 0;        // exports of this run written
  bool captureDone = false;
  bool pdfDone = false;
  std::int32_t exitCode = 0;           // what the process returns after the window closed
  bool failed = false;                 // set by the first failure; no later step may pass the run
  std::chrono::steady_clock::time_point startTime = processStartTime;  // origin of "startupMs"

  bool running() const { return !resultFolder.empty(); }
};

// Called by the page message dispatcher while a run is in progress: after an accepted
// "rendered" answer, after an "exported" answer was written, and instead of a warning box for
// every failure of the web path (writes "web-error.txt", exit code 1, closes the window).
void onRendered(Shell& shell, const nlohmann::json& message);
void onExportWritten(Shell& shell);
void failWebSelfCheck(Shell& shell, const std::string& text);

// Writes the verdict and closes the window once both exports, the capture and the PDF are done;
// nothing after a failure, whose window close is still on its way.
void finishWebSelfCheck(Shell& shell);

// "errors" counts as empty when it is missing, null, an empty array or an empty object.
bool hasRenderErrors(const nlohmann::json& result);
