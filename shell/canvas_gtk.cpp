/*
 * Defines a GtkFixed subclass that leaves the placing of its children to a callback. Each size
 * allocation passes the new width and height to the callback stored on the widget, which then
 * gives the children their rectangles through canvasPlace.
 */
#include "shell/canvas_gtk.h"

namespace {

struct TessuroCanvas {
  GtkFixed parent;
};
struct TessuroCanvasClass {
  GtkFixedClass parentClass;
};

using PlaceFunction = std::function<void(int, int)>;

}  // namespace

// The macro generates tessuro_canvas_get_type and finds the class_init and init functions below by
// their names.
G_DEFINE_TYPE(TessuroCanvas, tessuro_canvas, GTK_TYPE_FIXED)

static void tessuro_canvas_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  // Recorded before the callback runs, because canvasPlace reads the canvas origin from it.
  // GtkFixed's own handler is not called, as it would place the children itself.
  gtk_widget_set_allocation(widget, allocation);
  if (auto* place = static_cast<PlaceFunction*>(g_object_get_data(G_OBJECT(widget), "tessuro-place")))
    (*place)(allocation->width, allocation->height);
}

static void tessuro_canvas_class_init(TessuroCanvasClass* klass) {
  GTK_WIDGET_CLASS(klass)->size_allocate = tessuro_canvas_size_allocate;
}

static void tessuro_canvas_init(TessuroCanvas*) {}

GtkWidget* canvasNew(std::function<void(int width, int height)> place) {
  GtkWidget* canvas = GTK_WIDGET(g_object_new(tessuro_canvas_get_type(), nullptr));
  // The widget owns this copy of the callback and deletes it when it is finalized.
  g_object_set_data_full(G_OBJECT(canvas), "tessuro-place", new PlaceFunction(std::move(place)),
                         [](gpointer data) { delete static_cast<PlaceFunction*>(data); });
  return canvas;
}

void canvasPlace(GtkWidget* canvas, GtkWidget* child, const Rect& area) {
  if (!gtk_widget_get_visible(child)) return;
  GtkAllocation origin;
  gtk_widget_get_allocation(canvas, &origin);
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(child, &minimum, nullptr);  // GTK asks every child to be measured first
  // A GtkFixed has no window of its own by default, so child positions include the canvas origin:
  // area (10, 5) on a canvas at (0, 40) gives (10, 45). Empty or negative sizes become 1.
  GtkAllocation allocation{origin.x + area.x, origin.y + area.y, std::max(area.width, 1), std::max(area.height, 1)};
  gtk_widget_size_allocate(child, &allocation);
}
