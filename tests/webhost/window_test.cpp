// The reader window with the real web view under the virtual display, driven as a person would:
// keys and clicks go through the X server (XTest), the export goes through its dialogs, and the
// file is changed on disk. Screenshots of each step are left in the build folder.
#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/files.h"
#include "native/screen_view.h"
#include "shell/actions.h"
#include "shell/commands.h"
#include "shell/layout.h"
#include "shell/main_window_gtk.h"
#include "shell/palette.h"
#include "base/percent.h"
#include "tests/shell/fakes.h"
#include "res/resources.h"
#include "webhost/assets.h"
#include "webhost/browser_webkit.h"
#include "webhost/page_messages.h"

// X11 last: its macros (None, Status…) clash with names above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef None

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool displayReady = false;

// Runs the main loop until condition holds or the time is up (generous: CI machines are slow).
bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void pause(int milliseconds) {
  waitFor([] { return false; }, milliseconds);
}

// Runs body (a JavaScript async function body) in the page and returns its result as JSON.
// The answer is shared with the callback, so one that arrives after a time-out writes into
// memory it still owns.
json inPage(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    json value;
  };
  auto result = std::make_shared<Result>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Result>> owner(static_cast<std::shared_ptr<Result>*>(data));
        Result* out = owner->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (value) {
          gchar* text = jsc_value_to_json(value, 0);
          out->value = text ? json::parse(text) : json();
          g_free(text);
          g_object_unref(value);
        } else {
          out->value = {{"error", error->message}};
          g_error_free(error);
        }
        out->done = true;
      },
      new std::shared_ptr<Result>(result));
  if (!waitFor([&] { return result->done; })) {
    ADD_FAILURE() << "the page did not answer: " << body;
    return {{"error", "no answer"}};
  }
  return result->value;
}

// Whether a menu is popped up (its keyboard grab taken), so keys go to it.
bool menuShown() {
  bool shown = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) shown = true;
  }
  g_list_free(windows);
  return shown;
}

// Whether a print dialog is on screen.
bool printDialogShown() {
  bool shown = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GtkPrintUnixDialog") && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      shown = true;
  }
  g_list_free(windows);
  return shown;
}

class ReaderWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!displayReady) GTEST_SKIP() << "needs a display (xvfb-run)";
    browser = std::make_unique<WebKitBrowser>();
    shell.browser = browser.get();
    window = std::make_unique<MainWindow>(shell, *browser, false);
    pushDocument(shell, false);
  }
  void TearDown() override {
    window.reset();
    browser.reset();
    MainWindow::rethrowPendingFailure();
  }

  WebKitWebView* view() const { return static_cast<WebKitBrowser*>(browser.get())->view(); }
  GdkWindow* surface() const { return gtk_widget_get_window(GTK_WIDGET(window->window())); }
  WindowLayout layout() const {
    return layoutWindow(gdk_window_get_width(surface()), gdk_window_get_height(surface()), shell.findBarVisible);
  }

  // Input as the X server delivers it from a keyboard and a mouse (XTest).
  Display* display() const { return GDK_WINDOW_XDISPLAY(surface()); }
  void moveTo(int x, int y) {
    int originX = 0, originY = 0;
    gdk_window_get_origin(surface(), &originX, &originY);
    XTestFakeMotionEvent(display(), -1, originX + x, originY + y, CurrentTime);
    XSync(display(), False);
  }
  void press(KeySym symbol, bool down) {
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), symbol), down, CurrentTime);
  }
  void key(KeySym symbol, bool control = false) {
    XSetInputFocus(display(), GDK_WINDOW_XID(surface()), RevertToParent, CurrentTime);
    if (control) press(XK_Control_L, true);
    press(symbol, true);
    press(symbol, false);
    if (control) press(XK_Control_L, false);
    XSync(display(), False);  // the server has taken the keys; the tests wait for their effect
  }
  void type(const std::string& text) {
    for (char c : text) key(XStringToKeysym(std::string(1, c).c_str()));
  }
  void click(int x, int y) {
    moveTo(x, y);
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    XSync(display(), False);
  }
  // A picture of the window for a person to look at; nothing is asserted about its pixels.
  void snapshot(const std::string& name) {
    fs::create_directories(TESSURO_SCREENSHOTS);
    EXPECT_TRUE(window->saveSnapshot((fs::path(TESSURO_SCREENSHOTS) / name).string()));
  }
  bool renderedGeneration(std::int32_t generation) {
    // The native first screen fills the heading list at once; the page's list replaces it.
    return waitFor([&] { return shell.document.generation >= generation && shell.headingsFromPage; }) &&
           waitFor([&] { return inPage(view(), "return document.querySelector('.loading') === null;") == true; });
  }
  double scrollY() { return inPage(view(), "return window.scrollY;").get<double>(); }

  ScratchFolder scratch;
  Shell shell;
  std::unique_ptr<Browser> browser;
  std::unique_ptr<MainWindow> window;
};

