// The GTK window in this process, with a recording browser: placement of every control from
// the layout table, the key map before any widget, the find bar, zoom, the heading list and
// the owner-drawn buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "fakes.h"
#include "shell/layout.h"
#include "shell/main_window_gtk.h"
#include "webhost/page_messages.h"

namespace {

using nlohmann::json;

// Keeps going for the full time even when no event is pending, so timers and redraws that fall due
// in between are handled too.
void pump(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(5000);
  }
}

// Runs the main loop until condition holds or the (generous) time is up.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
  // A condition that already holds returns true without running the main loop. It is evaluated up
  // to twice a pass, so it must be cheap and free of side effects.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (!condition()) g_usleep(5000);
  }
  return true;
}

// The caller of gtk_container_get_children frees the list but not the widgets: those still belong
// to the container, and the returned pointers hold no reference.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> found;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = list; item; item = item->next) found.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return found;
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display (scripts/test runs under xvfb-run)";
    t.shell.window = nullptr;
    window = std::make_unique<MainWindow>(t.shell, t.browser, false);
    gtk_window_resize(window->window(), 1000, 700);
    window->show();
    gtk_window_present(window->window());
    // The tests read allocations straight away, so the window must be mapped and laid out before
    // SetUp returns.
    pump(400);
    canvas = gtk_bin_get_child(GTK_BIN(window->window()));
  }
  // The window goes while the shell and browser it was built on still exist. After a skipped SetUp
  // the pointer is null and this does nothing.
  void TearDown() override { window.reset(); }

  // Compares the whole label, arrows and ellipsis included, among the direct children of the
  // canvas; null when none matches.
  GtkWidget* button(const char* label) {
    for (GtkWidget* child : children(canvas))
      if (GTK_IS_BUTTON(child) && std::strcmp(gtk_button_get_label(GTK_BUTTON(child)), label) == 0) return child;
    return nullptr;
  }
  template <class Type>
  GtkWidget* first(GType type) {
    for (GtkWidget* child : children(canvas))
      if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) return child;
    return nullptr;
  }
  Rect placed(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return {a.x, a.y, a.width, a.height};
  }
  // Hands a made-up key press to gtk_main_do_event, the entry point for real events, so the
  // window's own key handling decides where it goes. The short pump afterwards lets the effects
  // settle before the test looks.
  void key(guint keyval, bool control) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window->window()))));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = control ? GDK_CONTROL_MASK : 0;
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // GTK looks up key bindings by hardware code and group, not by keyval alone, so both are taken
    // from the first keymap entry. For a key the keymap lacks they keep their initial values, and
    // keys stays null, which g_free accepts.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // GTK 3 expects a key event to carry its device and warns about one that does not.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump(50);
  }

  TestShell t;
  std::unique_ptr<MainWindow> window;
  GtkWidget* canvas = nullptr;
};

