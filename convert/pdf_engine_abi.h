// The one entry point of the PDF engine library, with C linkage so that the converter and the
// library share nothing but this signature.
#pragma once

#include <stddef.h>

extern "C" {

// Writes the PDF of a parsed document: document is the converter's md::Document, images its
// md::ImageCache and formulas its md::Formulas (the library is built from the same sources in
// the same build, so it lays the trees out as they are instead of parsing the text again). Returns 1 with *bytes (malloc'ed,
// *size long) and *warnings (null, or malloc'ed Spanish lines each ending in a line feed), or 0
// with *error (a malloc'ed, NUL-terminated Spanish message). The caller frees what it gets.
typedef int (*TessuroPdfFunction)(const void* document, void* images, const void* formulas, const char* title,
                                  char** bytes, size_t* size, char** warnings, char** error);

}

inline constexpr const char tessuroPdfLibrary[] = "libtessuro-pdf.so";
inline constexpr const char tessuroPdfSymbol[] = "tessuroPdf";
