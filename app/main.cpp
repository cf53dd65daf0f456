// Entry point: the command line, the native self-check without any display, or the main
// window and its main loop; every error that escapes ends here, in the error note.
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/utf.h"
#include "selfcheck/native_self_check.h"
#include "selfcheck/web_self_check.h"
#include "shell/main_window_gtk.h"
#include "shell/startup.h"
#include "webhost/browser_webkit.h"

namespace {

// TESSURO_SNAPSHOT=file.png (tests under a virtual display): once the window has been shown
// and drawn, it is saved to the file and closed.
void scheduleSnapshot(MainWindow& window) {
  const char* path = std::getenv("TESSURO_SNAPSHOT");
  if (!path || !*path) return;
  struct Snapshot {
    MainWindow* window;
    std::string path;
  };
  g_timeout_add_full(G_PRIORITY_DEFAULT, 1500, +[](gpointer data) -> gboolean {
    auto* snapshot = static_cast<Snapshot*>(data);
    MainWindow::guarded([&] {
      if (!snapshot->window->saveSnapshot(snapshot->path)) throw std::runtime_error("No se pudo guardar la captura.");
    });
    snapshot->window->close();
    return G_SOURCE_REMOVE;
  }, new Snapshot{&window, path}, +[](gpointer data) { delete static_cast<Snapshot*>(data); });
}

// The window may outlive this function (the top-level handler gives its box that owner), so
// browser and window belong to the caller, the browser declared first so it goes last.
// check: the web self-check when this is its run.
int runWindow(Shell& shell, const CommandLine& line, WebSelfCheck* check, std::unique_ptr<Browser>& browser,
              std::unique_ptr<MainWindow>& window) {
  browser = std::make_unique<WebKitBrowser>();
  shell.browser = browser.get();
  const bool selfCheck = check != nullptr;
  window = std::make_unique<MainWindow>(shell, *browser, selfCheck);
  pushDocument(shell, false);
  if (selfCheck) {
    if (!line.document) throw std::runtime_error("Falta el documento de prueba.");
    openDocument(shell, *line.document, false);
    window->startSelfCheckTimer();
  } else if (line.document) {
    openDocument(shell, *line.document, false);
  }
  window->show();
  scheduleSnapshot(*window);
  gtk_main();
  MainWindow::rethrowPendingFailure();
  window.reset();
  return selfCheck ? check->exitCode : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  Shell shell;
  std::unique_ptr<WebSelfCheck> check;
  std::unique_ptr<Browser> browser;
  std::unique_ptr<MainWindow> window;
  try {
    const CommandLine line = parseCommandLine(arguments);
    if (line.form == RunForm::NativeSelfCheck) {
      runNativeSelfCheck(line.resultFolder);
      return 0;
    }
    if (line.form == RunForm::WebSelfCheck) {
      check = std::make_unique<WebSelfCheck>(shell, line.resultFolder);
      std::filesystem::create_directories(line.resultFolder);
    }
    if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("No se pudo crear la ventana.");
    return runWindow(shell, line, check.get(), browser, window);
  } catch (const std::exception& error) {
    writeErrorNote(error.what());
    if (arguments.empty() || arguments[0] != "--self-test") {
      if (gtk_init_check(&argc, &argv)) showWarningBox(window ? window->window() : nullptr, base::sanitizeUtf8(error.what()), "Tessuro");
    }
    return 1;
  }
}
