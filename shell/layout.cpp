/*
 * Computes the window's geometry and painted content from the client size, without touching GTK.
 * The find bar pushes the sidebar and the content down by 47 DIP, and the bands and labels have to
 * follow the same shift as the controls to stay aligned. Right-hand items are measured from W and
 * bottom ones from H, so a resize needs no stored state.
 */
#include "shell/layout.h"

#include <algorithm>

#include "shell/palette.h"

WindowLayout layoutWindow(int W, int H, bool findBarVisible) {
  // At 790 by 500 without the find bar, the heading list starts at 88 + 104 = 192 and is 412 - 257
  // = 155 high, ending at 347.
  const int P = findBarVisible ? 135 : 88;
  WindowLayout layout;
  // "Buscar" gets the same side padding as the other labels; the row keeps its 8 DIP gaps.
  layout.open = {W - 383, 22, 82, 35};
  layout.exportButton = {W - 292, 22, 99, 35};
  layout.print = {W - 184, 22, 91, 35};
  layout.find = {W - 85, 22, 61, 35};
  layout.findBox = {242, 91, 300, 30};
  layout.findNext = {550, 91, 96, 30};
  layout.findClose = {654, 91, 65, 30};
  // The list ends 8 DIP above the keyboard hints (which start 145 DIP above the bottom).
  layout.headingList = {16, P + 104, 190, std::max(H - P, 265) - 257};
  // The maximums keep sizes positive in tiny windows: the host never gets narrower than 100 or
  // lower than 5.
  layout.contentHost = {238, P + 41, std::max(W, 362) - 262, std::max(H - P, 114) - 109};
  layout.zoomOut = {W - 140, H - 28, 28, 23};
  layout.zoomIn = {W - 51, H - 28, 28, 23};
  return layout;
}

std::vector<Band> backgroundBands(int W, int H, bool findBarVisible, bool dark) {
  // The panel starts 25 DIP above the content host: 104 against 129, or 151 against 176.
  const int panelTop = findBarVisible ? 151 : 104;
  const Palette& colours = palette(dark);
  return {
      {{0, 0, W, H}, colours.window},
      {{0, 0, W, kToolbarHeight}, colours.panel},
      {{238, panelTop, W - 24 - 238, H - 48 - panelTop}, colours.panel},
      {statusBand(W, H), colours.panel},
  };
}

Rect statusBand(int W, int H) {
  return {0, H - kStatusBandHeight, W, kStatusBandHeight};
}

std::vector<Label> windowLabels(int W, int H, bool F, const std::string& displayName, const std::string& statusText,
                                int zoomPercent, bool dark) {
  using enum FontKind;
  using enum LabelFormat;
  const Palette& colours = palette(dark);
  return {
      {"Tessuro", {61, 16, 223, 32}, Title, colours.accent, EndEllipsis},
      {"Markdown, sin distracciones", {25, 48, 300, 20}, Small, colours.subtitle, EndEllipsis},
      {"DOCUMENTO", {20, F ? 155 : 108, 190, 20}, Small, colours.hint, EndEllipsis},
      {displayName, {20, F ? 181 : 134, 190, 25}, Body, colours.documentName, EndEllipsis},
      {"EN ESTA PÁGINA", {20, F ? 214 : 167, 190, 20}, Small, colours.hint, EndEllipsis},
      {"Ctrl+O  Abrir\nCtrl+F  Buscar\nCtrl+P  Imprimir", {20, H - 145, 195, 66}, Small, colours.hint, WordBreak},
      {"También puedes arrastrar un .md", {20, H - 70, 198, 30}, Small, colours.hint, EndEllipsis},
      {statusText, {20, H - 24, std::max(W, 285) - 185, 20}, Small, colours.status, EndEllipsis},
      {std::to_string(zoomPercent) + " %", {W - 110, H - 24, 55, 20}, Small, colours.zoom, Centred},
  };
}
