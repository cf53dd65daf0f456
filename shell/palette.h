// The window's colours in the desktop's light or dark appearance: one design, two palettes.
// The light one is the window's own; the dark one keeps its roles (bands, accent, quiet labels)
// on dark ground.
#pragma once

#include "shell/layout.h"

struct Palette {
  Colour window;            // sidebar and window background
  Colour panel;             // toolbar band, content panel, status band, non-primary buttons
  Colour accent;            // the title
  Colour primaryFill;       // the primary button's fill and outline
  Colour primaryText;
  Colour subtitle, hint, documentName, status, zoom;
  Colour listText, listSelection, listSelectedText;
  Colour buttonOutline, buttonText;
  // The reader page's colours, for what draws the document natively.
  Colour pageBackground, pageText, pageHeading, pageLink, pageCode;
};

const Palette& palette(bool dark);

// The desktop's wish: the settings portal's colour scheme (org.freedesktop.appearance
// color-scheme: 1 prefers dark, 2 prefers light, 0 or anything else no preference) wins;
// without a preference there, GTK's own gtk-application-prefer-dark-theme decides.
bool prefersDark(int portalScheme, bool gtkPrefersDark);