std::string notes(const std::string& extra = {}) {
  std::string text = "# Gatos y perros\n\nUn gato duerme. Otro gato juega con un ovillo; el perro mira.\n\n"
                     "La energía es $E = mc^2$ y el área $\\pi r^2$.\n\n[Siguiente documento](Otro.md)\n\n";
  for (int section = 1; section <= 6; ++section) {
    text += "## Sección " + std::to_string(section) + "\n\n";
    for (int line = 0; line < 8; ++line) text += "Párrafo de relleno para que el documento tenga altura. ";
    text += "\n\n| Animal | Patas |\n|---|---|\n| gato | 4 |\n| ave | 2 |\n\n";
  }
  return text + extra;
}

}  // namespace

// The folder the page files are looked for in is named by a key computed when the executable
// was built; it must be the key of the very files the executable carries, or a changed page
// would be served from the folder of the old one.
TEST(PageFiles, TheKeyBuiltInIsTheKeyOfTheFilesCarried) {
  EXPECT_EQ(webhost::kBuiltPageKey, webhost::cacheKey(webhost::readPageFiles(&res::find)));
}

TEST_F(ReaderWindow, ReadsSearchesZoomsExportsAndFollowsTheFileLikeAPerson) {
  const fs::path document = scratch / "Notas.md";
  writeBytes(document, notes());
  writeBytes(scratch / "Otro.md", "# Otro documento\n\nLlegaste por el enlace.\n");

  // Opened from the command line: the headings fill the sidebar once the page has rendered.
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1)) << shell.document.statusText;
  EXPECT_EQ(shell.headingIds, (std::vector<std::string>{"gatos-y-perros", "sección-1", "sección-2", "sección-3",
                                                        "sección-4", "sección-5", "sección-6"}));
  EXPECT_EQ(gtk_window_get_title(window->window()), windowTitle("Notas.md"));
  snapshot("01-documento.png");

  // A click on the fourth line of the sidebar scrolls the page to that heading.
  const Rect list = layout().headingList;
  click(list.x + 40, list.y + 3 * kHeadingRowHeight + kHeadingRowHeight / 2);
  ASSERT_TRUE(waitFor([&] { return scrollY() > 200; }));
  const double top = inPage(view(), "return document.getElementById('sección-3').getBoundingClientRect().top;");
  EXPECT_LT(std::abs(top - 16), 4);  // the headings' scroll margin

  // Ctrl+F, then typing: the matches are counted in the status line.
  key(XK_f, true);
  ASSERT_TRUE(waitFor([&] { return shell.findBarVisible; }));
  type("gato");
  ASSERT_TRUE(waitFor([&] { return shell.document.statusText.find("coincidencias") != std::string::npos; }));
  EXPECT_TRUE(std::regex_match(shell.document.statusText, std::regex("1 de [1-9][0-9]* coincidencias · Intro para la siguiente")))
      << shell.document.statusText;
  EXPECT_GE(inPage(view(), "return CSS.highlights.get('tessuro-search').size;").get<int>(), 8);
  snapshot("02-busqueda.png");
  key(XK_Escape);
  EXPECT_TRUE(waitFor([&] { return !shell.findBarVisible; }));

  // Ctrl+P opens the print dialog once the page is ready for it; the reader cancels it.
  static bool printDialogSeen;
  printDialogSeen = false;
  g_timeout_add(150, +[](gpointer) -> gboolean {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
      if (g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GtkPrintUnixDialog") && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        printDialogSeen = true;
        gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
      }
    }
    g_list_free(windows);
    return printDialogSeen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }, nullptr);
  key(XK_p, true);
  ASSERT_TRUE(waitFor([] { return printDialogSeen; }));
  ASSERT_TRUE(waitFor([] { return !printDialogShown(); }));

  // Ctrl++ twice zooms the view to 120 %, Ctrl+0 back to 100 %.
  key(XK_plus, true);
  key(XK_plus, true);
  EXPECT_TRUE(waitFor([&] { return shell.zoomPercent == 120; })) << shell.zoomPercent;
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view()), 1.2);
  snapshot("03-zoom.png");
  key(XK_0, true);
  EXPECT_TRUE(waitFor([&] { return shell.zoomPercent == 100; })) << shell.zoomPercent;
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view()), 1.0);

  // Export through the button, its menu and the save dialog.
  const fs::path exported = scratch / "Notas exportadas.html";
  // The save dialog: the folder and the name are filled in, then Save is pressed until the
  // dialog has accepted them (it checks the name asynchronously and may ask again).
  struct DialogDriver {
    fs::path folder;
    std::string name;
    GtkWidget* filled = nullptr;
    bool closed = false;
  } driver{scratch.path(), exported.filename().string()};
  g_timeout_add(150, +[](gpointer data) -> gboolean {
    auto* drive = static_cast<DialogDriver*>(data);
    GtkWidget* chooser = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
        chooser = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    if (!chooser) {
      drive->closed = drive->filled != nullptr;
      return drive->closed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    if (drive->filled != chooser) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), drive->folder.c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), drive->name.c_str());
      drive->filled = chooser;
    } else {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    }
    return G_SOURCE_CONTINUE;
  }, &driver);
  const Rect exportButton = layout().exportButton;
  click(exportButton.x + exportButton.width / 2, exportButton.y + exportButton.height / 2);
  ASSERT_TRUE(waitFor(menuShown));
  key(XK_Down);
  key(XK_Down);
  key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return driver.closed && fs::exists(exported); })) << shell.document.statusText;
  EXPECT_EQ(shell.document.statusText, "Exportado: " + exported.string());
  const std::string html = readBytes(exported);
  EXPECT_NE(html.find("Gatos y perros"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);

  // The file changes on disk: it is rendered again where the reader was.
  inPage(view(), "window.scrollTo(0, 500); return window.scrollY;");
  ASSERT_NEAR(scrollY(), 500, 1);
  const std::int32_t before = shell.document.generation;
  writeBytes(document, notes("## Añadido después\n\nTexto nuevo.\n"));
  ASSERT_TRUE(waitFor([&] { return shell.headingIds.size() == 8; }));
  EXPECT_GT(shell.document.generation, before);
  EXPECT_EQ(shell.headingIds.back(), "añadido-después");
  EXPECT_NEAR(scrollY(), 500, 1);
  snapshot("04-recargado.png");

  // A link to another Markdown file beside it opens that file in the window.
  inPage(view(), "window.scrollTo(0, 0); return 0;");
  const json link = inPage(view(), "const r = document.querySelector('a[href=\"Otro.md\"]').getBoundingClientRect();"
                                   "return {x: r.x + r.width / 2, y: r.y + r.height / 2};");
  const Rect content = layout().contentHost;
  click(content.x + static_cast<int>(link["x"].get<double>()), content.y + static_cast<int>(link["y"].get<double>()));
  ASSERT_TRUE(waitFor([&] { return shell.document.displayName == "Otro.md" && shell.headingIds.size() == 1; }));
  EXPECT_EQ(shell.headingIds[0], "otro-documento");
}

