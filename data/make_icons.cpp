// Writes the program's icon for the desktop's icon theme, drawn by the same code as the
// window's icon (shell/app_icon.cpp): hicolor/<n>x<n>/apps/<name>.png for every size given
// and hicolor/scalable/apps/<name>.svg.
//   make_icons <folder> <name> <size>...
#include <cairo-svg.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/app_icon.h"

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out.flush());
}

// The SVG on the 32-unit grid the icon is designed on.
bool writeSvg(const fs::path& path) {
  fs::create_directories(path.parent_path());
  cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), 32, 32);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  drawAppIcon(cr, 32);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return drawn && finished;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: make_icons carpeta nombre tamaño...\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string box = std::to_string(size) + "x" + std::to_string(size);
    if (size <= 0 || !writeFile(folder / "hicolor" / box / "apps" / (name + ".png"), appIconPng(size))) {
      std::fprintf(stderr, "make_icons: no se pudo escribir el icono de %s\n", argv[i]);
      return 1;
    }
  }
  if (!writeSvg(folder / "hicolor" / "scalable" / "apps" / (name + ".svg"))) {
    std::fprintf(stderr, "make_icons: no se pudo escribir el icono SVG\n");
    return 1;
  }
  return 0;
}
