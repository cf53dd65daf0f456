// The file named by a drag and drop, shared by the window and the web view.
#pragma once

#include <gtk/gtk.h>

#include <string>

// The first "file:" URI of the dropped URI list as a local path; empty when there is none.
inline std::string firstDroppedFile(GtkSelectionData* data) {
  std::string file;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (!g_str_has_prefix(*uri, "file:")) continue;
    if (gchar* name = g_filename_from_uri(*uri, nullptr, nullptr)) {
      file = name;
      g_free(name);
    }
    break;  // the first file only
  }
  g_strfreev(uris);
  return file;
}