namespace {

// The first widget named name under widget, or null.
GtkWidget* findNamed(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child && !found; child = child->next) found = findNamed(GTK_WIDGET(child->data), name);
  g_list_free(children);
  return found;
}

// The text of the first label under widget.
std::string labelText(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  std::string text;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && text.empty(); child = child->next) text = labelText(GTK_WIDGET(child->data));
    g_list_free(children);
  }
  return text;
}

// The text of the tooltip on screen, empty when none is shown.
std::string tooltipShown() {
  std::string text;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GtkTooltipWindow") && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      text = labelText(GTK_WIDGET(item->data));
  }
  g_list_free(windows);
  return text;
}

}  // namespace

// A reader's navigation: a link to a section of another document opens it there; Alt+Left and
// Alt+Right, and the mouse's back and forward buttons, go between the two, each where the reader
// left it; the heading list follows the reading; a title too long for the list shows whole in
// its tooltip.
TEST_F(ReaderWindow, LinksBackAndForwardKeepEachDocumentsPlaceAndTheListFollows) {
  const fs::path document = scratch / "Notas.md";
  writeBytes(document, notes("[A la quinta sección](Largo.md#secci%C3%B3n-5)\n"));
  const std::string longTitle = "Un título tan largo que la lista de títulos no puede mostrarlo entero";
  std::string other = "# " + longTitle + "\n\n";
  for (int section = 1; section <= 6; ++section) {
    other += "## Sección " + std::to_string(section) + "\n\n";
    for (int line = 0; line < 80; ++line) other += "Texto de la sección " + std::to_string(section) + ". ";
    other += "\n\n";
  }
  writeBytes(scratch / "Largo.md", other);
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  GtkTreeView* list = GTK_TREE_VIEW(findNamed(GTK_WIDGET(window->window()), "heading-list"));
  ASSERT_TRUE(list);
  auto selectedLine = [&] {
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(list), &model, &row)) return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &row);
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
  };
  auto headingTop = [&](const std::string& id) {
    return inPage(view(), "return document.getElementById('" + id + "').getBoundingClientRect().top;").get<double>();
  };
  auto altKey = [&](KeySym symbol) {
    XSetInputFocus(display(), GDK_WINDOW_XID(surface()), RevertToParent, CurrentTime);
    press(XK_Alt_L, true);
    press(symbol, true);
    press(symbol, false);
    press(XK_Alt_L, false);
    XSync(display(), False);
  };
  // The document shown: its name, and its first heading in the list and on the page.
  auto showing = [&](const std::string& name, const std::string& first) {
    return waitFor([&] {
      return shell.document.displayName == name && !shell.headingIds.empty() && shell.headingIds[0] == first &&
             inPage(view(), "return document.getElementById('" + first + "') !== null;") == true;
    });
  };
  const std::string otherFirst = "un-título-tan-largo-que-la-lista-de-títulos-no-puede-mostrarlo-entero";
  const Rect content = layout().contentHost;
  auto mouseButton = [&](unsigned button) {
    moveTo(content.x + 300, content.y + 200);
    XTestFakeButtonEvent(display(), button, True, CurrentTime);
    XTestFakeButtonEvent(display(), button, False, CurrentTime);
    XSync(display(), False);
  };

  // The reader scrolls to the fourth section: its line in the list is selected.
  inPage(view(), "document.getElementById('sección-4').scrollIntoView(); return 0;");
  EXPECT_TRUE(waitFor([&] { return selectedLine() == 4; })) << selectedLine();
  inPage(view(), "window.scrollTo(0, 0); return 0;");
  EXPECT_TRUE(waitFor([&] { return selectedLine() == 0; })) << selectedLine();

  // The link at the end of the document opens the other one at its fifth section.
  const json link = inPage(view(), "const a = document.querySelector('a[href^=\"Largo.md\"]');"
                                   "a.scrollIntoView({block: 'center'});"
                                   "const r = a.getBoundingClientRect(); return {x: r.x + 5, y: r.y + r.height / 2};");
  pause(300);
  const double left = scrollY();
  ASSERT_GT(left, 200);
  click(content.x + static_cast<int>(link["x"].get<double>()), content.y + static_cast<int>(link["y"].get<double>()));
  ASSERT_TRUE(showing("Largo.md", otherFirst));
  ASSERT_TRUE(waitFor([&] { return std::abs(headingTop("sección-5") - 16) < 4; })) << headingTop("sección-5");
  EXPECT_TRUE(waitFor([&] { return selectedLine() == 5; })) << selectedLine();
  snapshot("05-enlace-a-seccion.png");
  const double there = scrollY();

  // The first line's title is cut short by the list: hovering it shows it whole.
  const Rect lines = layout().headingList;
  inPage(view(), "window.scrollTo(0, 0); return 0;");
  ASSERT_TRUE(waitFor([&] { return selectedLine() == 0; }));
  moveTo(lines.x + 60, lines.y + kHeadingRowHeight / 2);
  pause(100);
  moveTo(lines.x + 62, lines.y + kHeadingRowHeight / 2);
  EXPECT_TRUE(waitFor([&] { return tooltipShown() == longTitle; }, 5000)) << tooltipShown();
  // A short one has none.
  moveTo(lines.x + 60, lines.y + 2 * kHeadingRowHeight + kHeadingRowHeight / 2);
  pause(1500);
  EXPECT_EQ(tooltipShown(), "");
  inPage(view(), "window.scrollTo(0, " + std::to_string(there) + "); return 0;");
  pause(300);

  // Alt+Left: back to the first document, where the reader left it.
  altKey(XK_Left);
  ASSERT_TRUE(showing("Notas.md", "gatos-y-perros"));
  EXPECT_TRUE(waitFor([&] { return std::abs(scrollY() - left) < 2; })) << scrollY() << " " << left;
  // The mouse's forward button: the other one again, at its section.
  mouseButton(9);
  ASSERT_TRUE(showing("Largo.md", otherFirst));
  EXPECT_TRUE(waitFor([&] { return std::abs(scrollY() - there) < 2; })) << scrollY() << " " << there;
  // The back button, then Alt+Right.
  mouseButton(8);
  ASSERT_TRUE(showing("Notas.md", "gatos-y-perros"));
  altKey(XK_Right);
  ASSERT_TRUE(showing("Largo.md", otherFirst));
  EXPECT_TRUE(waitFor([&] { return std::abs(scrollY() - there) < 2; })) << scrollY() << " " << there;
}

