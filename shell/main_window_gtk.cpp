/*
 * Builds the GTK window, paints its background and labels, and turns input into commands on the
 * shared Shell. Events arrive in static handlers or lambdas that recover the window from the user
 * data pointer and run shell functions inside guarded. The shell answers through the window's own
 * methods, which update widgets or queue a redraw. Positions come from layoutWindow, called
 * through the canvas's size callback, so a layout change is requested first and applied when GTK
 * allocates sizes. Timers, idle callbacks and background jobs point back at the window, so
 * destruction has to stop or disarm them before the widgets go.
 */
#include "shell/main_window_gtk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/app_icon.h"
#include "shell/appearance_gtk.h"
#include "shell/palette.h"
#include "shell/canvas_gtk.h"
#include "shell/drawing.h"
#include "shell/first_screen.h"
#include "shell/actions.h"
#include "shell/commands.h"
#include "shell/keyboard.h"
#include "shell/layout.h"
#include "webhost/browser.h"
#include "webhost/dropped_file_gtk.h"
#include "webhost/page_messages.h"

// The shortcut lookup works with plain numbers and no GDK header, so this is where both sets of
// constants meet. A mismatch stops the build instead of leaving a shortcut that never fires.
static_assert(GDK_KEY_0 == keysym::k0 && GDK_KEY_KP_0 == keysym::kKeypad0 && GDK_KEY_F == keysym::kF &&
              GDK_KEY_f == keysym::kf && GDK_KEY_plus == keysym::kPlus && GDK_KEY_equal == keysym::kEqual &&
              GDK_KEY_minus == keysym::kMinus && GDK_KEY_KP_Add == keysym::kKeypadAdd &&
              GDK_KEY_KP_Subtract == keysym::kKeypadSubtract && GDK_KEY_Escape == keysym::kEscape &&
              GDK_KEY_Return == keysym::kReturn && GDK_KEY_KP_Enter == keysym::kKeypadEnter &&
              GDK_KEY_Left == keysym::kLeft && GDK_KEY_Right == keysym::kRight);

