// The native first screen over GTK: a drawing area laid over the web view that paints the
// screen, scrolls it with the wheel and the reading keys, and follows its links.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "native/screen_view.h"

class FirstScreenArea {
public:
  // zoom: the window's zoom factor; follow: a link clicked on the screen.
  FirstScreenArea(std::function<double()> zoom, std::function<void(const std::string&)> follow);
  ~FirstScreenArea();
  FirstScreenArea(const FirstScreenArea&) = delete;
  FirstScreenArea& operator=(const FirstScreenArea&) = delete;

  GtkWidget* widget() const { return area_; }
  // Shows screen over the view, or takes the area away when null.
  void set(std::unique_ptr<native::ScreenView> screen);
  native::ScreenView* screen() const { return screen_.get(); }
  void repaint();

private:
  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean onScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  void scroll(int lines);

  GtkWidget* area_ = nullptr;
  std::unique_ptr<native::ScreenView> screen_;
  std::function<double()> zoom_;
  std::function<void(const std::string&)> follow_;
  double smooth_ = 0;  // wheel movement not yet turned into lines
  bool overLink_ = false;
};
