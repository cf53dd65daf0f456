// Whole runs of the tessuro executable under the test display: start-up forms, exit codes,
// the error note, and a screenshot of the real window checked against the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "fakes.h"
#include "shell/document_state.h"
#include "shell/layout.h"

// X11 last: its macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None

extern char** environ;

namespace {

struct RunResult {
  int exitCode = -1;
  std::string errors;  // standard error: the boxes that were shown, as "caption: message"
};

// Starts tessuro with the arguments and extra environment, its standard error into errorFile;
// 0 when it could not be started.
pid_t startTessuro(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const ScratchFolder& scratch, const std::string& errorFile) {
  std::vector<std::string> args{TESSURO_EXECUTABLE};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A cache of its own: the run must not write into the user's (or root's) ~/.cache.
  std::vector<std::string> env{"TMPDIR=" + scratch.path().string(), "XDG_CACHE_HOME=" + (scratch / "cache").string(),
                               "TESSURO_DISMISS_BOXES=1", "NO_AT_BRIDGE=1"};
  env.insert(env.end(), environment.begin(), environment.end());
  auto overridden = [&](const std::string& variable) {
    const std::string name = variable.substr(0, variable.find('=') + 1);
    return std::any_of(env.begin(), env.end(), [&](const std::string& own) { return own.starts_with(name); });
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, scratch.path().c_str());  // default result folders land there
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : 0;
}

