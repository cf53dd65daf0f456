// The one entry point of the PDF engine library, with C linkage so that the converter and the
// library share nothing but this signature.
#pragma once

#include <stddef.h>

extern "C" {

// Writes the PDF of a Markdown text. Returns 1 with *bytes (malloc'ed, *size long) or 0 with
// *error (a malloc'ed, NUL-terminated Spanish message). The caller frees what it gets.
typedef int (*TessuroPdfFunction)(const char* markdown, size_t markdownSize, const char* documentPath,
                                  const char* title, char** bytes, size_t* size, char** error);

}

inline constexpr const char tessuroPdfLibrary[] = "libtessuro-pdf.so";
inline constexpr const char tessuroPdfSymbol[] = "tessuroPdf";