TEST_F(WindowTest, EveryControlGetsItsLayoutRectangle) {
  const int W = gtk_widget_get_allocated_width(canvas), H = gtk_widget_get_allocated_height(canvas);
  EXPECT_EQ(W, 1000);
  EXPECT_EQ(H, 700);
  // The order matters: the same window is checked first without the find bar, then Ctrl+F opens it
  // and the toolbar, list and content are compared again with the new layout.
  for (bool findBar : {false, true}) {
    if (findBar) key(GDK_KEY_f, true);
    const WindowLayout layout = layoutWindow(W, H, findBar);
    EXPECT_EQ(placed(button("Abrir…")), layout.open);
    EXPECT_EQ(placed(button("Exportar ▾")), layout.exportButton);
    EXPECT_EQ(placed(button("Imprimir")), layout.print);
    EXPECT_EQ(placed(button("Buscar")), layout.find);
    EXPECT_EQ(placed(button("−")), layout.zoomOut);
    EXPECT_EQ(placed(button("+")), layout.zoomIn);
    EXPECT_EQ(placed(first<GtkScrolledWindow>(GTK_TYPE_SCROLLED_WINDOW)), layout.headingList);
    EXPECT_EQ(placed(first<GtkEventBox>(GTK_TYPE_EVENT_BOX)), layout.contentHost);
    // The entry is found in both rounds; only its visibility changes with the bar.
    GtkWidget* findBox = first<GtkEntry>(GTK_TYPE_ENTRY);
    EXPECT_EQ(gtk_widget_get_visible(findBox), findBar);
    if (findBar) {
      EXPECT_EQ(placed(findBox), layout.findBox);
      EXPECT_EQ(placed(button("Siguiente ↓")), layout.findNext);
      EXPECT_EQ(placed(button("Cerrar")), layout.findClose);
      EXPECT_EQ(gtk_window_get_focus(window->window()), findBox);
    }
  }
  ASSERT_TRUE(window->saveSnapshot("window-find-bar.png"));

  // The focused, empty find box still shows "Buscar en el documento" (right of the cursor).
  GdkPixbuf* shot = gdk_pixbuf_new_from_file("window-find-bar.png", nullptr);
  ASSERT_TRUE(shot);
  // The sample keeps 6 pixels off the top and bottom edges and starts 20 pixels in, past the
  // cursor, so that neither border nor cursor counts as text.
  const Rect box = layoutWindow(W, H, true).findBox;
  int ink = 0;
  for (int y = box.y + 6; y < box.y + box.height - 6; ++y)
    for (int x = box.x + 20; x < box.x + 200; ++x) {
      const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
      // Adds 1 for a pixel whose channels average below 200: grey 128 sums to 384 and counts, grey
      // 240 sums to 720 and does not. Rows are reached through the rowstride because they may be
      // padded.
      ink += p[0] + p[1] + p[2] < 3 * 200;
    }
  g_object_unref(shot);
  EXPECT_GT(ink, 80);
}

TEST_F(WindowTest, KeysRunBeforeAnyWidget) {
  key(GDK_KEY_f, true);
  ASSERT_TRUE(t.shell.findBarVisible);
  GtkWidget* findBox = first<GtkEntry>(GTK_TYPE_ENTRY);
  gtk_entry_set_text(GTK_ENTRY(findBox), "tí");
  gtk_entry_set_text(GTK_ENTRY(findBox), "título");
  // The search waits for a pause in the typing: nothing right after it, then only the last text.
  EXPECT_TRUE(t.browser.posted.empty());
  ASSERT_TRUE(pumpUntil([&] { return !t.browser.posted.empty(); }));
  // Exactly one message shows that the search for the first text was dropped, not merely delayed.
  ASSERT_EQ(t.browser.posted.size(), 1u);
  EXPECT_EQ(t.browser.posted[0], (json{{"type", "find"}, {"text", "título"}, {"first", true}}));

  key(GDK_KEY_Return, false);  // in the find box: the next match
  ASSERT_EQ(t.browser.posted.size(), 2u);
  EXPECT_EQ(t.browser.posted[1]["first"], false);

  key(GDK_KEY_Escape, true);  // Ctrl+Escape is Escape
  EXPECT_FALSE(t.shell.findBarVisible);
  EXPECT_FALSE(gtk_widget_get_visible(findBox));
  EXPECT_EQ(t.browser.focuses, 1);

  // Both keys zoom in by 10, from 100 to 120, and Ctrl+minus goes back to 110, which reaches the
  // browser as the factor 1.1.
  key(GDK_KEY_equal, true);
  key(GDK_KEY_KP_Add, true);
  EXPECT_EQ(t.shell.zoomPercent, 120);
  key(GDK_KEY_minus, true);
  EXPECT_EQ(t.shell.zoomPercent, 110);
  EXPECT_EQ(t.browser.zoomFactor, 1.1);
  key(GDK_KEY_0, true);
  EXPECT_EQ(t.shell.zoomPercent, 100);
  key(GDK_KEY_p, true);  // the page is not ready: nothing is sent
  // Still the two find messages: neither zooming nor printing has added one.
  EXPECT_EQ(t.browser.posted.size(), 2u);
}

