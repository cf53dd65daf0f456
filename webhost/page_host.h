// What the page message dispatcher asks of the application that shows the page, and the
// observer that may follow the conversation. The shell implements PageHost; the web view host
// never sees the shell itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

class Browser;
struct ReadingPlace;

// Follows the page's answers without taking part: a run that checks the web path attaches one.
class PageObserver {
public:
  virtual ~PageObserver() = default;
  virtual void onRendered(const nlohmann::json& message) = 0;  // an accepted "rendered" answer
  // An export's file was written; omitted: the pictures it left out ({src, reason}).
  virtual void onExportWritten(const nlohmann::json& omitted) = 0;
  // Every web-side failure; while an observer is attached it replaces the status and the box.
  virtual void onFailure(const std::string& text) = 0;
};

class PageHost {
public:
  virtual ~PageHost() = default;

  virtual Browser& pageBrowser() = 0;
  // The open document: its absolute path (empty for the welcome text) and the number of the
  // last version sent to the page.
  virtual const std::filesystem::path& documentPath() const = 0;
  virtual std::int32_t documentGeneration() const = 0;
  // Sends the open document to the page (once it is ready) with a new generation number.
  virtual void sendDocument(bool preserve) = 0;
  // Opens another document (a link, a dropped file), at the heading with this id when given.
  virtual void openDocumentAt(const std::filesystem::path& path, const std::string& heading = {}) = 0;
  // Where the reader is in the open document (the page tells it as the reader scrolls).
  virtual void showReadingPlace(const ReadingPlace& place) = 0;

  virtual void showStatus(const std::string& text) = 0;
  virtual void clearHeadings() = 0;
  virtual void addHeading(const std::string& id, const std::string& line) = 0;
  // A shortcut the page passed on (the key in lower case, as the page saw it).
  virtual void runPageKey(const std::string& key) = 0;
  virtual void openExternal(const std::string& url) = 0;
  virtual void showErrorBox(const std::string& message, const std::string& caption) = 0;
  // The page has painted the current document's first screen; placed: where it was asked to.
  virtual void pageShown(bool placed) = 0;

  // Export requests waiting for the page: request id to the file chosen for it.
  virtual std::map<std::int32_t, std::filesystem::path>& exportRequests() = 0;

  PageObserver* observer = nullptr;
};
