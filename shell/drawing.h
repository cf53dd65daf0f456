// Cairo helpers shared by the icon and the window's own painting.
#pragma once

#include "shell/layout.h"

typedef struct _cairo cairo_t;

void setSourceColour(cairo_t* cr, Colour colour);

// A rectangle with quarter-circle corners, as a new closed sub-path.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius);
