// The shell's dialogs over GTK: the warning box, the open dialog and the export dialog.
#include <cstdio>
#include <cstdlib>

#include "base/utf.h"
#include "shell/commands.h"
#include "shell/dialog_folder.h"
#include "shell/main_window_gtk.h"

namespace {

// TESSURO_DISMISS_BOXES (tests of whole runs under a virtual display): each box is also
// written to the standard error as "caption: message" and answered after it has been shown.
bool dismissBoxes() {
  // Unset, empty and "0" leave the boxes to the user; any other value, such as "1", turns
  // automatic answers on.
  const char* value = std::getenv("TESSURO_DISMISS_BOXES");
  return value && *value && std::string(value) != "0";
}

// The returned filter carries a floating reference, which gtk_file_chooser_add_filter takes over,
// so callers neither keep nor unref it.
GtkFileFilter* filter(const char* name, std::initializer_list<const char*> patterns) {
  GtkFileFilter* result = gtk_file_filter_new();
  gtk_file_filter_set_name(result, name);
  for (const char* pattern : patterns) gtk_file_filter_add_pattern(result, pattern);
  return result;
}

// Both dialogs start in the open document's folder (the home folder for the welcome document).
void startInDocumentFolder(GtkFileChooser* chooser, const DocumentState& document) {
  gtk_file_chooser_set_current_folder(chooser, dialogFolder(document.path, g_get_home_dir()).c_str());
}

// Takes over the dialog: it is destroyed on both the accepted and the cancelled path, so a caller
// must finish setting up its chooser first and not touch it afterwards. Cancel, Escape and closing
// the window all give an empty result.
std::optional<std::filesystem::path> runChooser(GtkWidget* dialog) {
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // GTK returns null when the selection has no local file name; the result then stays empty, as
    // after a cancel. Otherwise the string is ours, copied into the path before it is freed.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

// A question with Sí / No, "No" the default; under TESSURO_DISMISS_BOXES written to the
// standard error and answered "No".
bool askToReplace(GtkWindow* parent, const std::string& question) {
  // The text goes through "%s" because a file name in the question may hold a percent sign, which
  // GTK would otherwise read as a format directive.
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_No", GTK_RESPONSE_NO, "_Reemplazar", GTK_RESPONSE_YES, nullptr);
  // Pressing Enter straight away keeps the existing file.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
  gtk_window_set_title(GTK_WINDOW(box), "Exportar con formato");
  if (dismissBoxes()) {
    std::fprintf(stderr, "Exportar con formato: %s\n", question.c_str());
    // The timer has to be set before gtk_dialog_run, which blocks in its own main loop; that loop
    // fires it after 300 ms. G_SOURCE_REMOVE makes it fire once, so it does not come back for a
    // destroyed box.
    g_timeout_add(300, +[](gpointer dialog) -> gboolean {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
      return G_SOURCE_REMOVE;
    }, box);
  }
  // Only the explicit replace button counts as yes; Escape or closing the box gives another
  // response and so means no.
  const bool yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_YES;
  gtk_widget_destroy(box);
  return yes;
}

}  // namespace

// Blocks until the box is answered. With automatic answers on, the box still appears and runs
// through the same gtk_dialog_run, but a timer presses OK.
void showWarningBox(GtkWindow* parent, const std::string& message, const std::string& caption) {
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  if (dismissBoxes()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), message.c_str());
    g_timeout_add(300, +[](gpointer dialog) -> gboolean {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      return G_SOURCE_REMOVE;
    }, box);
  }
  // The response is ignored: OK and closing the box both just end the warning.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// Builds the chooser, then leaves running and destroying it to runChooser; an empty result means
// that no file was picked.
std::optional<std::filesystem::path> MainWindow::chooseDocument() {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Abrir documento Markdown", window(), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  "_Cancelar", GTK_RESPONSE_CANCEL, "_Abrir", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK makes the first filter added the active one, so the order here decides what the dialog
  // lists at first.
  gtk_file_chooser_add_filter(chooser, filter("Markdown (*.md; *.markdown)", {"*.md", "*.markdown", "*.mdown", "*.mkd"}));
  gtk_file_chooser_add_filter(chooser, filter("Texto (*.txt)", {"*.txt"}));
  gtk_file_chooser_add_filter(chooser, filter("Todos los archivos", {"*"}));
  // Limits the choice to local files, which have the file name that runChooser asks for.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  startInDocumentFolder(chooser, shell_.document);
  return runChooser(dialog);
}

// The returned path can differ from the one picked in the dialog, since exportTarget may append
// the extension. An empty result covers both a cancelled dialog and a refused replacement, so the
// caller needs one check for either.
std::optional<std::filesystem::path> MainWindow::chooseExportFile(ExportFormat format, const std::string& proposedName) {
  const bool word = format == ExportFormat::Word;
  const std::string extension = word ? ".docx" : ".html";
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Exportar con formato", window(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  "_Cancelar", GTK_RESPONSE_CANCEL, "_Guardar", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_add_filter(chooser, word ? filter("Documento de Word (*.docx)", {"*.docx"})
                                            : filter("Página web (*.html)", {"*.html"}));
  // GTK asks only about the name as it stands in the dialog, before exportTarget has completed it.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  startInDocumentFolder(chooser, shell_.document);
  // The default extension is part of the proposed name, so the overwrite confirmation sees
  // the name that will be written.
  gtk_file_chooser_set_current_name(chooser, (proposedName + extension).c_str());
  const std::optional<std::filesystem::path> chosen = runChooser(dialog);
  if (!chosen) return std::nullopt;
  // A user who replaces the proposed name with "informe" gets "informe.docx" for Word. If that
  // file exists, GTK's question was about "informe" and never covered it, so a second question
  // follows below.
  const ExportTarget target = exportTarget(*chosen, extension);
  if (target.replacesUnasked &&
      !askToReplace(window(), "Ya existe " + base::sanitizeUtf8(target.path.filename().native()) + ". ¿Quieres reemplazarlo?"))
    return std::nullopt;
  return target.path;
}