namespace {

constexpr int kWindowWidth = 1180;  // device pixels, as the window is created
constexpr int kWindowHeight = 850;
constexpr const char* kFontFamily = "Segoe UI, Noto Sans, DejaVu Sans, sans-serif";
constexpr int kHeadingCellPadding = 4;  // DIP either side of a heading line

// Every control except the content host uses the body font; the heading list has the sidebar's
// colours and 31 DIP rows; entries and buttons keep exactly the height the layout gives them.
std::string windowStyle(const Palette& colours) {
  auto css = [](Colour c) {
    // Eight bytes hold the seven characters of a colour such as #256C57 and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return std::string(text);
  };
  return std::string(R"css(
#tessuro-main, #tessuro-main * { font-family: "Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif; font-size: 14px; }
#tessuro-main entry, #tessuro-main button { min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0; }
#tessuro-main button { padding-left: 4px; padding-right: 4px; }
#heading-list { -GtkTreeView-vertical-separator: 0; )css") +
         "background-color: " + css(colours.window) + "; color: " + css(colours.listText) + "; }\n" +
         "#heading-list:selected { background-color: " + css(colours.listSelection) + "; color: " +
         css(colours.listSelectedText) + "; }\n" + "#content-host { background-color: " + css(colours.pageBackground) +
         "; }\n";
}

// Packs the channels as 0xRRGGBB: 0x25, 0x6C and 0x57 become 0x256C57. Widening red and green
// before the shift keeps the arithmetic unsigned.
std::uint32_t rgb(Colour c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Holds the first failure while the main loop unwinds. failOutOfLoop fills it and
// rethrowPendingFailure empties it; it belongs to the process, not to one window.
std::exception_ptr pendingFailure;

void fill(cairo_t* cr, const Rect& area, Colour colour) {
  setSourceColour(cr, colour);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_fill(cr);
}

// The caller owns the returned description and must free it. The size is absolute, in device units
// times PANGO_SCALE, so the desktop's font resolution does not enlarge text beyond the fixed label
// rectangles.
PangoFontDescription* fontFor(FontKind kind) {
  PangoFontDescription* font = pango_font_description_from_string(kFontFamily);
  const int size = kind == FontKind::Title ? 22 : kind == FontKind::Small ? 11 : 14;
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, kind == FontKind::Title ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL);
  return font;
}

// Draws a label in its rectangle: single line with an end ellipsis, word-wrapped lines, or
// a centred single line; always from the top of the rectangle and clipped to it.
void drawLabel(cairo_t* cr, const Label& label) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = fontFor(label.font);
  pango_layout_set_font_description(layout, font);
  // The layout has taken its own copy of the description, so it can be freed before the text is
  // measured or drawn.
  pango_font_description_free(font);
  pango_layout_set_text(layout, label.text.c_str(), -1);
  // Pango measures in units of 1/PANGO_SCALE. Without a width there would be nothing to wrap,
  // shorten or centre against.
  pango_layout_set_width(layout, label.area.width * PANGO_SCALE);
  if (label.format == LabelFormat::WordBreak) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  } else {
    // A line break inside a file name or status text is kept within the one line instead of
    // starting a second one.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    if (label.format == LabelFormat::Centred) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  }
  // The clip lasts until the matching restore; without the pair, later labels would be cut to this
  // label's rectangle as well.
  cairo_save(cr);
  cairo_rectangle(cr, label.area.x, label.area.y, label.area.width, label.area.height);
  cairo_clip(cr);
  setSourceColour(cr, label.colour);
  cairo_move_to(cr, label.area.x, label.area.y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// Renders the icon once per size. The caller owns both the list and the pixbufs in it, and has to
// free them together.
GList* iconList() {
  GList* icons = nullptr;
  for (int size : kAppIconSizes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    drawAppIcon(cr, size);
    cairo_destroy(cr);
    // The pixbuf is a copy of the pixels, so the surface can be destroyed right after. The drawing
    // context is released first, with its drawing finished.
    icons = g_list_append(icons, gdk_pixbuf_get_from_surface(surface, 0, 0, size, size));
    cairo_surface_destroy(surface);
  }
  return icons;
}


// The scale GTK will draw the window at, known before the window is realised.
int screenScale() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // Some displays name no primary monitor; the first one then stands in.
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  // The result is at least 1, also with no display or monitor, because the constructor divides by
  // it.
  return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

// GTK hides an entry's placeholder while the entry has the focus; the find box keeps showing
// it, dimmed, until something is typed.
gboolean drawFocusedPlaceholder(GtkWidget* entry, cairo_t* cr, gpointer) {
  // Leaves at once when GTK draws the placeholder itself or there is typed text to show. FALSE is
  // returned in either case, so the drawing is not cut short.
  if (!gtk_widget_has_focus(entry) || gtk_entry_get_text_length(GTK_ENTRY(entry)) > 0) return FALSE;
  int x = 0, y = 0;
  // These offsets are where the entry lays out its own text, so the placeholder does not jump when
  // focus arrives.
  gtk_entry_get_layout_offsets(GTK_ENTRY(entry), &x, &y);
  GdkRGBA colour;
  gtk_style_context_get_color(gtk_widget_get_style_context(entry), gtk_widget_get_state_flags(entry), &colour);
  colour.alpha *= 0.5;
  PangoLayout* layout = gtk_widget_create_pango_layout(entry, gtk_entry_get_placeholder_text(GTK_ENTRY(entry)));
  gdk_cairo_set_source_rgba(cr, &colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return FALSE;
}

// The cast to G_CALLBACK removes type checking: a handler's parameters must match the signal's by
// hand. Lambdas are passed with a leading + to turn them into plain function pointers, which is
// why they capture nothing and get the window as data.
template <class Callback>
gulong connect(gpointer instance, const char* signal, Callback callback, gpointer data) {
  return g_signal_connect(instance, signal, G_CALLBACK(callback), data);
}

}  // namespace

// Carries an exception past GTK's C frames, through which it must not be thrown. A later error
// does not replace the first, and the quit is skipped when no loop is running, since GTK would
// complain about it.
void MainWindow::failOutOfLoop(std::exception_ptr error) {
  if (!pendingFailure) pendingFailure = error;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void MainWindow::rethrowPendingFailure() {
  // The exchange empties the slot before throwing, so the same failure is not raised again by a
  // second call.
  if (pendingFailure) std::rethrow_exception(std::exchange(pendingFailure, nullptr));
}

// The order of construction matters: the style provider comes before the first applyAppearance,
// the canvas before the widgets put on it, and the buttons before anything that looks them up. The
// shell receives the window pointer once the widgets exist, and the browser starts last because
// its callbacks may use all of them.
MainWindow::MainWindow(Shell& shell, Browser& browser, bool offscreen)
    : shell_(shell), browser_(browser), offscreen_(offscreen) {
  window_ = offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) throw std::runtime_error("No se pudo crear la ventana.");
  gtk_widget_set_name(window_, "tessuro-main");
  gtk_window_set_title(GTK_WINDOW(window_), "Tessuro");
  const int scale = screenScale();
  // The sizes are device pixels, GTK's are logical. At scale 1 the window opens at 1180 by 850; at
  // scale 2 the halves, 590 and 425, fall below the minimum and 790 by 500 is used.
  gtk_window_set_default_size(GTK_WINDOW(window_), std::max(kWindowWidth / scale, kMinWindowWidth),
                              std::max(kWindowHeight / scale, kMinWindowHeight));
  // An offscreen window has no window manager to apply the default size: it takes its request.
  if (offscreen) gtk_widget_set_size_request(window_, std::max(kWindowWidth / scale, kMinWindowWidth),
                                             std::max(kWindowHeight / scale, kMinWindowHeight));
  GdkGeometry hints{};
  hints.min_width = kMinWindowWidth;
  hints.min_height = kMinWindowHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  GList* icons = iconList();
  gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
  // The window keeps its own references to the icons, so the list and the local references are
  // released here.
  g_list_free_full(icons, g_object_unref);
  style_ = gtk_css_provider_new();
  // The provider is installed for the whole screen, not just this window. The names in the style
  // sheet limit what it touches, and the destructor has to remove it again.
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(style_),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The desktop's light or dark appearance; an unattended check keeps the light one, so its
  // pictures do not depend on the desktop it ran on.
  if (!offscreen) appearance_ = std::make_unique<AppearanceWatch>([this](bool dark) { applyAppearance(dark); });
  // Offscreen there is no watch, so the null test yields false and the light palette applies.
  applyAppearance(appearance_ && appearance_->dark());

  // The callback leads to place, which looks up buttons with at(). They must therefore all be
  // registered before the canvas gets its first size.
  canvas_ = canvasNew([this](int width, int height) { place(width, height); });
  gtk_container_add(GTK_CONTAINER(window_), canvas_);
  connect(canvas_, "draw", &MainWindow::onDraw, this);

  addButton(command::Open, "Abrir…", true);
  addButton(command::Export, "Exportar ▾", true);
  addButton(command::Print, "Imprimir", true);
  addButton(command::Find, "Buscar", true);
  addButton(command::ZoomOut, "−", true);
  addButton(command::ZoomIn, "+", true);

  contentHost_ = gtk_event_box_new();
  gtk_widget_set_name(contentHost_, "content-host");
  gtk_widget_set_can_focus(contentHost_, TRUE);
  // The position is provisional, as for the other children of the canvas; place gives the real
  // rectangle.
  gtk_fixed_put(GTK_FIXED(canvas_), contentHost_, 0, 0);
  // The web view fills the overlay; the native first screen lies over it until the page has
  // painted the document.
  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(contentHost_), overlay_);
  // The zoom is read through a function at the time of use, as a factor: 125 percent gives 1.25. A
  // copied value would go stale after a zoom change.
  firstScreen_ = std::make_unique<FirstScreenArea>(
      [this] { return shell_.zoomPercent / 100.0; },
      [this](const std::string& href) { guarded([&] { followScreenLink(shell_, href); }); });
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), firstScreen_->widget());

