// The program's icon (icon group 101): a rounded accent square holding a white page with
// three lines of text, drawn as vectors so every size is sharp.
#pragma once

#include <array>
#include <string>

typedef struct _cairo cairo_t;

inline constexpr std::array<int, 9> kAppIconSizes = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// Draws the icon into the square (0, 0, size, size) of the current user space.
void drawAppIcon(cairo_t* cr, double size);

// The icon as a 32-bit PNG of size × size pixels.
std::string appIconPng(int size);
