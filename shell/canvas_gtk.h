// A GtkFixed whose children are placed by a callback at every size allocation, so the window's
// layout table decides every rectangle exactly (a plain GtkFixed gives children their minimum
// size instead).
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "shell/layout.h"

// place(width, height) is called with the canvas size in logical pixels and places each
// visible child with canvasPlace.
GtkWidget* canvasNew(std::function<void(int width, int height)> place);

// Gives child the rectangle (canvas coordinates); hidden children are skipped.
void canvasPlace(GtkWidget* canvas, GtkWidget* child, const Rect& area);