  // A list backed by a model, in rows of one fixed height: filling it and laying it out cost the
  // same per heading however long the document is (a widget per row did not).
  headingStore_ = gtk_list_store_new(1, G_TYPE_STRING);
  headingList_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(headingStore_));
  gtk_widget_set_name(headingList_, "heading-list");
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(headingList_), FALSE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(headingList_), FALSE);
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, "xpad", kHeadingCellPadding, "ypad", 0, nullptr);
  // Fixed height mode, turned on below, relies on each row having this one height and on the
  // column using fixed sizing. Both are set before the mode is enabled.
  gtk_cell_renderer_set_fixed_size(cell, -1, kHeadingRowHeight);
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(headingList_), column);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(headingList_), TRUE);
  GtkTreeSelection* headingSelection = gtk_tree_view_get_selection(GTK_TREE_VIEW(headingList_));
  gtk_tree_selection_set_mode(headingSelection, GTK_SELECTION_SINGLE);
  headingScroll_ = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(headingScroll_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(headingScroll_), headingList_);
  gtk_fixed_put(GTK_FIXED(canvas_), headingScroll_, 0, 0);
  connect(headingSelection, "changed", +[](GtkTreeSelection* selection, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // The selection also changes when code fills the list or follows the reading position. The
    // flag tells those cases from a user's choice, which alone should move the document.
    if (window->fillingHeadings_) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    int index = -1;
    if (gtk_tree_selection_get_selected(selection, &model, &row)) {
      GtkTreePath* path = gtk_tree_model_get_path(model, &row);
      // The model is a flat list, so the first path index is the heading's number. With nothing
      // selected, -1 is passed on.
      index = gtk_tree_path_get_indices(path)[0];
      gtk_tree_path_free(path);
    }
    guarded([&] { goToHeading(window->shell_, index); });
  }, this);

  // A title cut short by the list's width shows whole in a tooltip.
  gtk_widget_set_has_tooltip(headingList_, TRUE);
  connect(headingList_, "query-tooltip", &MainWindow::onHeadingTooltip, this);

  findBox_ = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(findBox_), "Buscar en el documento");
  // Connected after the default handler so the placeholder is painted over the entry's background
  // instead of under it.
  g_signal_connect_after(findBox_, "draw", G_CALLBACK(drawFocusedPlaceholder), nullptr);
  gtk_fixed_put(GTK_FIXED(canvas_), findBox_, 0, 0);
  connect(findBox_, "changed", +[](GtkEditable*, gpointer self) { static_cast<MainWindow*>(self)->restartFindTimer(); },
          this);
  // Passing false leaves the drawing to the theme and keeps these two out of buttonMap_, so their
  // pointers are held in members.
  findNextButton_ = addButton(command::FindNext, "Siguiente ↓", false);
  findCloseButton_ = addButton(command::FindClose, "Cerrar", false);

  exportMenu_ = gtk_menu_new();
  for (auto [id, text] : {std::pair{command::ExportWord, "Documento de Word (.docx)"},
                          std::pair{command::ExportHtml, "Página web (.html)"}}) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    // The command number travels on the item itself, letting one handler serve both export
    // formats. The buttons use the same key in the same way.
    g_object_set_data(G_OBJECT(item), "tessuro-id", GINT_TO_POINTER(id));
    connect(item, "activate", +[](GtkMenuItem* menuItem, gpointer self) {
      const int chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menuItem), "tessuro-id"));
      guarded([&] { runCommand(static_cast<MainWindow*>(self)->shell_, chosen); });
    }, this);
    gtk_menu_shell_append(GTK_MENU_SHELL(exportMenu_), item);
  }
  gtk_widget_show_all(exportMenu_);
  // Needs the Export button in buttonMap_, so it has to follow the addButton calls.
  gtk_menu_attach_to_widget(GTK_MENU(exportMenu_), buttonMap_.at(command::Export), nullptr);

  static const GtkTargetEntry kUriList{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, &kUriList, 1, GDK_ACTION_COPY);
  connect(window_, "drag-data-received", &MainWindow::onDragData, this);
  connect(window_, "key-press-event", &MainWindow::onKeyPress, this);
  // The mouse's back and forward buttons, wherever the pointer is: seen on the way down to the
  // widget under it (capture phase), before the web view takes every button for itself.
  historyButtons_ = gtk_gesture_multi_press_new(window_);
  // Zero means any button; the handler then picks out 8 and 9.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(historyButtons_), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(historyButtons_), GTK_PHASE_CAPTURE);
  connect(historyButtons_, "pressed", +[](GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self) {
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    if (button != 8 && button != 9) {
      // Denying the sequence hands an ordinary click on to the widget below. Without it, the
      // window's gesture would keep a hold on clicks meant for others.
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
      return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    // Button 9 steps forward and gives true; button 8 steps back and gives false.
    guarded([&] { stepHistory(static_cast<MainWindow*>(self)->shell_, button == 9); });
  }, this);
  connect(window_, "notify::scale-factor", +[](GObject*, GParamSpec*, gpointer self) {
    static_cast<MainWindow*>(self)->layout();
  }, this);
  // Runs both when the user closes the window and when the destructor destroys it. Clearing
  // window_ tells the destructor and present that the widget is gone; ending the loop lets the
  // program continue after gtk_main.
  connect(window_, "destroy", +[](GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->stopTimers();  // nothing may reach the widgets once they are gone
    window->browser_.close();
    window->window_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }, this);

  // Repeats once a second until stopTimers removes it, since the callback asks to continue.
  watchTimer_ = g_timeout_add(1000, +[](gpointer self) -> gboolean {
    guarded([&] { checkForChanges(static_cast<MainWindow*>(self)->shell_); });
    return G_SOURCE_CONTINUE;
  }, this);

  // Has to come before layout: showing everything also shows the find bar's widgets, and layout
  // then hides them if the bar is closed.
  gtk_widget_show_all(canvas_);
  shell_.window = this;
  layout();
  browser_.start(overlay_, [this](nlohmann::json& message) { webMessage(shell_, message); },
                 [this](const std::string& text) { reportPageError(shell_, text); });
}