// Runs tessuro with the arguments and extra environment, at most 60 s.
RunResult runTessuro(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     const ScratchFolder& scratch) {
  const std::string errorFile = (scratch / "stderr.txt").string();
  RunResult run;
  const pid_t child = startTessuro(arguments, environment, scratch, errorFile);
  if (child == 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "tessuro did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.errors = readBytes(errorFile);
  return run;
}

bool hasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

struct Image {
  GdkPixbuf* pixbuf = nullptr;
  explicit Image(const std::filesystem::path& file) : pixbuf(gdk_pixbuf_new_from_file(file.c_str(), nullptr)) {}
  ~Image() {
    if (pixbuf) g_object_unref(pixbuf);
  }
  int width() const { return gdk_pixbuf_get_width(pixbuf); }
  int height() const { return gdk_pixbuf_get_height(pixbuf); }
  Colour at(int x, int y) const {
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return {p[0], p[1], p[2]};
  }
  // Pixels of the area (scaled) of text drawn in ink over paper: clearly off the paper and
  // nearer to the ink (antialiased strokes of small text never reach the ink itself).
  int ink(Rect area, Colour ink, Colour paper, int scale = 1) const {
    auto distance = [](Colour a, Colour b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    int found = 0;
    for (int y = area.y * scale; y < (area.y + area.height) * scale; ++y)
      for (int x = area.x * scale; x < (area.x + area.width) * scale; ++x) {
        const Colour c = at(x, y);
        found += distance(c, paper) > 60 && distance(c, ink) < distance(c, paper);
      }
    return found;
  }
  // Pixels of the area (scaled) whose colour is within 40 of the given one.
  int count(Rect area, Colour colour, int scale = 1) const {
    int found = 0;
    for (int y = area.y * scale; y < (area.y + area.height) * scale; ++y)
      for (int x = area.x * scale; x < (area.x + area.width) * scale; ++x) {
        const Colour c = at(x, y);
        found += std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) < 40;
      }
    return found;
  }
};

// Keeps a copy of each screenshot beside the test binary, to look at.
void keep(const std::filesystem::path& shot, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(shot, std::filesystem::current_path() / name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

// A session bus of its own for one test, ended with it.
struct SessionBus {
  std::string address;
  pid_t pid = 0;
  SessionBus() {
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address = std::string(line, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) pid = static_cast<pid_t>(std::atoi(line));
    ::pclose(out);
  }
  ~SessionBus() {
    if (pid > 0) ::kill(pid, SIGTERM);
  }
};

// The titles (UTF-8) of the top-level windows on the test display.
std::vector<std::string> windowTitles() {
  std::vector<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return titles;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
              Success && data) {
        titles.emplace_back(reinterpret_cast<char*>(data), items);
        XFree(data);
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return titles;
}

bool windowTitled(const std::string& title) {
  const auto titles = windowTitles();
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 600; ++i) {  // 60 s
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class WindowRun : public ::testing::Test {
protected:
  void SetUp() override {
    if (!hasDisplay()) GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
  }
  ScratchFolder scratch;
};

TEST_F(WindowRun, ShowsTheDocumentWithItsLayout) {
  writeBytes(scratch / "guía.md", "# Guía\n\nUna dos tres cuatro.\n");
  const auto shot = scratch / "window.png";
  const RunResult run = runTessuro({(scratch / "guía.md").string(), "ignored.md"}, {"TESSURO_SNAPSHOT=" + shot.string()},
                             scratch);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors.find("Tessuro:"), std::string::npos) << run.errors;
  Image image(shot);
  ASSERT_TRUE(image.pixbuf);
  keep(shot, "window-document.png");
  ASSERT_EQ(image.width(), 1180);
  ASSERT_EQ(image.height(), 850);
  const int W = 1180, H = 850;
  const WindowLayout layout = layoutWindow(W, H, false);

  EXPECT_EQ(image.at(600, 40), colour::kWhite);                 // toolbar band
  EXPECT_EQ(image.at(600, 79), colour::kWhite);
  EXPECT_EQ(image.at(600, 81), colour::kSidebar);               // below it, the window background
  EXPECT_EQ(image.at(100, 400), colour::kSidebar);              // sidebar
  EXPECT_EQ(image.at(700, 400), colour::kWhite);                // content panel, empty without a web view
  EXPECT_EQ(image.at(230, 400), colour::kSidebar);
  EXPECT_EQ(image.at(W - 20, 400), colour::kSidebar);           // right of the panel (24 DIP margin)
  EXPECT_EQ(image.at(600, H - 40), colour::kSidebar);           // between panel and status band
  EXPECT_EQ(image.at(600, H - 10), colour::kWhite);             // status band

  // The primary button is filled with the accent; the others are white with a light outline.
  const Rect print = layout.print;
  EXPECT_GT(image.count({print.x + 3, print.y + 3, print.width - 6, print.height - 6}, colour::kAccent),
            (print.width - 6) * (print.height - 6) * 2 / 3);
  EXPECT_EQ(image.at(layout.open.x + 3, layout.open.y + 3), colour::kWhite);
  EXPECT_GT(image.count({layout.open.x, layout.open.y + 10, 1, 15}, colour::kButtonOutline), 10);
  EXPECT_GT(image.ink(layout.open, colour::kButtonText, colour::kWhite), 40);  // "Abrir…"
  EXPECT_GT(image.ink(print, colour::kWhite, colour::kAccent), 40);              // "Imprimir"

  // Painted texts in their colours: title, subtitle, labels, name, hints, status, zoom; the icon.
  using namespace colour;
  EXPECT_GT(image.ink({61, 16, 223, 32}, kAccent, kWhite), 150);
  EXPECT_GT(image.ink({25, 48, 300, 20}, kSubtitle, kWhite), 60);
  EXPECT_GT(image.ink({20, 108, 190, 20}, kHint, kSidebar), 40);   // "DOCUMENTO"
  EXPECT_GT(image.ink({20, 134, 190, 25}, kDocumentName, kSidebar), 60);
  EXPECT_GT(image.ink({20, 167, 190, 20}, kHint, kSidebar), 40);   // "EN ESTA PÁGINA"
  EXPECT_GT(image.ink({20, H - 70, 198, 30}, kHint, kSidebar), 60);
  EXPECT_GT(image.ink({20, H - 24, W - 185, 20}, kStatus, kWhite), 100);
  EXPECT_GT(image.ink({W - 110, H - 24, 55, 20}, kZoom, kWhite), 20);
  EXPECT_GT(image.count(kIconArea, colour::kAccent), 300);
  EXPECT_EQ(image.count({242, 81, 300, 22}, colour::kSidebar), 300 * 22);  // no find bar
}

TEST_F(WindowRun, DoubleScaleDrawsTheSameLayoutInTwiceThePixels) {
  const auto shot = scratch / "window2.png";
  const RunResult run = runTessuro({}, {"TESSURO_SNAPSHOT=" + shot.string(), "GDK_SCALE=2"}, scratch);
  EXPECT_EQ(run.exitCode, 0);
  Image image(shot);
  ASSERT_TRUE(image.pixbuf);
  keep(shot, "window-scale2.png");
  // 1180 × 850 device pixels are below the 790 × 500 DIP minimum at scale 2.
  ASSERT_EQ(image.width(), 2 * kMinWindowWidth);
  ASSERT_EQ(image.height(), 2 * kMinWindowHeight);
  EXPECT_EQ(image.at(600, 2 * 80 - 1), colour::kWhite);  // the toolbar band is 160 pixels high
  EXPECT_EQ(image.at(600, 2 * 80 + 1), colour::kSidebar);
  const Rect print = layoutWindow(kMinWindowWidth, kMinWindowHeight, false).print;
  EXPECT_GT(image.count({print.x + 3, print.y + 3, print.width - 6, print.height - 6}, colour::kAccent, 2),
            4 * (print.width - 6) * (print.height - 6) * 2 / 3);
  EXPECT_GT(image.count({20, 134, 190, 25}, colour::kDocumentName, 2), 80);  // "Bienvenido.md"
}

TEST_F(WindowRun, DocumentThatCannotBeOpenedLeavesTheWelcomeWindow) {
  for (const char* argument : {"falta.md", "--SELF-TEST"}) {
    const auto shot = scratch / "window.png";
    const RunResult run = runTessuro({argument}, {"TESSURO_SNAPSHOT=" + shot.string()}, scratch);
    EXPECT_EQ(run.exitCode, 0) << argument;
    // The box names the file and why it could not be read.
    const std::string box = "No se pudo abrir el documento: No se pudo abrir el archivo «" + (scratch / argument).string() +
                            "»: no existe.";
    EXPECT_NE(run.errors.find(box), std::string::npos) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_FALSE(std::filesystem::exists(scratch / "Tessuro-native-error.txt"));
  }
}

// One Tessuro per session: a second "tessuro other.md" hands its document to the window already
// open (with its page running) and ends; the self-checks and a run that takes its own snapshot
// stay on their own.
TEST_F(WindowRun, ASecondRunOpensItsDocumentInTheRunningWindow) {
  SessionBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon";
  const std::string onBus = "DBUS_SESSION_BUS_ADDRESS=" + bus.address;
  writeBytes(scratch / "Primero.md", "# Primero\n");
  // Named relative to the later run's own folder, with a space and a letter outside ASCII: the
  // running window gets the whole absolute path.
  writeBytes(scratch / "Segundo año.md", "# Segundo\n");
  const pid_t primary = startTessuro({(scratch / "Primero.md").string()}, {onBus}, scratch, (scratch / "primero.txt").string());
  ASSERT_GT(primary, 0);
  const bool shown = eventually([] { return windowTitled(windowTitle("Primero.md")); });
  EXPECT_TRUE(shown);

  if (shown) {
    // The window draws without OpenGL: no GL driver is mapped into it (the launcher became it).
    const std::string maps = readBytes("/proc/" + std::to_string(primary) + "/maps");
    EXPECT_NE(maps.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(maps.find("_dri.so"), std::string::npos);
    EXPECT_EQ(maps.find("libGLX_mesa"), std::string::npos);

    const RunResult second = runTessuro({"Segundo año.md"}, {onBus}, scratch);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(eventually([] { return windowTitled(windowTitle("Segundo año.md")); }));
    // Without a document the run only brings the window forward.
    const RunResult bare = runTessuro({}, {onBus}, scratch);
    EXPECT_EQ(bare.exitCode, 0) << bare.errors;
    const auto titles = windowTitles();
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(), [](const std::string& t) { return t.ends_with("Tessuro"); }), 1)
        << "one window";
    EXPECT_TRUE(windowTitled(windowTitle("Segundo año.md")));

    // Unattended runs never join it: each does its own work and ends.
    const RunResult check =
        runTessuro({"--self-test-web", (scratch / "Primero.md").string(), (scratch / "web").string()}, {onBus}, scratch);
    EXPECT_EQ(check.exitCode, 0) << check.errors;
    EXPECT_TRUE(std::filesystem::exists(scratch / "web" / "render.json"));
    const RunResult snapshot = runTessuro({(scratch / "Primero.md").string()},
                                          {onBus, "TESSURO_SNAPSHOT=" + (scratch / "propia.png").string()}, scratch);
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.errors;
    EXPECT_TRUE(std::filesystem::exists(scratch / "propia.png"));
    EXPECT_TRUE(windowTitled(windowTitle("Segundo año.md")));
  }
  ::kill(primary, SIGTERM);
  int status = 0;
  ::waitpid(primary, &status, 0);
}

TEST_F(WindowRun, NativeSelfCheckPassesWithoutANoteOrABox) {
  const RunResult run = runTessuro({"--self-test", (scratch / "resultados").string()}, {}, scratch);
  EXPECT_EQ(run.exitCode, 0) << readBytes(scratch / "Tessuro-native-error.txt");
  EXPECT_FALSE(std::filesystem::exists(scratch / "Tessuro-native-error.txt"));
  EXPECT_EQ(run.errors.find("Tessuro:"), std::string::npos) << "no box for the native self-check";
  EXPECT_FALSE(std::filesystem::is_empty(scratch / "resultados"));
}

TEST_F(WindowRun, NoDisplayMeansNoWindow) {
  const RunResult run = runTessuro({}, {"DISPLAY=", "WAYLAND_DISPLAY="}, scratch);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(readBytes(scratch / "Tessuro-native-error.txt"), "No se pudo crear la ventana.");
}

TEST_F(WindowRun, WebSelfCheckWithoutDocumentFails) {
  writeBytes(scratch / "Tessuro-native-error.txt", "an older note");
  const RunResult run = runTessuro({"--self-test-web"}, {}, scratch);
  EXPECT_EQ(run.exitCode, 1);
  const std::string message = "Falta el documento de prueba.";
  EXPECT_EQ(readBytes(scratch / "Tessuro-native-error.txt"), message);
  EXPECT_NE(run.errors.find("tessuro: " + message), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("Tessuro: "), std::string::npos) << "no box in an unattended run";
}

// An unattended run that cannot start ends at once: the note in the result folder where it can
// be written, a line on standard error and exit code 1, never a box (on the hidden window of a
// self-check nobody could close it, and the run would wait forever).
TEST_F(WindowRun, AWebSelfCheckThatCannotStartEndsAtOnceWithoutABox) {
  const std::filesystem::path results = scratch / "resultados";
  writeBytes(scratch / "archivo", "x");
  writeBytes(scratch / "Bueno.md", "# Bueno\n");
  std::filesystem::create_directory(scratch / "Carpeta.md");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the start of the note and of the standard error line
    bool note;            // whether web-error.txt can be written
  };
  const Case cases[] = {
      {{"--self-test-web", (scratch / "no-existe.md").string(), results.string()},
       "No se pudo abrir el documento de prueba " + (scratch / "no-existe.md").string() + ": No se pudo abrir el archivo.",
       true},
      {{"--self-test-web", (scratch / "Carpeta.md").string(), results.string()},
       "No se pudo abrir el documento de prueba " + (scratch / "Carpeta.md").string(), true},
      {{"--self-test-web", (scratch / "Bueno.md").string(), (scratch / "archivo" / "sub").string()},
       "No se pudo crear la carpeta de resultados " + (scratch / "archivo" / "sub").string() + ".", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::filesystem::remove_all(results);
    const RunResult run = runTessuro(c.arguments, {}, scratch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.starts_with("tessuro: " + c.message)) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << "one line, no box: " << run.errors;
    if (c.note) {
      EXPECT_TRUE(readBytes(results / "web-error.txt").starts_with(c.message));
    }
  }
  // The engine's folders cannot be made: once the page has started loading (its files' folder is
  // a file) and before the window exists (the whole cache is a file). Each reason is reported, in
  // Spanish, where the run's other failures go.
  const std::filesystem::path cache = scratch / "cache";  // the runs' own cache
  ASSERT_EQ(runTessuro({"--self-test-web", (scratch / "Bueno.md").string(), results.string()}, {}, scratch).exitCode, 0);
  std::filesystem::path assets;
  for (const auto& entry : std::filesystem::directory_iterator(cache / "Tessuro"))
    if (entry.path().filename().string().starts_with("assets-")) assets = entry.path();
  ASSERT_FALSE(assets.empty());
  for (const auto& [file, message] :
       {std::pair{assets, "No se pudo usar " + assets.string() + ": una parte de la ruta no es una carpeta."},
        std::pair{cache, std::string("No se pudo iniciar el motor de lectura (20).")}}) {
    SCOPED_TRACE(file);
    std::filesystem::remove_all(file);
    writeBytes(file, "x");
    std::filesystem::remove_all(results);
    const RunResult run = runTessuro({"--self-test-web", (scratch / "Bueno.md").string(), results.string()}, {}, scratch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.starts_with("tessuro: " + message)) << run.errors;
    EXPECT_TRUE(readBytes(results / "web-error.txt").starts_with(message));
    EXPECT_FALSE(std::filesystem::exists(results / "render.json"));
  }
  std::filesystem::remove(cache);

  // A run without a display says so where the person who started it looks.
  const RunResult headless = runTessuro({(scratch / "no-existe.md").string()}, {"DISPLAY=", "WAYLAND_DISPLAY="}, scratch);
  EXPECT_EQ(headless.exitCode, 1);
  EXPECT_EQ(headless.errors, "tessuro: No se pudo crear la ventana.\n");
}

// The self-check never writes over its own document, and leaves no result of an earlier run
// beside the new ones (a failed run could otherwise sit beside an old PASS); the user's own
// files in the folder stay.
TEST_F(WindowRun, AWebSelfCheckKeepsItsDocumentAndClearsOnlyItsOwnEarlierResults) {
  const std::filesystem::path results = scratch / "s";
  std::filesystem::create_directories(results);
  for (const char* name : {"completo.html", "web-error.txt", "impresion.pdf"}) {
    SCOPED_TRACE(name);
    writeBytes(results / name, "# Mi doc\n");
    const RunResult run = runTessuro({"--self-test-web", (results / name).string(), results.string()}, {}, scratch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readBytes(results / name), "# Mi doc\n");
    EXPECT_NE(run.errors.find("tessuro: El documento de prueba está en la carpeta de resultados"), std::string::npos)
        << run.errors;
    std::filesystem::remove(results / name);
  }
  // Through another name of the same file, too.
  writeBytes(scratch / "doc.md", "# Mi doc\n");
  std::filesystem::create_hard_link(scratch / "doc.md", results / "render.json");
  EXPECT_EQ(runTessuro({"--self-test-web", (scratch / "doc.md").string(), results.string()}, {}, scratch).exitCode, 1);
  EXPECT_EQ(readBytes(scratch / "doc.md"), "# Mi doc\n");
  std::filesystem::remove(results / "render.json");

  for (const char* name : {"render.json", "completo.html", "completo.docx", "web-preview.png", "impresion.pdf",
                           "web-result.json"})
    writeBytes(results / name, R"({"result": "PASS"})");
  writeBytes(results / "mio.txt", "mío");
  const RunResult run = runTessuro({"--self-test-web", (scratch / "falta.md").string(), results.string()}, {}, scratch);
  EXPECT_EQ(run.exitCode, 1);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(results)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"mio.txt", "web-error.txt"}));
}

}  // namespace
