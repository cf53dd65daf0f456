// Recording stand-ins for the web view host and the window.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tests/base/scratch_folder.h"
#include "native/screen_view.h"
#include "shell/shell.h"
#include "webhost/browser.h"

// A test sets ready itself to play a loaded page. Messages arrive as text in postJson and are
// parsed back, so fields can be compared one by one and output that is not valid JSON throws at
// once.
class RecordingBrowser final : public Browser {
public:
  std::vector<nlohmann::json> posted;
  std::vector<std::filesystem::path> mapped;  // every remap of the document host
  int prints = 0, focuses = 0, resizes = 0;
  // Empty until a factor is set, which tells an untouched zoom from one set to 1.0.
  std::optional<double> zoomFactor;
  std::string dropped;  // the file the next "drop" finds

  void print() override { ++prints; }
  void resize() override { ++resizes; }
  void close() override { ready = false; }
  void setZoomFactor(double factor) override { zoomFactor = factor; }
  void focus() override { ++focuses; }
  void capture(const std::filesystem::path&, Done) override {}
  void pdf(const std::filesystem::path&, Done) override {}

protected:
  void startView(GtkWidget*) override {}
  void postJson(const std::string& json) override { posted.push_back(nlohmann::json::parse(json)); }
  void mapDocumentRoot() override {
    mapped.push_back(documentRoot());
    ready = false;  // the page reloads
  }
  // Hands a path out once: taking it leaves the field empty for the next drop.
  std::string takeDroppedPath() override { return std::exchange(dropped, std::string()); }
};

struct Box {
  std::string message, caption;
  // Compares both strings, so a test can expect a whole box in one check.
  bool operator==(const Box&) const = default;
};

// Calls are recorded in the public fields. The answers go the other way: a test fills find,
// documentChoice or exportChoice beforehand, and a choice left unset returns nullopt.
class RecordingWindow final : public ShellWindow {
public:
  // Starts with a value so that a test can see that a failed open left the title alone.
  std::string title = "Tessuro";
  std::vector<std::string> headings;
  std::vector<Box> boxes;
  std::vector<int> commands;
  std::vector<std::string> external;
  int repaints = 0, statusRepaints = 0, layouts = 0, findFocuses = 0, menus = 0, closes = 0;
  int selected = -1;  // the heading list line selected by the reading
  bool waiting = false;
  std::unique_ptr<native::ScreenView> firstScreenShown;
  int firstScreenRepaints = 0;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> background;
  std::string find;
  std::optional<std::filesystem::path> documentChoice, exportChoice;
  std::string proposedName;

  void setTitle(const std::string& text) override { title = text; }
  void repaint() override { ++repaints; }
  void repaintStatus() override { ++statusRepaints; }
  void layout() override { ++layouts; }
  void focusFindBox() override { ++findFocuses; }
  std::string findText() override { return find; }
  void clearHeadings() override { headings.clear(); }
  void addHeading(const std::string& line) override { headings.push_back(line); }
  void selectHeading(int index) override { selected = index; }
  void showErrorBox(const std::string& message, const std::string& caption) override {
    boxes.push_back({message, caption});
  }
  void postCommand(int id) override { commands.push_back(id); }
  void popupExportMenu() override { ++menus; }
  void openExternal(const std::string& url) override { external.push_back(url); }
  void setWaitCursor(bool on) override { waiting = on; }
  void close() override { ++closes; }
  // The window owns the screen, and setting another destroys the old one. A pointer from
  // firstScreen must therefore be fetched again after a call that may replace it.
  void setFirstScreen(std::unique_ptr<native::ScreenView> screen) override { firstScreenShown = std::move(screen); }
  native::ScreenView* firstScreen() override { return firstScreenShown.get(); }
  void repaintFirstScreen() override { ++firstScreenRepaints; }
  // Work for another thread waits until the test runs it.
  void runInBackground(std::function<void()> work, std::function<void()> done) override {
    background.push_back({std::move(work), std::move(done)});
  }
  void runBackgroundWork() {
    // The list is taken out before the loop, so work queued by a callback goes into the emptied
    // list and waits for the next run instead of growing the vector being walked. Both functions
    // run on the test's own thread, work before done.
    for (auto& [work, done] : std::exchange(background, {})) {
      work();
      done();
    }
  }
  std::optional<std::filesystem::path> chooseDocument() override { return documentChoice; }
  std::optional<std::filesystem::path> chooseExportFile(ExportFormat, const std::string& proposed) override {
    // Recorded before the answer, so the proposed name can be checked even when no file is chosen.
    proposedName = proposed;
    return exportChoice;
  }
};

// A shell wired to the two stand-ins.
struct TestShell {
  RecordingBrowser browser;
  RecordingWindow window;
  // Holds bare pointers to the two members above; declared last, it is destroyed first, while they
  // still exist.
  Shell shell;
  TestShell() {
    shell.browser = &browser;
    shell.window = &window;
  }
};