// Stores the choice in the shell first, because painting reads it from there. Loading the style
// replaces the provider's previous rules, so colours of the other palette do not linger; the web
// page and first screen are told separately.
void MainWindow::applyAppearance(bool dark) {
  shell_.dark = dark;
  const Palette& colours = palette(dark);
  gtk_css_provider_load_from_data(style_, windowStyle(colours).c_str(), -1, nullptr);
  browser_.setAppearance(dark, rgb(colours.pageBackground));
  restyleFirstScreen(shell_);
  gtk_widget_queue_draw(window_);
}

MainWindow::~MainWindow() {
  *alive_ = false;
  // Clearing the alive flag and dropping the appearance watch come first, so neither a finished
  // background job nor a desktop change can call into a window being taken apart.
  appearance_.reset();
  stopTimers();
  g_clear_object(&historyButtons_);
  // Destroying the widget emits "destroy", whose handler still uses members of this object. If the
  // user closed the window earlier, window_ is already null and this is skipped.
  if (window_) gtk_widget_destroy(window_);
  // The tree view holds its own reference to the model; this releases the one kept by the window.
  g_clear_object(&headingStore_);
  if (style_) {
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style_));
    g_clear_object(&style_);
  }
  // The comparison leaves the shell alone if it already points to a different window.
  if (shell_.window == this) shell_.window = nullptr;
}