// A desktop that prefers a dark appearance (here GTK's own preference): the window, its heading
// list and the page take the dark palette of the same design, and the light one again when the
// preference goes; the exported page stays light.
TEST_F(ReaderWindow, ADarkDesktopGivesWindowAndPageTheDarkPalette) {
  const fs::path document = scratch / "Notas.md";
  writeBytes(document, notes());
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  GtkSettings* settings = gtk_settings_get_default();
  auto pageBackground = [&] {
    return inPage(view(), "return getComputedStyle(document.documentElement).backgroundColor;").get<std::string>();
  };
  auto pixel = [&](const fs::path& png, int x, int y) {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!picture) return Colour{};
    const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                      x * gdk_pixbuf_get_n_channels(picture);
    const Colour colour{p[0], p[1], p[2]};
    g_object_unref(picture);
    return colour;
  };
  EXPECT_EQ(pageBackground(), "rgb(255, 255, 255)");

  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  ASSERT_TRUE(waitFor([&] { return shell.dark; }));
  EXPECT_TRUE(waitFor([&] { return pageBackground() == "rgb(31, 37, 33)"; })) << pageBackground();
  pause(300);
  snapshot("06-oscuro.png");
  const fs::path shot = fs::path(TESSURO_SCREENSHOTS) / "06-oscuro.png";
  const Palette& dark = palette(true);
  EXPECT_EQ(pixel(shot, 600, 40), dark.panel);                 // toolbar band
  EXPECT_EQ(pixel(shot, 100, layout().headingList.y + 9 * kHeadingRowHeight), dark.window);  // below the list's lines
  const Rect content = layout().contentHost;
  EXPECT_EQ(pixel(shot, content.x + content.width - 30, content.y + content.height - 10), dark.pageBackground);
  // An export is a page of its own: light, whatever the desktop.
  const json exported = inPage(view(), "const bytes = await window.Tessuro.exportDocument('html');"
                                       "return new TextDecoder().decode(bytes).slice(0, 200);");
  EXPECT_TRUE(exported.get<std::string>().starts_with("<!doctype html><html lang=\"es\"><head>")) << exported;

  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  ASSERT_TRUE(waitFor([&] { return !shell.dark; }));
  EXPECT_TRUE(waitFor([&] { return pageBackground() == "rgb(255, 255, 255)"; })) << pageBackground();
  pause(300);
  snapshot("07-claro-otra-vez.png");
  EXPECT_EQ(pixel(fs::path(TESSURO_SCREENSHOTS) / "07-claro-otra-vez.png", 600, 40), colour::kWhite);
}

