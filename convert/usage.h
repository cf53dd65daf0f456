// The lines of the help text that describe the converter; shared by --help and the message
// of a wrong converter command line.
#pragma once

namespace convert {

// Holds the converter's help as one string: the compiler joins the adjacent literals, so every
// line carries its own "\n" and the last one ends the text. Being inline constexpr, it can be
// included from several sources and stay a single object. Nothing ties the wording to the code, so
// a change of behaviour has to be copied here by hand: the exit codes 0, 1 and 2 repeat what
// runExport returns, and the default for -j repeats its choice of one thread per processor.
// Continuation lines are aligned with spaces counted in characters, not bytes, since accents, «»
// and … take several bytes each.
inline constexpr const char exportUsageText[] =
    "  tessuro --export ENTRADA… [-o SALIDA] [--to docx|html|rtf|pdf] [-j N] [--strict]\n"
    "      Convierte documentos Markdown sin abrir ninguna ventana. ENTRADA es un archivo o una\n"
    "      carpeta (se convierten todos sus .md y .markdown, con sus subcarpetas).\n"
    "      -o SALIDA   con una sola entrada, el archivo de salida (su extensión .docx, .html,\n"
    "                  .htm, .rtf o .pdf elige el formato; «-» escribe en la salida estándar);\n"
    "                  con varias entradas o una carpeta, la carpeta de salida, donde cada\n"
    "                  resultado conserva la ruta de su entrada relativa a la carpeta común.\n"
    "                  Sin -o, cada resultado se escribe junto a su documento. Un archivo se\n"
    "                  escribe entero o no se escribe y conserva sus permisos; un dispositivo\n"
    "                  o una tubería (/dev/null, /dev/stdout) se escribe tal cual; un enlace\n"
    "                  simbólico a un archivo reemplaza ese archivo y el enlace se queda.\n"
    "      --to F      el formato: docx, html, rtf o pdf (obligatorio si -o no lo indica).\n"
    "      -j N        documentos convertidos a la vez (por omisión, uno por procesador).\n"
    "      --strict    un aviso (imagen ilegible, fórmula no reconocida, diagrama) hace fallar\n"
    "                  su documento.\n"
    "      Códigos de salida: 0 todo escrito, 1 algún documento falló, 2 uso incorrecto.\n"
    "      Ejemplos:\n"
    "        tessuro --export informe.md -o informe.docx\n"
    "        tessuro --export informe.md -o informe.html\n"
    "        tessuro --export informe.md -o informe.rtf\n"
    "        tessuro --export informe.md -o informe.pdf\n"
    "        tessuro --export notas/ -o exportado/ --to pdf -j 4\n";

}  // namespace convert
