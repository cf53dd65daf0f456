// What the shell's logic asks of the window. MainWindow implements it over GTK; tests use a
// recording stand-in. Texts are UTF-8.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace native {
class ScreenView;
}

enum class ExportFormat { Word, Html };

class ShellWindow {
public:
  virtual ~ShellWindow() = default;

  virtual void setTitle(const std::string& title) = 0;
  virtual void repaint() = 0;        // the whole window
  virtual void repaintStatus() = 0;  // the status band
  virtual void layout() = 0;         // place the controls again (find bar shown or hidden)
  virtual void focusFindBox() = 0;   // focus the find box and select its text
  virtual std::string findText() = 0;

  virtual void clearHeadings() = 0;
  virtual void addHeading(const std::string& line) = 0;
  // Selects line index of the heading list (none for -1) and scrolls it into view, without
  // asking the page to jump there.
  virtual void selectHeading(int index) = 0;

  // A warning box with an OK button, modal to the window.
  virtual void showErrorBox(const std::string& message, const std::string& caption) = 0;
  // Runs command id from the main loop later, as a posted command message would.
  virtual void postCommand(int id) = 0;
  virtual void popupExportMenu() = 0;
  virtual void openExternal(const std::string& url) = 0;
  virtual void setWaitCursor(bool waiting) = 0;
  virtual void close() = 0;  // closes the window; the main loop ends

  // The document's opening, laid out natively, over the content area until the page has
  // painted it; null takes it away.
  virtual void setFirstScreen(std::unique_ptr<native::ScreenView> screen) = 0;
  virtual native::ScreenView* firstScreen() = 0;
  virtual void repaintFirstScreen() = 0;
  // Runs work on a thread of its own, then done on the main loop.
  virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;

  // The open and export dialogs; nothing when the user cancels.
  virtual std::optional<std::filesystem::path> chooseDocument() = 0;
  virtual std::optional<std::filesystem::path> chooseExportFile(ExportFormat format,
                                                                const std::string& proposedName) = 0;
};