// May run twice, from the destroy handler and from the destructor. Each id is set to zero as its
// source is removed, so the second pass finds nothing. headingsShown_ is an idle source, but is
// removed in the same way.
void MainWindow::stopTimers() {
  for (guint* timer : {&watchTimer_, &findTimer_, &selfCheckTimer_, &headingsShown_}) {
    if (*timer) g_source_remove(std::exchange(*timer, 0));
  }
}

// Needs canvas_ to exist. With ownerDrawn the button is painted by onDrawButton and entered in
// buttonMap_ under its command number, where place finds it.
GtkWidget* MainWindow::addButton(int id, const char* text, bool ownerDrawn) {
  GtkWidget* button = gtk_button_new_with_label(text);
  g_object_set_data(G_OBJECT(button), "tessuro-id", GINT_TO_POINTER(id));
  // A label that may be shortened asks for little width, so a long text in a wide font cannot
  // force the button beyond its rectangle.
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(button)); GTK_IS_LABEL(label))
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  connect(button, "clicked", +[](GtkButton* clicked, gpointer self) {
    const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "tessuro-id"));
    guarded([&] { runCommand(static_cast<MainWindow*>(self)->shell_, command); });
  }, this);
  if (ownerDrawn) {
    connect(button, "draw", &MainWindow::onDrawButton, this);
    buttonMap_[id] = button;
  }
  gtk_fixed_put(GTK_FIXED(canvas_), button, 0, 0);
  return button;
}

void MainWindow::show() {
  gtk_widget_show(window_);
}

void MainWindow::present() {
  if (window_) gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::startSelfCheckTimer() {
  selfCheckTimer_ = g_timeout_add(60000, +[](gpointer self) -> gboolean {
    auto* window = static_cast<MainWindow*>(self);
    // The source ends with this call, so its id is forgotten before the report; stopTimers would
    // otherwise try to remove a source that no longer exists.
    window->selfCheckTimer_ = 0;
    guarded([&] { reportPageError(window->shell_, "La prueba del visor web ha agotado el tiempo de espera."); });
    return G_SOURCE_REMOVE;
  }, this);
}

// Called with the canvas's size. The find bar's widgets get rectangles even while hidden, so they
// are in position when layout shows them.
void MainWindow::place(int width, int height) {
  const WindowLayout layout = layoutWindow(width, height, shell_.findBarVisible);
  const std::pair<GtkWidget*, Rect> placements[] = {
      {buttonMap_.at(command::Open), layout.open},      {buttonMap_.at(command::Export), layout.exportButton},
      {buttonMap_.at(command::Print), layout.print},    {buttonMap_.at(command::Find), layout.find},
      {findBox_, layout.findBox},                       {findNextButton_, layout.findNext},
      {findCloseButton_, layout.findClose},             {headingScroll_, layout.headingList},
      {contentHost_, layout.contentHost},               {buttonMap_.at(command::ZoomOut), layout.zoomOut},
      {buttonMap_.at(command::ZoomIn), layout.zoomIn},
  };
  for (const auto& [widget, area] : placements) canvasPlace(canvas_, widget, area);
}

void MainWindow::layout() {
  for (GtkWidget* widget : {findBox_, findNextButton_, findCloseButton_})
    gtk_widget_set_visible(widget, shell_.findBarVisible);
  // Only queues the work: the new rectangles are applied when GTK next allocates the canvas, not
  // before this method returns.
  gtk_widget_queue_resize(canvas_);
  browser_.resize();
  repaint();
}

// Paints from back to front: bands, icon, then labels. Text drawn before the bands would be
// covered by them. The size is the canvas's current allocation, so it agrees with the one used for
// placement.
void MainWindow::paint(cairo_t* cr) {
  const int width = gtk_widget_get_allocated_width(canvas_);
  const int height = gtk_widget_get_allocated_height(canvas_);
  for (const Band& band : backgroundBands(width, height, shell_.findBarVisible, shell_.dark)) fill(cr, band.area, band.fill);
  cairo_save(cr);
  cairo_translate(cr, kIconArea.x, kIconArea.y);
  drawAppIcon(cr, kIconArea.width);
  cairo_restore(cr);
  const DocumentState& document = shell_.document;
  for (const Label& label : windowLabels(width, height, shell_.findBarVisible, document.displayName,
                                         document.statusText, shell_.zoomPercent, shell_.dark))
    drawLabel(cr, label);
}

gboolean MainWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<MainWindow*>(self)->paint(cr);
  return FALSE;  // the canvas then draws its children over the background
}

