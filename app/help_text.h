// The text of "tessuro --help": every form of the command line.
#pragma once

// The converter's lines (convert/usage.h) go between the two parts.
inline constexpr const char helpTextBefore[] =
    "Uso:\n"
    "  tessuro                      abre la ventana con el documento de bienvenida\n"
    "  tessuro DOCUMENTO            abre el documento Markdown en la ventana\n"
    "  tessuro --self-test [CARPETA]\n"
    "      prueba el motor nativo sin ventana y escribe los resultados en CARPETA\n"
    "      (por omisión TestResults/native)\n"
    "  tessuro --self-test-web DOCUMENTO [CARPETA]\n"
    "      prueba el visor web con el documento sin mostrar la ventana\n"
    "      (por omisión TestResults/web-native)\n"
    ;
inline constexpr const char helpTextAfter[] =
    "  tessuro --help               muestra esta ayuda\n"
    "  tessuro --version            muestra la versión\n";
