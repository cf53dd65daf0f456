// The state of one run of the shell and the window operations every part of it uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "selfcheck/web_self_check.h"
#include "shell/document_state.h"
#include "shell/shell_window.h"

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

struct Shell {
  DocumentState document;

  // Window state (the widgets themselves belong to MainWindow).
  int zoomPercent = 100;
  bool findBarVisible = false;
  std::vector<std::string> headingIds;  // in the order of the heading list's lines

  // Export requests waiting for the page: request id to the path the user chose.
  std::map<std::int32_t, std::filesystem::path> pendingExports;
  std::int32_t lastRequestId = 0;

  WebSelfCheck webSelfCheck;

  ShellWindow* window = nullptr;
  Browser* browser = nullptr;
};

// statusText = text (made valid UTF-8), then the status band is repainted.
void setStatus(Shell& shell, const std::string& text);
// Clamps to 50..200, sets the view's zoom factor and repaints the percentage.
void setZoom(Shell& shell, int percent);
void showFindBar(Shell& shell, bool visible);