// The rows of a region of a picture that hold ink (text, not the faint fills of code, quotes
// and table headers), as bands [top, bottom) relative to the region, and the first column of ink.
struct Ink {
  std::vector<std::pair<int, int>> bands;
  int left = -1;
};

Ink inkOf(GdkPixbuf* picture, const Rect& region, Colour background) {
  Ink ink;
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  int open = -1;
  for (int y = 0; y < region.height; ++y) {
    bool any = false;
    for (int x = 0; x < region.width; ++x) {
      const guchar* p = pixels + (region.y + y) * stride + (region.x + x) * channels;
      if (std::abs(p[0] - background.r) + std::abs(p[1] - background.g) + std::abs(p[2] - background.b) < 120) continue;
      any = true;
      if (ink.left < 0 || x < ink.left) ink.left = x;
    }
    if (any && open < 0) open = y;
    if (!any && open >= 0) {
      ink.bands.push_back({open, y});
      open = -1;
    }
  }
  return ink;
}

// The native first screen hands over to the page with the reader's top line where it was, in
// the light and in the dark palette. The first screen's picture is painted by the code the
// window paints it with, at the content area's size; the page's is taken from the window as
// soon as the first screen is gone. Both are left beside the other screenshots.
TEST_F(ReaderWindow, TheFirstScreenHandsOverToThePageWithTheTopLineInPlace) {
  std::string text = "# Informe del trimestre\n\nUn párrafo de apertura con **negrita**, *cursiva*, `código` y un "
                     "[enlace](https://example.org) que se parte en varias líneas cuando la ventana no es ancha.\n\n";
  for (int section = 1; section <= 4; ++section) {
    const std::string n = std::to_string(section);
    text += "## Sección " + n + "\n\nTexto corrido de la sección " + n + ", bastante largo para ocupar más de una "
            "línea y mostrar el interlineado de la página tal como el lector lo ve.\n\n"
            "- primer punto\n- segundo punto con más texto\n  1. anidado\n\n"
            "> Una cita breve de la sección " + n + ".\n\n"
            "```\nfn main() {\n    println!(\"hola\");\n}\n```\n\n"
            "| Animal | Patas |\n|---|---|\n| gato | 4 |\n| ave | 2 |\n\n"
            "La fórmula $$\\frac{a+b}{c} = \\sqrt{x^2+1}$$ en su línea.\n\n";
  }
  const fs::path document = scratch / "Informe.md";
  writeBytes(document, text);
  window->show();
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->window())); }));
  GtkSettings* settings = gtk_settings_get_default();
  const Rect content = layout().contentHost;
  int generation = shell.document.generation;

  for (const bool dark : {false, true}) {
    if (dark) {
      g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
      ASSERT_TRUE(waitFor([&] { return shell.dark; }));
    }
    const std::string name = dark ? "oscuro" : "claro";
    // Nothing the page says is read before the main loop runs again: the screen is moved down
    // a few lines while it is certainly the one shown, so the page has to be put at its line.
    openDocument(shell, document, false);
    generation = shell.document.generation;
    native::ScreenView* screen = window->firstScreen();
    ASSERT_NE(screen, nullptr);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, content.width, content.height);
    cairo_t* cr = cairo_create(surface);
    screen->paint(cr, content.width, content.height, 1.0);
    ASSERT_TRUE(screen->scroll(14));
    screen->paint(cr, content.width, content.height, 1.0);
    cairo_destroy(cr);
    const fs::path nativeShot = fs::path(TESSURO_SCREENSHOTS) / ("08-primera-pantalla-" + name + ".png");
    fs::create_directories(TESSURO_SCREENSHOTS);
    ASSERT_EQ(cairo_surface_write_to_png(surface, nativeShot.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);

    ASSERT_TRUE(waitFor([&] { return window->firstScreen() == nullptr; })) << "the page never took over";
    ASSERT_TRUE(renderedGeneration(generation));

    const Colour background = palette(dark).pageBackground;
    const std::string pageShot = "09-pagina-al-relevo-" + name + ".png";
    // The page's picture once the window shows it: the same on two looks in a row (a loaded
    // machine may take a while to paint the area the first screen leaves).
    auto pageInk = [&] {
      snapshot(pageShot);
      GdkPixbuf* page = gdk_pixbuf_new_from_file((fs::path(TESSURO_SCREENSHOTS) / pageShot).c_str(), nullptr);
      if (!page) return Ink{};
      // Without the page's scroll bar, which the first screen does not draw.
      Ink ink = inkOf(page, {content.x, content.y, content.width - 24, content.height}, background);
      g_object_unref(page);
      return ink;
    };
    Ink after = pageInk();
    for (int look = 0; look < 30; ++look) {
      pause(100);
      const Ink again = pageInk();
      const bool same = again.bands == after.bands && again.left == after.left;
      after = again;
      if (same) break;
    }
    GdkPixbuf* native = gdk_pixbuf_new_from_file(nativeShot.c_str(), nullptr);
    ASSERT_TRUE(native);
    const Ink before = inkOf(native, {0, 0, content.width - 24, content.height}, background);
    g_object_unref(native);
    EXPECT_NEAR(before.left, after.left, 3) << name;
    // The reader's top lines stand where they stood; no line of text on the screen moves by
    // more than the engines' own spacing differences add up to (formulas are drawn by two
    // engines: their lines are left out).
    std::string pageLines;
    for (const auto& band : after.bands) pageLines += " " + std::to_string(band.first) + "-" + std::to_string(band.second);
    int lines = 0;
    for (const auto& [top, bottom] : before.bands) {
      if (bottom >= content.height - 1) break;  // cut by the bottom edge
      if (bottom - top > 24) continue;
      const int slack = lines < 5 ? 3 : 8;
      ++lines;
      EXPECT_TRUE(std::any_of(after.bands.begin(), after.bands.end(), [&](const auto& band) {
        return std::abs(band.first - top) <= slack && std::abs(band.second - bottom) <= slack;
      })) << name << ": the line at " << top << "-" << bottom << " moved; the page's lines:" << pageLines;
    }
    EXPECT_GE(lines, 6) << name;
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  ASSERT_TRUE(waitFor([&] { return !shell.dark; }));
}

