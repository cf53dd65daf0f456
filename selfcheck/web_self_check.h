// The "--self-test-web" run: the shell opens the document hidden, the page renders it, and the
// run exports, captures and prints it into the result folder. It follows the page's answers as
// the observer of the shell's page conversation.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "webhost/page_host.h"

struct Shell;

// When this process started: initialised with the static objects, before main runs.
inline const std::chrono::steady_clock::time_point processStartTime = std::chrono::steady_clock::now();

class WebSelfCheck final : public PageObserver {
public:
  // Attaches itself to the shell's page conversation for the rest of its life.
  WebSelfCheck(Shell& shell, std::filesystem::path resultFolder);
  ~WebSelfCheck() override;
  WebSelfCheck(const WebSelfCheck&) = delete;
  WebSelfCheck& operator=(const WebSelfCheck&) = delete;

  // After an accepted "rendered" answer: writes render.json, asks for both exports, the
  // capture and then the PDF.
  void onRendered(const nlohmann::json& message) override;
  // Records the pictures the export left out in "omittedPictures" of the result.
  void onExportWritten(const nlohmann::json& omitted) override;
  // Every failure of the web path, instead of a warning box: writes "web-error.txt", exit
  // code 1, closes the window.
  void onFailure(const std::string& text) override;

  // Writes the verdict and closes the window once both exports, the capture and the PDF are
  // done; nothing after a failure, whose window close is still on its way.
  void finish();

  std::filesystem::path resultFolder;  // absolute
  nlohmann::json result;               // the page's "rendered" answer plus "startupMs"
  std::int32_t exportsDone = 0;        // exports of this run written
  bool captureDone = false;
  bool pdfDone = false;
  std::int32_t exitCode = 0;           // what the process returns after the window closed
  bool failed = false;                 // set by the first failure; no later step may pass the run
  std::string failureText;             // why the run ends with exit code 1
  std::chrono::steady_clock::time_point startTime = processStartTime;  // origin of "startupMs"

private:
  Shell& shell_;
};

// Before anything is shown: makes the result folder, refuses one in which a result would be
// the document, removes the results (and note) of an earlier run and nothing else, and checks
// that the folder can be written and the document read. Throws the Spanish message otherwise.
void prepareWebSelfCheck(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& document);

// Writes "web-error.txt" into the folder where possible; never over the document.
void writeWebErrorNote(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& document,
                       const std::string& text);

// "errors" counts as empty when it is missing, null, an empty array or an empty object.
bool hasRenderErrors(const nlohmann::json& result);
