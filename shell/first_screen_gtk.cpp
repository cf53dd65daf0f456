/*
 * Wraps a ScreenView in a GTK drawing area and turns input into line scrolls and followed links.
 * The callbacks receive this object as their data pointer and work on the current screen_, which
 * is null while the area is hidden. Wheel and key events all pass through scroll, which queues a
 * redraw only when the view reports movement. Zoom is asked for at each paint, so a zoom change
 * needs only a repaint.
 */
#include "shell/first_screen_gtk.h"

#include <cmath>

namespace {

constexpr int kWheelLines = 3;  // lines a notch of the wheel moves, as GTK's text views do

int pageLines(GtkWidget* area) {
  // A height of 800 gives 800 / 25 - 2 = 30 lines; below 75 the result would be zero or less, so
  // it is raised to 1.
  return std::max(1, gtk_widget_get_allocated_height(area) / 25 - 2);
}

}  // namespace

// Sinking the floating reference gives this object its own hold on the widget, which stays valid
// even if its container is destroyed first.
FirstScreenArea::FirstScreenArea(std::function<double()> zoom, std::function<void(const std::string&)> follow)
    : area_(GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()))), zoom_(std::move(zoom)), follow_(std::move(follow)) {
  gtk_widget_set_can_focus(area_, TRUE);
  // A drawing area does not receive these events unless it asks for them.
  gtk_widget_add_events(area_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_BUTTON_PRESS_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(&FirstScreenArea::onDraw), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(&FirstScreenArea::onScroll), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(&FirstScreenArea::onKey), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(&FirstScreenArea::onPress), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&FirstScreenArea::onMotion), this);
  // Keeps gtk_widget_show_all on the window from revealing an area that has no screen; set shows
  // it explicitly.
  gtk_widget_set_no_show_all(area_, TRUE);
}

FirstScreenArea::~FirstScreenArea() {
  // The widget may outlive this object if a container still holds it, so its handlers are removed
  // before their data pointer goes stale.
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
}

void FirstScreenArea::set(std::unique_ptr<native::ScreenView> screen) {
  screen_ = std::move(screen);
  // A fraction of a line left from the previous screen must not move the new one.
  smooth_ = 0;
  if (!screen_) {
    // Focus is read before hiding, because a hidden widget loses it.
    const bool focused = gtk_widget_has_focus(area_);
    gtk_widget_hide(area_);
    // The reader's keys go on to the page that took the screen's place.
    if (focused) {
      if (GtkWidget* under = gtk_bin_get_child(GTK_BIN(gtk_widget_get_parent(area_)))) gtk_widget_grab_focus(under);
    }
    return;
  }
  gtk_widget_show(area_);
  gtk_widget_queue_draw(area_);
}

void FirstScreenArea::repaint() {
  if (screen_) gtk_widget_queue_draw(area_);
}

void FirstScreenArea::scroll(int lines) {
  if (screen_ && screen_->scroll(lines)) gtk_widget_queue_draw(area_);
}

gboolean FirstScreenArea::onDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* area = static_cast<FirstScreenArea*>(self);
  // Without a screen, FALSE lets GTK's own drawing go on.
  if (!area->screen_) return FALSE;
  area->screen_->paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                       area->zoom_());
  return TRUE;
}

gboolean FirstScreenArea::onScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* area = static_cast<FirstScreenArea*>(self);
  if (event->direction == GDK_SCROLL_UP) area->scroll(-kWheelLines);
  if (event->direction == GDK_SCROLL_DOWN) area->scroll(kWheelLines);
  if (event->direction == GDK_SCROLL_SMOOTH) {
    // Touchpads send fractions of a notch: a delta of 0.5 adds 1.5, which scrolls 1 line and keeps
    // 0.5; the next 0.5 makes 2.0 and scrolls 2. Truncation toward zero treats upward movement the
    // same way.
    area->smooth_ += event->delta_y * kWheelLines;
    const double whole = std::trunc(area->smooth_);
    area->smooth_ -= whole;
    if (whole != 0) area->scroll(static_cast<int>(whole));
  }
  return TRUE;
}

// TRUE consumes the reading keys; for other keys FALSE passes the event on, so that window
// shortcuts can still see it.
gboolean FirstScreenArea::onKey(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  auto* area = static_cast<FirstScreenArea*>(self);
  switch (event->keyval) {
    case GDK_KEY_Down: case GDK_KEY_KP_Down: area->scroll(1); return TRUE;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: area->scroll(-1); return TRUE;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: case GDK_KEY_space: area->scroll(pageLines(widget)); return TRUE;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: area->scroll(-pageLines(widget)); return TRUE;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: area->scroll(-1'000'000); return TRUE;
    default: return FALSE;
  }
}

gboolean FirstScreenArea::onPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* area = static_cast<FirstScreenArea*>(self);
  // A click with any button brings the keyboard here, so the reading keys work afterwards.
  gtk_widget_grab_focus(widget);
  // GDK adds separate double and triple click events to the plain presses; the type check keeps
  // those from following a link again.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS || !area->screen_) return TRUE;
  if (const native::ScreenLink* link = area->screen_->linkAt(event->x, event->y)) {
    const std::string href = link->href;  // following it may replace the screen
    area->follow_(href);
  }
  return TRUE;
}

gboolean FirstScreenArea::onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* area = static_cast<FirstScreenArea*>(self);
  const bool over = area->screen_ && area->screen_->linkAt(event->x, event->y) != nullptr;
  // The cursor changes only on crossing a link's edge, not at each motion event. A null cursor
  // restores the one inherited from the parent window.
  if (over != area->overLink_) {
    area->overLink_ = over;
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkCursor* cursor = over ? gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer") : nullptr;
    gdk_window_set_cursor(window, cursor);
    // The GDK window holds its own reference to the cursor.
    if (cursor) g_object_unref(cursor);
  }
  return FALSE;
}
