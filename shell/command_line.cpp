/*
 * Supplies the help and version texts and sorts runs by their first argument: those answered by
 * printing alone, and those that may hand their document to a running instance. Later arguments
 * are not looked at, so "--help" after a document name has no effect here.
 */
#include "shell/command_line.h"

#ifndef TESSURO_VERSION
// Stands in when the build defines no version; versionText then gives "tessuro 0.0".
#define TESSURO_VERSION "0.0"
#endif

std::string helpText() {
  return "Uso: tessuro [documento.md]\n"
         "     tessuro --self-test [carpeta]\n"
         "     tessuro --self-test-web documento.md [carpeta]\n"
         "     tessuro --export ENTRADA… [-o SALIDA] [--to docx|html|rtf|pdf] [-j N] [--strict]\n"
         "     tessuro --help\n"
         "     tessuro --version\n"
         "\n"
         "Tessuro es un lector de documentos Markdown.\n"
         "\n"
         "  documento.md          abre la ventana con el documento; sin él, con el documento\n"
         "                        de bienvenida\n"
         "  --self-test [carpeta] comprueba el motor nativo sin ventana y escribe los\n"
         "                        resultados en la carpeta (por omisión TestResults/native)\n"
         "  --self-test-web documento.md [carpeta]\n"
         "                        representa el documento en una ventana oculta y escribe\n"
         "                        los resultados en la carpeta (por omisión\n"
         "                        TestResults/web-native)\n"
         "  --export ENTRADA…     convierte documentos sin ventana a Word, HTML, RTF o PDF\n"
         "                        (más abajo, sus opciones y ejemplos)\n"
         "  --help                muestra esta ayuda\n"
         "  --version             muestra la versión\n"
         "\n"
         "Código de salida: 0 si todo fue bien, 1 tras un error (con la nota\n"
         "Tessuro-native-error.txt en la carpeta temporal); --export tiene los suyos.\n";
}

std::string versionText() { return std::string("tessuro ") + TESSURO_VERSION + "\n"; }

std::optional<int> answerInformativeForm(const std::vector<std::string>& arguments, std::ostream& out) {
  // An empty result means the run goes on, which differs from 0, the exit code of a form already
  // answered.
  if (arguments.empty()) return std::nullopt;
  const std::string& first = arguments[0];
  if (first == "--help") {
    out << helpText();
  } else if (first == "--version") {
    out << versionText();
  } else {
    return std::nullopt;
  }
  // The text leaves the buffer before the caller acts on the exit code.
  out.flush();
  return 0;
}

bool joinsRunningInstance(const std::vector<std::string>& arguments, const char* snapshot) {
  // A variable that is set but empty counts as no snapshot.
  if (snapshot && *snapshot) return false;
  if (arguments.empty()) return true;
  const std::string& first = arguments[0];
  // These are exact comparisons: "notas.md" joins, and so does an unknown option. A new form that
  // must run in its own process has to be added to this list.
  return first != "--self-test" && first != "--self-test-web" && first != "--export" && first != "--help" &&
         first != "--version";
}