TEST_F(ReaderWindow, ThePageCannotLeaveNorReachBeyondItsHosts) {
  const fs::path document = scratch / "Seguro.md";
  writeBytes(document, "# Seguro\n\n<script>document.title = 'script'</script><img src=x onerror=\"document.title='onerror'\">\n");
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  EXPECT_NE(inPage(view(), "return document.title;"), "script");
  EXPECT_NE(inPage(view(), "return document.title;"), "onerror");

  // Navigations away from the reader page and new windows are refused.
  inPage(view(), "location.href = 'https://example.com/'; return 0;");
  pause(500);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "tessuro://app/reader.html");
  EXPECT_EQ(inPage(view(), "return window.open('https://example.com/') === null;"), true);
  EXPECT_EQ(inPage(view(), "return await Notification.requestPermission();"), "denied");

  // The document host serves pictures only (known by their first bytes), cross-origin, and
  // its refusals carry the header too, so the page can tell a missing file from a refused one.
  // Encoded ".." segments either reach the scheme and are refused, or the URL parser has
  // already resolved them, so the app host still only reaches its own folder. A folder whose
  // name is not UTF-8 (byte E9) is reached through its escapes.
  const std::string fetchStatus =
      "try { const r = await fetch(url); return r.status; } catch (e) { return 'refused'; }";
  auto status = [&](const std::string& url) {
    return inPage(view(), "const url = " + json(url).dump() + "; " + fetchStatus);
  };
  fs::create_directories(scratch / "caf\xE9");
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  gdk_pixbuf_fill(red, 0xd02020ff);
  ASSERT_TRUE(gdk_pixbuf_save(red, (scratch / "caf\xE9" / "foto.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(red);
  const std::string folder = "tessuro://doc" + base::percentEncodePath(scratch.path().string());
  EXPECT_EQ(status(folder + "/caf%E9/foto.png"), 200);
  EXPECT_EQ(inPage(view(), "return (await fetch(" + json(folder + "/caf%E9/foto.png").dump() + ")).headers.get('content-type');"),
            "image/png");
  EXPECT_EQ(status(folder + "/Seguro.md"), 403);
  EXPECT_EQ(status(folder + "/no-existe.png"), 404);
  EXPECT_EQ(status("tessuro://doc/etc/passwd"), 403);
  EXPECT_EQ(status("tessuro://doc/proc/self/environ"), 403);
  EXPECT_EQ(status(folder + "/..%2f..%2f..%2fetc/hostname"), 403);
  EXPECT_EQ(status("tessuro://app/..%2f..%2fWebProfile"), 403);
  EXPECT_EQ(status("tessuro://app/%2e%2e/%2e%2e/Tessuro/WebProfile/data"), 404);
  EXPECT_EQ(status("tessuro://app/reader.css"), 200);
}

// A device never ends and the open of a FIFO waits for a writer: the document host refuses
// both, so the page finishes rendering and those pictures show their alt text instead.
TEST_F(ReaderWindow, PicturesThatAreADeviceOrAFifoShowTheirAltText) {
  ASSERT_EQ(::mkfifo((scratch / "tubo.png").c_str(), 0600), 0);
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_fill(red, 0xd02020ff);
  ASSERT_TRUE(gdk_pixbuf_save(red, (scratch / "rojo.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(red);
  const fs::path document = scratch / "Raro.md";
  writeBytes(document, "# Raro\n\n![cero](/dev/zero)\n\n![tubo](tubo.png)\n\n![rojo](rojo.png)\n");
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  ASSERT_TRUE(waitFor([&] { return inPage(view(), "return document.querySelectorAll('.picture-missing').length;") == 2; }));
  EXPECT_EQ(inPage(view(), "return [...document.querySelectorAll('#content img, .picture-missing')]"
                           ".map((e) => [e.alt ?? e.textContent, e.naturalWidth ?? 0]);"),
            json::parse(R"([["cero", 0], ["tubo", 0], ["rojo", 40]])"));
}

TEST_F(ReaderWindow, ClosingWhileAPdfIsPrintedLeavesNoTemporaryFile) {
  const fs::path document = scratch / "Largo.md";
  std::string text;
  for (int copy = 0; copy < 8; ++copy) text += notes();
  writeBytes(document, text);
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));

  const fs::path folder = scratch / "resultados";
  fs::create_directories(folder);
  // The job prints into a private folder of its own and hands the finished file to the writer.
  const auto printFolders = [] {
    std::set<fs::path> found;
    for (const auto& entry : fs::directory_iterator(g_get_tmp_dir()))
      if (entry.path().filename().string().starts_with("tessuro-pdf-")) found.insert(entry.path());
    return found;
  };
  const std::set<fs::path> before = printFolders();
  bool done = false;
  browser->pdf(folder / "impresion.pdf", [&] { done = true; });
  fs::path own;
  ASSERT_TRUE(waitFor([&] {
    for (const fs::path& found : printFolders())
      if (!before.count(found) && !fs::is_empty(found)) own = found;
    return !own.empty();
  }));
  ASSERT_FALSE(done) << "the job finished before it could be interrupted";
  browser->close();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::is_empty(folder));
  // Nor does the abandoned job write anything later.
  EXPECT_FALSE(waitFor([&] { return !fs::is_empty(folder); }, 2000));
  EXPECT_FALSE(done);
}

// A link planted in the result folder under the writer's temporary name must not carry the
// PDF into the file it points at: the writer leaves the planted name alone and takes another.
TEST_F(ReaderWindow, APdfNeverWritesThroughALinkPlantedUnderItsTemporaryName) {
  const fs::path document = scratch / "Corto.md";
  writeBytes(document, "# Corto\n\nUna línea.\n");
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  const fs::path folder = scratch / "resultados";
  fs::create_directories(folder);
  writeBytes(scratch / "victima", "intacta");
  for (const std::string& name : {"impresion.pdf." + std::to_string(getpid()) + ".tmp", base::temporaryNameFor("impresion.pdf", getpid(), 0)})
    fs::create_symlink(scratch / "victima", folder / name);
  g_setenv("TESSURO_DISMISS_BOXES", "1", TRUE);  // a failure's box must not wait for a person
  bool done = false;
  browser->pdf(folder / "impresion.pdf", [&] { done = true; });
  ASSERT_TRUE(waitFor([&] { return done || shell.document.statusText.starts_with("No se pudo generar el PDF"); }))
      << shell.document.statusText;
  EXPECT_EQ(readBytes(scratch / "victima"), "intacta");
  EXPECT_TRUE(done) << shell.document.statusText;
  EXPECT_EQ(readBytes(folder / "impresion.pdf").rfind("%PDF", 0), 0u);
  EXPECT_TRUE(fs::is_symlink(folder / base::temporaryNameFor("impresion.pdf", getpid(), 0)));
  g_unsetenv("TESSURO_DISMISS_BOXES");
}

// A name typed without its extension: the dialog's own overwrite question saw "informe", and
// the export is written to "informe.docx", which exists. The window asks first; "No" keeps it.
TEST_F(ReaderWindow, AnExportNameWithoutItsExtensionAsksBeforeReplacingTheFile) {
  const fs::path document = scratch / "Notas.md";
  writeBytes(document, notes());
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  writeBytes(scratch / "informe.docx", "viejo");
  struct Driver {
    fs::path folder;
    GtkWidget* filled = nullptr;
    std::string question;
    GtkResponseType answer = GTK_RESPONSE_NO;
  };
  for (const GtkResponseType answer : {GTK_RESPONSE_NO, GTK_RESPONSE_YES}) {
    Driver driver{scratch.path(), nullptr, {}, answer};
    const guint source = g_timeout_add(150, +[](gpointer data) -> gboolean {
      auto* drive = static_cast<Driver*>(data);
      GList* windows = gtk_window_list_toplevels();
      for (GList* item = windows; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (!gtk_widget_get_visible(widget)) continue;
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget)) {
          if (drive->filled != widget) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(widget), drive->folder.c_str());
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(widget), "informe");
            drive->filled = widget;
          } else {
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
          }
        } else if (GTK_IS_MESSAGE_DIALOG(widget)) {
          gchar* text = nullptr;
          g_object_get(widget, "text", &text, nullptr);
          drive->question = text ? text : "";
          g_free(text);
          gtk_dialog_response(GTK_DIALOG(widget), drive->answer);
        }
      }
      g_list_free(windows);
      return G_SOURCE_CONTINUE;
    }, &driver);
    runCommand(shell, command::ExportWord);
    g_source_remove(source);
    EXPECT_EQ(driver.question, "Ya existe informe.docx. ¿Quieres reemplazarlo?");
    if (answer == GTK_RESPONSE_NO) {
      EXPECT_TRUE(shell.pendingExports.empty());
      EXPECT_FALSE(waitFor([&] { return readBytes(scratch / "informe.docx") != "viejo"; }, 1500));
    } else {
      ASSERT_TRUE(waitFor([&] { return readBytes(scratch / "informe.docx").starts_with("PK"); }));
    }
  }
}