gboolean MainWindow::onDrawButton(GtkWidget* button, cairo_t* cr, gpointer self) {
  const Palette& colours = palette(static_cast<MainWindow*>(self)->shell_.dark);
  const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "tessuro-id"));
  const double width = gtk_widget_get_allocated_width(button);
  const double height = gtk_widget_get_allocated_height(button);
  // At scale 2 this is 0.5 DIP, so outlines stay one physical pixel thin.
  const double pixel = 1.0 / gtk_widget_get_scale_factor(button);  // one device pixel
  const bool primary = id == command::Print;

  // Covers the square corners that the rounded shape leaves open.
  fill(cr, {0, 0, static_cast<int>(width), static_cast<int>(height)}, colours.panel);
  // A stroke is centred on its path. Moving the path in by half a pixel puts the whole line on one
  // row of pixels inside the button, where it stays sharp.
  roundedRectangle(cr, pixel / 2, pixel / 2, width - pixel, height - pixel, 3.5);
  setSourceColour(cr, primary ? colours.primaryFill : colours.panel);
  // Keeps the path, so the stroke below outlines the same shape that was just filled.
  cairo_fill_preserve(cr);
  setSourceColour(cr, primary ? colours.primaryFill : colours.buttonOutline);
  cairo_set_line_width(cr, pixel);
  cairo_stroke(cr);

  const Colour text = primary ? colours.primaryText : colours.buttonText;
  PangoLayout* layout = gtk_widget_create_pango_layout(button, gtk_button_get_label(GTK_BUTTON(button)));
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  // A pressed button moves its text one device pixel right and down; that is its only pressed
  // effect.
  const double shift = (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_ACTIVE) ? pixel : 0.0;
  setSourceColour(cr, text);
  // Rounding puts the text on whole DIP. With a width of 91 and text 50 wide, 20.5 becomes 21.
  cairo_move_to(cr, std::round((width - textWidth) / 2) + shift, std::round((height - textHeight) / 2) + shift);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);

  if (gtk_widget_has_visible_focus(button)) {
    // The focus frame reuses the text colour and the one-pixel line width set earlier, so it has
    // to stay after them.
    const double inset = 3 * pixel;
    const double dash[] = {pixel, pixel};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, inset + pixel / 2, inset + pixel / 2, width - 2 * inset - pixel, height - 2 * inset - pixel);
    cairo_stroke(cr);
  }
  return TRUE;  // nothing of the theme's button is drawn
}

// Runs ahead of the window's own key handling, so a shortcut wins over the focused widget. TRUE
// consumes the key; FALSE lets it go on to that widget as normal typing.
gboolean MainWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  const bool alt = (event->state & GDK_MOD1_MASK) != 0;
  const bool inFindBox = gtk_window_get_focus(GTK_WINDOW(window->window_)) == window->findBox_;
  Action action = keyAction(event->keyval, control, window->shell_.findBarVisible, inFindBox, alt);
  if (action == Action::None && control) {
    // As with virtual keys, a shortcut is the key itself, whatever Shift would make of it.
    guint unshifted = 0;
    // Translates the physical key again with no modifiers but in the same keyboard group, so the
    // user's layout still counts. On a US layout Ctrl+Shift+0 arrives as a closing parenthesis,
    // and this second lookup tries 0.
    if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(event->window)),
                                            event->hardware_keycode, GdkModifierType(0), event->group, &unshifted,
                                            nullptr, nullptr, nullptr))
      action = keyAction(unshifted, control, window->shell_.findBarVisible, inFindBox);
  }
  if (action == Action::None) return FALSE;
  guarded([&] { runAction(window->shell_, action); });
  return TRUE;
}

void MainWindow::onDragData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                            guint time, gpointer self) {
  // The path is copied out of the selection data first. The drag is then finished, reporting
  // whether a file was found, before the document is opened, so the source application does not
  // wait for the loading.
  const std::string file = firstDroppedFile(data);
  gtk_drag_finish(context, !file.empty(), FALSE, time);
  if (!file.empty()) guarded([&] { openDocument(static_cast<MainWindow*>(self)->shell_, file, false); });
}

// Each edit cancels the pending search and starts a new 200 ms wait. Three letters typed 100 ms
// apart cause one search, 200 ms after the last.
void MainWindow::restartFindTimer() {
  if (findTimer_) g_source_remove(findTimer_);
  findTimer_ = g_timeout_add(200, +[](gpointer self) -> gboolean {
    auto* window = static_cast<MainWindow*>(self);
    // Zeroed before the search, because this source is ending and a later edit must not try to
    // remove it.
    window->findTimer_ = 0;
    guarded([&] { findInDocument(window->shell_, true); });
    return G_SOURCE_REMOVE;
  }, this);
}

