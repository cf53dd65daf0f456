// Entry point: the command line, the native self-check without any display, or the main
// window and its main loop; every error that escapes ends here, in the error note.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/files.h"
#include "base/utf.h"
#include "selfcheck/native_self_check.h"
#include "selfcheck/web_self_check.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/first_screen.h"
#include "shell/main_window_gtk.h"
#include "shell/single_instance_gio.h"
#include "shell/startup.h"
#include "webhost/browser_webkit.h"
#include "webhost/engine_environment.h"
#include "webhost/session_bus_gio.h"

namespace {

// TESSURO_SNAPSHOT=file.png (tests under a virtual display): once the window has been shown
// and drawn, it is saved to the file and closed. With TESSURO_SNAPSHOT_RENDERED=1 it waits
// until the page has also rendered the document's headings (at most 60 s), for pictures of
// the window with its document.
void scheduleSnapshot(MainWindow& window, const Shell& shell) {
  const char* path = std::getenv("TESSURO_SNAPSHOT");
  if (!path || !*path) return;
  const char* rendered = std::getenv("TESSURO_SNAPSHOT_RENDERED");
  struct Snapshot {
    MainWindow* window;
    const Shell* shell;
    std::string path;
    bool waitForPage;
    int ticks = 0;      // of 250 ms
    int settled = -1;   // tick at which the page had rendered
  };
  g_timeout_add_full(G_PRIORITY_DEFAULT, 250, +[](gpointer data) -> gboolean {
    auto* snapshot = static_cast<Snapshot*>(data);
    ++snapshot->ticks;
    if (snapshot->settled < 0 && (!snapshot->waitForPage || !snapshot->shell->headingIds.empty() || snapshot->ticks >= 240))
      snapshot->settled = snapshot->ticks;
    // 1.5 s after showing; a rendered page is given 1 s more to paint its formulas.
    if (snapshot->settled < 0 || snapshot->ticks < 6 || (snapshot->waitForPage && snapshot->ticks < snapshot->settled + 4))
      return G_SOURCE_CONTINUE;
    MainWindow::guarded([&] {
      if (!snapshot->window->saveSnapshot(snapshot->path)) throw std::runtime_error("No se pudo guardar la captura.");
    });
    snapshot->window->close();
    return G_SOURCE_REMOVE;
  }, new Snapshot{&window, &shell, path, rendered && std::string(rendered) == "1"},
     +[](gpointer data) { delete static_cast<Snapshot*>(data); });
}

// GDK asks the X server's OpenGL about its visuals as it starts, which maps a GL driver into this
// process (under a virtual display the software renderer and LLVM: about 15 MiB and tens of
// milliseconds, measured). Nothing in the window draws with OpenGL (Cairo, and a web view that
// never composites), so GDK is told so while it starts; nothing started later inherits it.
bool startToolkit(int& argc, char**& argv) {
  const webhost::ScopedEnvironment noOpenGl(std::vector<webhost::EnvironmentSwitch>{{"GDK_GL", "disable"}});
  return gtk_init_check(&argc, &argv);
}

// The window may outlive this function (the top-level handler gives its box that owner), so
// browser and window belong to the caller, the browser declared first so it goes last.
// check: the web self-check when this is its run.
int runWindow(Shell& shell, const CommandLine& line, WebSelfCheck* check, SingleInstance& instance,
              std::unique_ptr<Browser>& browser, std::unique_ptr<MainWindow>& window) {
  // The engine first: its web process starts up (most of the time to the first page) while
  // the window is built.
  auto engine = std::make_unique<WebKitBrowser>();
  engine->startEngine();
  browser = std::move(engine);
  shell.browser = browser.get();
  const bool selfCheck = check != nullptr;
  window = std::make_unique<MainWindow>(shell, *browser, selfCheck);
  pushDocument(shell, false);
  if (selfCheck) {
    openDocument(shell, *line.document, false);
    window->startSelfCheckTimer();
  } else if (line.document) {
    openDocument(shell, *line.document, false);
  }
  if (shell.document.path.empty()) showFirstScreen(shell);
  // Later runs of tessuro open their document here, in this window with its page already
  // running: a reader of one document at a time, with the one before a step back away.
  instance.onRequests(
      [&](const std::filesystem::path& path) {
        MainWindow::guarded([&] { openDocument(shell, path, false); });
        window->present();
      },
      [&] { window->present(); });
  window->show();
  // The reader's keys (End, Page Down, the arrows) reach the page from the start, without a click.
  shell.browser->focus();
  scheduleSnapshot(*window, shell);
  gtk_main();
  MainWindow::rethrowPendingFailure();
  window.reset();
  return selfCheck ? check->exitCode : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // "--help" and "--version" need no display: answered before anything starts.
  if (const auto code = answerInformativeForm(arguments, std::cout)) return *code;
  Shell shell;
  std::unique_ptr<WebSelfCheck> check;
  std::unique_ptr<Browser> browser;
  std::unique_ptr<MainWindow> window;
  std::optional<CommandLine> webSelfCheck;
  try {
    const CommandLine line = parseCommandLine(arguments);
    if (line.form == RunForm::NativeSelfCheck) {
      runNativeSelfCheck(line.resultFolder);
      return 0;
    }
    if (line.form == RunForm::WebSelfCheck) {
      webSelfCheck = line;
      prepareWebSelfCheck(line.resultFolder, line.document);
      check = std::make_unique<WebSelfCheck>(shell, line.resultFolder);
    }
    webhost::holdSessionBus();
    // A Tessuro already running in this session opens the document itself: this run ends here,
    // before it starts the toolkit or the web engine.
    SingleInstance instance;
    if (joinsRunningInstance(arguments, std::getenv("TESSURO_SNAPSHOT")) && !instance.claim(line.document)) return 0;
    if (!startToolkit(argc, argv)) throw std::runtime_error("No se pudo crear la ventana.");
    const int code = runWindow(shell, line, check.get(), instance, browser, window);
    if (code != 0 && check) std::cerr << "tessuro: " << check->failureText << '\n';
    return code;
  } catch (const std::exception& error) {
    const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
    const std::string message = base::sanitizeUtf8(fileSystem ? base::fileSystemErrorText(*fileSystem) : error.what());
    writeErrorNote(message);
    std::cerr << "tessuro: " << message << '\n';
    if (webSelfCheck) {
      // Nobody watches an unattended run: the note, never a box.
      writeWebErrorNote(webSelfCheck->resultFolder, webSelfCheck->document, message);
    } else if (arguments.empty() || arguments[0] != "--self-test") {
      if (startToolkit(argc, argv)) showWarningBox(window ? window->window() : nullptr, message, "Tessuro");
    }
    return 1;
  }
}