// Pixels of the search highlight colour in a capture of the view.
int highlightPixels(Browser& browser, const fs::path& png) {
  bool done = false;
  fs::remove(png);
  browser.capture(png, [&] { done = true; });
  if (!waitFor([&] { return done; })) return -1;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  if (!picture) return -1;
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  int count = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (std::abs(p[0] - 0xff) < 12 && std::abs(p[1] - 0xdf) < 12 && std::abs(p[2] - 0x75) < 12) ++count;
    }
  }
  g_object_unref(picture);
  return count;
}

// What the reader sees of a search goes away with it: a new search, an emptied box and a
// closed find bar each leave no old highlight painted and no old count in the status line.
TEST_F(ReaderWindow, OldSearchHighlightsAndCountGoAway) {
  const fs::path document = scratch / "Notas.md";
  writeBytes(document, notes());
  openDocument(shell, document, false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));
  const fs::path png = scratch / "vista.png";
  const std::string initial = shell.document.statusText;
  auto search = [&](const std::string& text) {
    if (!shell.findBarVisible) key(XK_f, true);
    ASSERT_TRUE(waitFor([&] { return shell.findBarVisible; }));
    key(XK_a, true);
    key(XK_BackSpace);
    type(text);
    pause(700);  // the find box waits 200 ms for more typing
  };
  search("gato");
  ASSERT_NE(shell.document.statusText.find("coincidencias"), std::string::npos);
  ASSERT_GT(highlightPixels(*browser, png), 200);
  search("ovillo");
  const int one = highlightPixels(*browser, png);
  search("gato");
  search("zzzz");
  EXPECT_EQ(shell.document.statusText, "No hay coincidencias");
  EXPECT_EQ(highlightPixels(*browser, png), 0);
  search("ovillo");
  EXPECT_EQ(highlightPixels(*browser, png), one);
  search("");
  EXPECT_EQ(shell.document.statusText, initial);
  EXPECT_EQ(highlightPixels(*browser, png), 0);
  search("gato");
  showFindBar(shell, false);
  pause(300);
  EXPECT_EQ(shell.document.statusText, initial);
  EXPECT_EQ(highlightPixels(*browser, png), 0);
}