void MainWindow::setTitle(const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void MainWindow::repaint() {
  gtk_widget_queue_draw(window_);
}

void MainWindow::repaintStatus() {
  const int width = gtk_widget_get_allocated_width(canvas_);
  const int height = gtk_widget_get_allocated_height(canvas_);
  const Rect band = statusBand(width, height);
  // Limits the redraw to the bottom strip, leaving the heading list and the page out of it.
  gtk_widget_queue_draw_area(canvas_, band.x, band.y, band.width, band.height);
}

void MainWindow::focusFindBox() {
  gtk_widget_grab_focus(findBox_);
  // Selects the whole text, -1 standing for its end, so typing replaces the previous search.
  gtk_editable_select_region(GTK_EDITABLE(findBox_), 0, -1);
}

std::string MainWindow::findText() {
  return gtk_entry_get_text(GTK_ENTRY(findBox_));
}

// Starts a refill: call this first, then addHeading for each line. The view stays without a model
// until the idle callback attaches the new one, normally after the caller has added its rows and
// returned to the main loop.
void MainWindow::clearHeadings() {
  // A new model, filled while the view does not watch it and shown once filled: emptying and
  // filling a watched model costs a signal and a view update per row.
  fillingHeadings_ = true;
  // Detaching the model can change the selection, so the flag is raised to keep that from counting
  // as a click.
  gtk_tree_view_set_model(GTK_TREE_VIEW(headingList_), nullptr);
  fillingHeadings_ = false;
  g_object_unref(headingStore_);
  headingStore_ = gtk_list_store_new(1, G_TYPE_STRING);
  selectedHeading_ = -1;
  // One pending callback is enough for several clears in a row: it reads headingStore_ when it
  // runs and so attaches the latest model.
  if (!headingsShown_) {
    // Default priority is above GTK's redraw priority, so the filled list is attached ahead of the
    // next repaint instead of waiting for an idle moment.
    headingsShown_ = g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer self) -> gboolean {
      auto* window = static_cast<MainWindow*>(self);
      window->headingsShown_ = 0;
      window->fillingHeadings_ = true;
      gtk_tree_view_set_model(GTK_TREE_VIEW(window->headingList_), GTK_TREE_MODEL(window->headingStore_));
      window->fillingHeadings_ = false;
      // Applies the heading chosen while the list had no model; selectHeading could only remember
      // it then.
      window->selectHeading(window->selectedHeading_);
      return G_SOURCE_REMOVE;
    }, this, nullptr);
  }
}

void MainWindow::addHeading(const std::string& line) {
  fillingHeadings_ = true;
  // Position -1 appends, which keeps row numbers equal to heading numbers. The last -1 ends the
  // list of column and value pairs.
  gtk_list_store_insert_with_values(headingStore_, nullptr, -1, 0, line.c_str(), -1);
  fillingHeadings_ = false;
}

void MainWindow::selectHeading(int index) {
  // Stored before the model check, so a request made during a refill is not lost.
  selectedHeading_ = index;
  GtkTreeModel* shown = gtk_tree_view_get_model(GTK_TREE_VIEW(headingList_));
  if (!shown) return;  // being filled: selected once it is shown
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(headingList_));
  fillingHeadings_ = true;  // the reading moved the selection: no jump back to the heading
  // Any index outside the list, including -1 for no heading, clears the selection.
  if (index < 0 || index >= gtk_tree_model_iter_n_children(shown, nullptr)) {
    gtk_tree_selection_unselect_all(selection);
  } else {
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    gtk_tree_selection_select_path(selection, path);
    // Only when the line is out of sight: the list stays still while the reader reads on.
    GtkTreePath* first = nullptr;
    GtkTreePath* last = nullptr;
    // When there is no visible range the first test already decides, and the null paths are never
    // compared. The row is scrolled to about 30 percent from the top, leaving earlier headings in
    // view.
    if (!gtk_tree_view_get_visible_range(GTK_TREE_VIEW(headingList_), &first, &last) ||
        gtk_tree_path_compare(path, first) < 0 || gtk_tree_path_compare(path, last) > 0)
      gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(headingList_), path, nullptr, TRUE, 0.3f, 0.0f);
    if (first) gtk_tree_path_free(first);
    if (last) gtk_tree_path_free(last);
    gtk_tree_path_free(path);
  }
  fillingHeadings_ = false;
}

gboolean MainWindow::onHeadingTooltip(GtkWidget* list, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                      gpointer) {
  GtkTreeModel* model = nullptr;
  GtkTreePath* path = nullptr;
  GtkTreeIter row;
  // Also converts x and y in place and works for keyboard tooltips. On FALSE no path was produced,
  // so there is nothing to free.
  if (!gtk_tree_view_get_tooltip_context(GTK_TREE_VIEW(list), &x, &y, keyboard, &model, &path, &row)) return FALSE;
  gchar* line = nullptr;
  gtk_tree_model_get(model, &row, 0, &line, -1);
  GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0);
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(GTK_TREE_VIEW(list), path, column, &cell);
  // The line as the list draws it: cut short when wider than its cell (less the cell's padding).
  PangoLayout* layout = gtk_widget_create_pango_layout(list, line ? line : "");
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  // In a cell 190 wide, 182 DIP remain for text: a line of 182 fits, one of 183 gets a tooltip.
  const bool cut = width > cell.width - 2 * kHeadingCellPadding;
  if (cut) {
    const std::string title = headingTitle(line ? line : "");
    gtk_tooltip_set_text(tooltip, title.c_str());
    // Ties the tooltip to this row, so that it is placed beside it and moves on when the pointer
    // reaches another.
    gtk_tree_view_set_tooltip_row(GTK_TREE_VIEW(list), tooltip, path);
  }
  // The text and the path are both copies owned here, so they are freed whether or not a tooltip
  // is shown.
  g_free(line);
  gtk_tree_path_free(path);
  return cut;
}

