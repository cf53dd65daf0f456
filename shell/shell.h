// The state of one run of the shell and the window operations every part of it uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/document_state.h"
#include "shell/history.h"
#include "shell/shell_window.h"
#include "webhost/page_host.h"

class Browser;

// Command ids of the toolbar, the zoom buttons, the find bar and the export menu.
namespace command {
enum : int {
  Open = 101, Export = 102, Print = 103, Find = 104, ZoomOut = 105, ZoomIn = 106,
  HeadingList = 107, FindBox = 108, FindNext = 109, FindClose = 110,
  ExportWord = 201, ExportHtml = 202,
};
}

inline constexpr int kMinZoom = 50;
inline constexpr int kMaxZoom = 200;
inline constexpr int kZoomStep = 10;

// The run's state. As the page's host it answers the page message dispatcher (webhost/).
struct Shell final : PageHost {
  DocumentState document;

  // Window state (the widgets themselves belong to MainWindow).
  int zoomPercent = 100;
  bool findBarVisible = false;
  std::vector<std::string> headingIds;  // in the order of the heading list's lines
  ReadingPlace reading;                 // where the reader is in the open document, to come back to
  History history;                      // the documents before and after it
  bool dark = false;                    // the desktop prefers a dark appearance

  // Export requests waiting for the page: request id to the path the user chose.
  std::map<std::int32_t, std::filesystem::path> pendingExports;
  std::int32_t lastRequestId = 0;

  // The native first screen: the number of the last one shown, and whether the page has filled
  // the heading list since (a list gathered later on a thread then stays unused).
  std::uint64_t firstScreenSerial = 0;
  bool headingsFromPage = false;

  ShellWindow* window = nullptr;
  Browser* browser = nullptr;

  // PageHost
  Browser& pageBrowser() override { return *browser; }
  const std::filesystem::path& documentPath() const override { return document.path; }
  std::int32_t documentGeneration() const override { return document.generation; }
  void sendDocument(bool preserve) override;
  void openDocumentAt(const std::filesystem::path& path, const std::string& heading) override;
  void showReadingPlace(const ReadingPlace& place) override;
  void showStatus(const std::string& text) override;
  void clearHeadings() override;
  void addHeading(const std::string& id, const std::string& line) override;
  void runPageKey(const std::string& key) override;
  void openExternal(const std::string& url) override { window->openExternal(url); }
  void showErrorBox(const std::string& message, const std::string& caption) override {
    window->showErrorBox(message, caption);
  }
  void pageShown(bool placed) override;
  std::map<std::int32_t, std::filesystem::path>& exportRequests() override { return pendingExports; }
};

// statusText = text (made valid UTF-8), then the status band is repainted.
void setStatus(Shell& shell, const std::string& text);
// Clamps to 50..200, sets the view's zoom factor and repaints the percentage.
void setZoom(Shell& shell, int percent);
void showFindBar(Shell& shell, bool visible);

// Maps the document host to the open file's root and, once the page is ready, sends the
// document with a new generation number. preserve asks the page to keep its scroll position.
void pushDocument(Shell& shell, bool preserve);
