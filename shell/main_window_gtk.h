// The main window over GTK 3: widgets placed from the DIP layout, painted bands and labels,
// owner-drawn buttons, the heading list, the find bar, timers and dropped files. The logic it
// runs lives in the shell core; this file only wires GTK to it.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "shell/first_screen_gtk.h"
#include "shell/shell.h"

class AppearanceWatch;
class Browser;

class MainWindow final : public ShellWindow {
public:
  // Builds the window and its controls, starts the file watch and the browser. offscreen:
  // a web self-check, which renders without ever appearing on screen.
  MainWindow(Shell& shell, Browser& browser, bool offscreen);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  void show();
  void present();  // shown and raised above the desktop's other windows
  void startSelfCheckTimer();  // timer 4
  // Saves a PNG of what the window shows (for tests and self-checks).
  bool saveSnapshot(const std::string& path) const;

  // An error escaped a callback: the main loop ends and main() hands it to the top-level
  // handler, as if it had escaped the loop itself.
  static void rethrowPendingFailure();

  // ShellWindow
  void setTitle(const std::string& title) override;
  void repaint() override;
  void repaintStatus() override;
  void layout() override;
  void focusFindBox() override;
  std::string findText() override;
  void clearHeadings() override;
  void addHeading(const std::string& line) override;
  void selectHeading(int index) override;
  void showErrorBox(const std::string& message, const std::string& caption) override;
  void postCommand(int id) override;
  void popupExportMenu() override;
  void openExternal(const std::string& url) override;
  void setWaitCursor(bool waiting) override;
  void close() override;
  void setFirstScreen(std::unique_ptr<native::ScreenView> screen) override;
  native::ScreenView* firstScreen() override;
  void repaintFirstScreen() override;
  void runInBackground(std::function<void()> work, std::function<void()> done) override;
  std::optional<std::filesystem::path> chooseDocument() override;
  std::optional<std::filesystem::path> chooseExportFile(ExportFormat format, const std::string& proposedName) override;

  // Runs an action of a GTK callback; an escaping error ends the main loop (see above).
  template <class Action>
  static void guarded(Action&& action) {
    try {
      action();
    } catch (...) {
      failOutOfLoop(std::current_exception());
    }
  }

private:
  static void failOutOfLoop(std::exception_ptr error);
  GtkWidget* addButton(int id, const char* text, bool ownerDrawn);
  void place(int width, int height);
  void paint(cairo_t* cr);
  void restartFindTimer();
  void applyAppearance(bool dark);  // palette of the window, its controls and the page
  void stopTimers();

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean onDrawButton(GtkWidget* button, cairo_t* cr, gpointer self);
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onHeadingTooltip(GtkWidget* list, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer);
  static void onDragData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                         gpointer self);

  Shell& shell_;
  Browser& browser_;
  GtkWidget* window_ = nullptr;
  GtkWidget* canvas_ = nullptr;
  std::map<int, GtkWidget*> buttonMap_;  // the six owner-drawn buttons, ids 101 to 106
  GtkWidget* contentHost_ = nullptr;
  GtkWidget* overlay_ = nullptr;  // in contentHost_: the web view, and the first screen over it
  std::unique_ptr<FirstScreenArea> firstScreen_;
  bool offscreen_ = false;
  // Work on other threads finds it false once the window is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GtkWidget* headingScroll_ = nullptr;
  GtkWidget* headingList_ = nullptr;
  GtkListStore* headingStore_ = nullptr;  // the headings, shown by headingList_ once filled
  guint headingsShown_ = 0;               // idle source that gives headingStore_ to the view
  GtkWidget* findBox_ = nullptr;
  GtkWidget* findNextButton_ = nullptr;
  GtkWidget* findCloseButton_ = nullptr;
  GtkWidget* exportMenu_ = nullptr;
  guint watchTimer_ = 0;      // timer 1
  guint findTimer_ = 0;       // timer 3
  guint selfCheckTimer_ = 0;  // timer 4
  bool fillingHeadings_ = false;
  int selectedHeading_ = -1;  // the line the reading selects, kept while the list is refilled
  GtkGesture* historyButtons_ = nullptr;         // the mouse's back and forward buttons
  GtkCssProvider* style_ = nullptr;              // the controls' colours, in the current palette
  std::unique_ptr<AppearanceWatch> appearance_;  // none in an unattended check
};

// A warning box with an OK button; parent may be null before the window exists.
void showWarningBox(GtkWindow* parent, const std::string& message, const std::string& caption);