void MainWindow::showErrorBox(const std::string& message, const std::string& caption) {
  showWarningBox(GTK_WINDOW(window_), message, caption);
}

// Runs the command from the main loop instead of inside the caller, which can finish first. The
// small record carries the window and the number across and is deleted after its single use.
void MainWindow::postCommand(int id) {
  struct Posted {
    MainWindow* window;
    int id;
  };
  g_idle_add(+[](gpointer data) -> gboolean {
    auto* posted = static_cast<Posted*>(data);
    guarded([&] { runCommand(posted->window->shell_, posted->id); });
    delete posted;
    return G_SOURCE_REMOVE;
  }, new Posted{this, id});
}

void MainWindow::popupExportMenu() {
  // Joins the menu's top left corner to the button's bottom left one, so it drops down from the
  // button. With no event given, GTK uses the current one.
  gtk_menu_popup_at_widget(GTK_MENU(exportMenu_), buttonMap_.at(command::Export), GDK_GRAVITY_SOUTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

void MainWindow::openExternal(const std::string& url) {
  GError* error = nullptr;
  // A failure to open the address is dropped without a message; the error object only needs
  // freeing.
  if (!gtk_show_uri_on_window(GTK_WINDOW(window_), url.c_str(), GDK_CURRENT_TIME, &error)) g_clear_error(&error);
}

void MainWindow::setWaitCursor(bool waiting) {
  GdkWindow* surface = gtk_widget_get_window(window_);
  // Before the window is realised there is no surface to carry a cursor.
  if (!surface) return;
  GdkCursor* cursor = waiting ? gdk_cursor_new_from_name(gdk_window_get_display(surface), "wait") : nullptr;
  // A null cursor removes the override, and the surface uses its parent's cursor again.
  gdk_window_set_cursor(surface, cursor);
  if (cursor) g_object_unref(cursor);
}

// Takes ownership of the screen. Offscreen it is discarded and null is handed on, so firstScreen_
// is still told to show nothing.
void MainWindow::setFirstScreen(std::unique_ptr<native::ScreenView> screen) {
  // A self-check renders unseen: it has no first screen to show.
  if (offscreen_) screen.reset();
  firstScreen_->set(std::move(screen));
}

native::ScreenView* MainWindow::firstScreen() {
  return firstScreen_->screen();
}

void MainWindow::repaintFirstScreen() {
  firstScreen_->repaint();
}

// Runs work on a worker thread and done afterwards on the thread that started it. Work must
// therefore keep away from widgets, while done may use them. The alive flag is shared, so it can
// still be read after the window is destroyed, and done is then skipped.
void MainWindow::runInBackground(std::function<void()> work, std::function<void()> done) {
  struct Job {
    std::function<void()> work, done;
    std::shared_ptr<bool> alive;
  };
  auto* job = new Job{std::move(work), std::move(done), alive_};
  // The completion callback owns the job and frees it even when the window is gone. The same
  // pointer is lent to the worker as task data, without a destroy function, so it is not freed
  // twice.
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult*, gpointer data) {
    std::unique_ptr<Job> finished(static_cast<Job*>(data));
    if (*finished->alive) guarded(finished->done);
  }, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, +[](GTask* running, gpointer, gpointer data, GCancellable*) {
    // An exception must not leave the thread function, which is called from C code.
    try {
      static_cast<Job*>(data)->work();
    } catch (const std::exception&) {
      // done finds the work's results empty
    }
    // Returning a result is what schedules the completion callback, so it happens after a failed
    // job too.
    g_task_return_boolean(running, TRUE);
  });
  // The running task keeps its own reference; this drops the local one.
  g_object_unref(task);
}

void MainWindow::close() {
  // Asynchronous, as a posted close request: the caller finishes its work first.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer window) -> gboolean {
    // Acts like the window's close button, so it ends in the "destroy" handler. The reference
    // taken when queuing keeps the widget valid until this has run.
    gtk_window_close(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
  }, g_object_ref(window_), g_object_unref);
}

// Writes a PNG of what the window shows. An offscreen window supplies its own picture, an ordinary
// one is read from its surface. The result is false when there is no surface yet, no picture could
// be taken or the file could not be written.
bool MainWindow::saveSnapshot(const std::string& path) const {
  GdkPixbuf* pixbuf = nullptr;
  if (GTK_IS_OFFSCREEN_WINDOW(window_)) {
    pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window_));
  } else if (GdkWindow* surface = gtk_widget_get_window(window_)) {
    pixbuf = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface));
  }
  if (!pixbuf) return false;
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}