// WebKitGTK delivers a file dragged from another program to the page as a URI list without File
// objects: the page still posts "drop", and the shell fills in the path from its own drag data.
TEST_F(ReaderWindow, AFileDroppedOnThePageOpens) {
  writeBytes(scratch / "Primero.md", "# Primero\n");
  const fs::path dropped = scratch / "Soltado aquí.md";
  writeBytes(dropped, "# Soltado\n\nLlegó arrastrado.\n");
  openDocument(shell, scratch / "Primero.md", false);
  window->show();
  ASSERT_TRUE(renderedGeneration(1));

  // Another window offers the file, as a file manager would, and the mouse drags it over.
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* handle = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), handle);
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  gtk_window_move(GTK_WINDOW(source), 1400, 900);
  static const GtkTargetEntry kUriList{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, &kUriList, 1, GDK_ACTION_COPY);
  gchar* uri = g_filename_to_uri(dropped.c_str(), nullptr, nullptr);
  using DataGet = void (*)(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint, gpointer);
  DataGet offer = [](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer file) {
    gchar* uris[] = {static_cast<gchar*>(file), nullptr};
    gtk_selection_data_set_uris(data, uris);
  };
  g_signal_connect(handle, "drag-data-get", G_CALLBACK(offer), uri);
  gtk_widget_show_all(source);
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(source); }));
  pause(300);

  int originX = 0, originY = 0;
  gdk_window_get_origin(surface(), &originX, &originY);
  int sourceX = 0, sourceY = 0;
  gdk_window_get_origin(gtk_widget_get_window(source), &sourceX, &sourceY);
  const Rect content = layout().contentHost;
  const int fromX = sourceX + 60, fromY = sourceY + 60;
  const int toX = originX + content.x + content.width / 2, toY = originY + content.y + content.height / 2;
  XTestFakeMotionEvent(display(), -1, fromX, fromY, CurrentTime);
  XTestFakeButtonEvent(display(), 1, True, CurrentTime);
  XFlush(display());
  pause(100);
  for (int step = 1; step <= 20; ++step) {
    XTestFakeMotionEvent(display(), -1, fromX + (toX - fromX) * step / 20, fromY + (toY - fromY) * step / 20, CurrentTime);
    XFlush(display());
    pause(40);
  }
  pause(300);
  XTestFakeButtonEvent(display(), 1, False, CurrentTime);
  XFlush(display());

  EXPECT_TRUE(waitFor([&] { return shell.document.path == dropped && shell.headingIds == std::vector<std::string>{"soltado"}; },
                      30000))
      << shell.document.statusText;
  gtk_widget_destroy(source);
  g_free(uri);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A cache of its own, as on a fresh machine.
  std::string cache = (fs::temp_directory_path() / "tessuro-window-XXXXXX").string();
  if (mkdtemp(cache.data())) g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
  displayReady = gtk_init_check(&argc, &argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(cache, ignored);
  return result;
}