TEST_F(WindowTest, HeadingListFollowsThePageAndNavigates) {
  t.browser.ready = true;
  // The test plays the page's part: it passes the answer straight to webMessage, with no web view
  // involved.
  webMessage(t.shell, json{{"type", "rendered"}, {"generation", 0},
                           {"headings", json::array({{{"id", "uno"}, {"title", "Uno"}, {"level", 1}},
                                                     {{"id", "dos"}, {"title", "Dos"}, {"level", 2}}})},
                           {"errors", json::array()}});
  pump(100);
  GtkWidget* list = gtk_bin_get_child(GTK_BIN(first<GtkScrolledWindow>(GTK_TYPE_SCROLLED_WINDOW)));
  ASSERT_TRUE(GTK_IS_TREE_VIEW(list));
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
  ASSERT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);
  GtkTreeIter row;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &row, nullptr, 1));
  gchar* text = nullptr;
  gtk_tree_model_get(model, &row, 0, &text, -1);
  // The indent is part of the row's text: the level 2 heading gets two leading spaces. The model
  // hands out a copy of the string, hence the g_free.
  EXPECT_STREQ(text, "  Dos");
  g_free(text);
  GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
  GdkRectangle area;
  gtk_tree_view_get_background_area(GTK_TREE_VIEW(list), path, nullptr, &area);
  EXPECT_EQ(area.height, kHeadingRowHeight);
  // Row 1 starting at exactly one row height means that the rows follow each other without a gap.
  EXPECT_EQ(area.y, kHeadingRowHeight);
  EXPECT_TRUE(t.browser.posted.empty());  // filling the list selects nothing
  // The selection signal runs inside this call, so the message can be checked without pumping. The
  // path is freed only after this last use.
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
  gtk_tree_path_free(path);
  ASSERT_EQ(t.browser.posted.size(), 1u);
  EXPECT_EQ(t.browser.posted[0], (json{{"type", "heading"}, {"id", "dos"}}));
  EXPECT_EQ(t.browser.focuses, 1);
}

// The pressed button draws its text one pixel lower and to the right.
TEST_F(WindowTest, PressedButtonShiftsItsText) {
  GtkWidget* print = button("Imprimir");
  // Draws the button into an image of its own, so nothing else on the screen can affect the
  // pixels. The other state flags are left alone, and the two pictures differ only by the pressed
  // state.
  auto render = [&](bool pressed) {
    if (pressed) gtk_widget_set_state_flags(print, GTK_STATE_FLAG_ACTIVE, FALSE);
    else gtk_widget_unset_state_flags(print, GTK_STATE_FLAG_ACTIVE);
    const int width = gtk_widget_get_allocated_width(print), height = gtk_widget_get_allocated_height(print);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(print, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    // Copied row by row because cairo's stride may be wider than the row, while the vector is
    // packed with width pixels to a row.
    for (int y = 0; y < height; ++y)
      std::memcpy(&pixels[static_cast<std::size_t>(y * width)],
                  cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface), 4u * width);
    cairo_surface_destroy(surface);
    return std::pair{pixels, width};
  };
  const auto [up, width] = render(false);
  const auto [down, unused] = render(true);
  // A button that ignored the pressed state could pass much of the comparison below, since plain
  // background matches itself when shifted.
  ASSERT_NE(up, down);
  const int height = static_cast<int>(up.size()) / width;
  int compared = 0;
  // The 8-pixel margin leaves out the edge of the button, which need not move with the text, and
  // keeps x + 1 and y + 1 inside the image.
  for (int y = 8; y < height - 8; ++y)
    for (int x = 8; x < width - 8; ++x) {
      // The pixel at 8,8 of the normal picture must turn up at 9,9 of the pressed one. The mask
      // drops the top byte, which RGB24 leaves undefined.
      EXPECT_EQ(down[static_cast<std::size_t>((y + 1) * width + x + 1)] & 0xFFFFFF,
                up[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF) << x << "," << y;
      ++compared;
    }
  // Guards against an empty check: a button 16 pixels high or less would leave the loop nothing to
  // compare.
  EXPECT_GT(compared, 1000);
}

}  // namespace
